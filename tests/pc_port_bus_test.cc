// The port bus: which device answers a port, and that a device's ports leave with it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/emulator/hardware/port_bus.h"

namespace {

using pc::PortBus;

// A device that answers every port it holds with one byte and logs what is written to it.
struct Device {
  // Must not be FFh, which the tests take to mean that no device answered.
  uint8_t answer;
  std::vector<std::pair<uint16_t, uint8_t>> written;

  // Both callbacks keep `this`, so the device must stay in place and outlive the claim. The tests
  // declare bus and devices before the claims, which are therefore destroyed first.
  PortBus::Claim Plug(PortBus& bus, uint16_t first, uint16_t count) {
    return bus.Install(
        first, count, [this](uint16_t) { return answer; },
        [this](uint16_t port, uint8_t value) { written.emplace_back(port, value); });
  }
};

TEST(PortBusTest, AnswersOnlyTheClaimedPorts) {
  struct Case {
    std::string name;
    uint16_t port;
    uint8_t read;  // FFh: nothing answers
  };
  const Case cases[] = {
      {"below the range", 0x3C6, 0xFF}, {"its first port", 0x3C7, 0x11},
      {"inside it", 0x3C8, 0x11},       {"its last port", 0x3C9, 0x11},
      {"just past it", 0x3CA, 0xFF},    {"the other device", 0x3DA, 0x22},
      {"the top port", 0xFFFF, 0x33},   {"port 0", 0x0000, 0xFF},
  };
  PortBus bus;
  Device dac{0x11, {}}, status{0x22, {}}, top{0x33, {}};
  // The last claim ends at the highest port, where first + count is 10000h and no longer fits 16
  // bits.
  const PortBus::Claim claims[] = {dac.Plug(bus, 0x3C7, 3), status.Plug(bus, 0x3DA, 1),
                                   top.Plug(bus, 0xFFFF, 1)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bus.In(c.port), c.read);
    const size_t before = dac.written.size() + status.written.size() + top.written.size();
    bus.Out(c.port, 0x5A);
    const size_t after = dac.written.size() + status.written.size() + top.written.size();
    // Counting over all three logs shows that a write reaches exactly one device, or none where
    // the read gave FFh.
    EXPECT_EQ(after - before, c.read == 0xFF ? 0u : 1u);
  }
  ASSERT_EQ(dac.written.size(), 3u);
  // The callback gets the full port number, not an offset into the range.
  EXPECT_EQ(dac.written[0], std::make_pair(uint16_t{0x3C7}, uint8_t{0x5A}));
  EXPECT_EQ(dac.written[2], std::make_pair(uint16_t{0x3C9}, uint8_t{0x5A}));
}

TEST(PortBusTest, PortsLeaveWithTheirClaim) {
  PortBus bus;
  Device pic{0x20, {}};
  {
    const PortBus::Claim claim = pic.Plug(bus, 0x20, 2);
    EXPECT_EQ(bus.In(0x21), 0x20);
  }
  EXPECT_EQ(bus.In(0x20), 0xFF);
  EXPECT_EQ(bus.In(0x21), 0xFF);
  bus.Out(0x20, 1);
  EXPECT_TRUE(pic.written.empty());
}

TEST(PortBusTest, AMovedClaimStillHoldsItsPorts) {
  PortBus bus;
  Device keyboard{0x60, {}};
  // The optional lets the test end the claim at a chosen point.
  std::optional<PortBus::Claim> kept;
  {
    PortBus::Claim claim = keyboard.Plug(bus, 0x60, 1);
    kept.emplace(std::move(claim));
  }  // the moved-from claim goes here and must not take the port with it
  EXPECT_EQ(bus.In(0x60), 0x60);
  kept.reset();
  EXPECT_EQ(bus.In(0x60), 0xFF);
}

TEST(PortBusTest, ALaterDeviceTakesOverAndKeepsThePortWhenTheFirstGoes) {
  PortBus bus;
  Device first{0x01, {}}, second{0x02, {}};
  std::optional<PortBus::Claim> a(first.Plug(bus, 0x60, 5));
  // 61h lies inside the first device's range of 60h to 64h, so the later claim covers it.
  const PortBus::Claim b = second.Plug(bus, 0x61, 1);
  EXPECT_EQ(bus.In(0x61), 0x02);
  EXPECT_EQ(bus.In(0x60), 0x01);
  // Only ports the first device still holds are freed: 60h and 64h fall silent, 61h stays with the
  // second.
  a.reset();
  EXPECT_EQ(bus.In(0x61), 0x02);
  EXPECT_EQ(bus.In(0x60), 0xFF);
  EXPECT_EQ(bus.In(0x64), 0xFF);
}

}  // namespace

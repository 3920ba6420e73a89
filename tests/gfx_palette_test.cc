// The palette operations and the retrace wait, seen through the emulated VGA: the DAC entries
// they leave, the palette blocks they fill, and how many port accesses they make.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/graphics.h"
#include "pc/emulator/emulated_pc.h"

namespace {

constexpr uint16_t kBlockSeg = 0x5000;
constexpr uint16_t kBlockAt = 0x0010;

// Counts the VGA port accesses and shows the retrace on the status register from the access
// numbered `retrace_from` (from 1) for ten accesses, then not for ten, and so on; 0 keeps it out
// of the retrace for ever.
class CountingClock : public pc::Clock {
 public:
  uint64_t Nanoseconds() override {
    const bool retrace =
        retrace_from != 0 && accesses >= retrace_from && (accesses - retrace_from) % 20 < 10;
    return retrace ? pc::Vga::kFrameNs - 1 : 0;
  }
  void IoAccess() override { ++accesses; }
  void Busy(uint64_t) override {}

  uint64_t accesses = 0;
  uint64_t retrace_from = 0;
};

class PaletteTest : public ::testing::Test {
 protected:
  PaletteTest() : machine(MakeConfig(clock)), gfx(machine) {
    // A palette with a different value in every component.
    for (int n = 0; n < 256; ++n)
      machine.vga().SetDacEntry(static_cast<uint8_t>(n), static_cast<uint8_t>(n % 64),
                                static_cast<uint8_t>((n + 21) % 64),
                                static_cast<uint8_t>((n * 5 + 42) % 64));
    // The block's segment holds a byte pattern, so bytes left alone can be told apart.
    for (uint32_t off = 0; off < 0x10000; ++off)
      mem().Write8(kBlockSeg, static_cast<uint16_t>(off), static_cast<uint8_t>(off * 3 + 1));
  }
  static pc::Config MakeConfig(std::shared_ptr<CountingClock> clock) {
    pc::Config config;
    config.clock = std::move(clock);
    return config;
  }
  pc::Memory& mem() { return machine.memory(); }
  std::vector<uint8_t> Segment() {
    auto s = mem().Span(kBlockSeg, 0, 0x10000);
    return {s.begin(), s.end()};
  }

  std::shared_ptr<CountingClock> clock = std::make_shared<CountingClock>();
  pc::EmulatedPc machine;
  gfx::Graphics gfx;
};

TEST_F(PaletteTest, SetColourSetsOneEntryFromTheLowBytes) {
  struct Case {
    uint16_t red, green, blue, index;
    uint8_t entry, r, g, b;
  } cases[] = {
      {63, 0, 0, 4, 4, 63, 0, 0},
      {1, 2, 3, 0x105, 5, 1, 2, 3},
      {0x120, 0x105, 0xFF3F, 255, 255, 0x20, 0x05, 0x3F},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << k.index);
    pc::Palette expected = machine.vga().dac();
    expected[k.entry * 3 + 0] = k.r;
    expected[k.entry * 3 + 1] = k.g;
    expected[k.entry * 3 + 2] = k.b;
    clock->accesses = 0;
    gfx.SetColour(k.red, k.green, k.blue, k.index);
    EXPECT_EQ(machine.vga().dac(), expected);
    EXPECT_EQ(clock->accesses, 4u);  // the index, then three components
  }
}

TEST_F(PaletteTest, GetPaletteFillsComponentsAndLeavesTheUnusedBytes) {
  const std::vector<uint8_t> before = Segment();
  clock->accesses = 0;
  gfx.GetPalette(kBlockSeg, kBlockAt);
  const std::vector<uint8_t> after = Segment();
  const pc::Palette& dac = machine.vga().dac();
  for (uint32_t off = 0; off < 0x10000; ++off) {
    const int64_t i = static_cast<int64_t>(off) - kBlockAt;
    const bool component = i >= 0 && i < 1024 && i % 4 != 0;
    const uint8_t expected = component ? dac[i / 4 * 3 + i % 4 - 1] : before[off];
    ASSERT_EQ(after[off], expected) << "block byte " << i;
  }
  EXPECT_EQ(after[kBlockAt + 1021], dac[255 * 3]);
  // The index port is written afresh for every colour: 256 x (1 + 3) accesses.
  EXPECT_EQ(clock->accesses, 1024u);
}

TEST_F(PaletteTest, SetPaletteFromAGetPaletteBlockRestoresThePalette) {
  const pc::Palette original = machine.vga().dac();
  gfx.GetPalette(kBlockSeg, kBlockAt);
  machine.vga().LoadDefaultPalette();
  clock->accesses = 0;
  gfx.SetPalette(kBlockSeg, kBlockAt);
  EXPECT_EQ(machine.vga().dac(), original);
  EXPECT_EQ(clock->accesses, 1024u);
}

TEST_F(PaletteTest, SetPaletteDoesNotReadTheUnusedBytes) {
  gfx.GetPalette(kBlockSeg, kBlockAt);
  pc::Palette set_from[2];
  for (int fill : {0x00, 0xFF}) {
    for (int n = 0; n < 256; ++n)
      mem().Write8(kBlockSeg, static_cast<uint16_t>(kBlockAt + n * 4), static_cast<uint8_t>(fill));
    machine.vga().LoadDefaultPalette();
    gfx.SetPalette(kBlockSeg, kBlockAt);
    set_from[fill & 1] = machine.vga().dac();
  }
  EXPECT_EQ(set_from[0], set_from[1]);
}

TEST_F(PaletteTest, WaitRetraceReadsTheStatusUntilBit3IsSet) {
  struct Case {
    uint64_t retrace_from;  // the first status read that shows the retrace
    uint64_t reads;
  } cases[] = {{1, 1}, {2, 2}, {500, 500}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "retrace from read " << k.retrace_from);
    clock->accesses = 0;
    clock->retrace_from = k.retrace_from;
    gfx.WaitRetrace();
    EXPECT_EQ(clock->accesses, k.reads);
  }
}

TEST(WaitRetrace, EndsOnTheSteppedClockInsideARetrace) {
  // The default clock of a headless machine moves only with port accesses.
  pc::EmulatedPc machine;
  gfx::Graphics gfx(machine);
  for (int frame = 0; frame < 3; ++frame) {
    gfx.WaitRetrace();
    const uint64_t in_frame = machine.clock().Nanoseconds() % pc::Vga::kFrameNs;
    EXPECT_GE(in_frame, pc::Vga::kFrameNs - pc::Vga::kRetraceNs);
    machine.clock().Busy(pc::Vga::kRetraceNs);  // past the end of this retrace
  }
}

TEST(WaitRetrace, ReturnsOnAMachineWithoutVga) {
  // Nothing answers at 3DAh, so the bus reads FFh: bit 3 is set and the wait ends at once.
  pc::Config config;
  config.has_vga = false;
  pc::EmulatedPc machine(config);
  gfx::Graphics gfx(machine);
  gfx.WaitRetrace();
  SUCCEED();
}

}  // namespace

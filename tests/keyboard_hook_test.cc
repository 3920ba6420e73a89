// The keyboard hook: key states, the direction code, the byte queue, the port acknowledgements,
// and install and remove, driven through the emulated keyboard controller and IRQ1.
#include <gtest/gtest.h>

#include <vector>

#include "keyboard/hook.h"
#include "pc/emulator/bios/keyboard_bios.h"
#include "pc/emulator/emulated_pc.h"
#include "tests/support/machine_state.h"  // far addresses print as SSSS:OOOO

namespace {

constexpr uint16_t kTableSeg = 0x3000;
constexpr pc::FarAddress kHandler{0x2000, 0x0400};

class HookTest : public ::testing::Test {
 protected:
  HookTest() : hook(machine, kHandler) {
    machine.memory().Fill(kTableSeg, 0, 0x10000, 0);
    hook.KeyboardInstall(kTableSeg, 0);
  }
  uint16_t Entry(int n, uint16_t seg = kTableSeg) {
    return machine.memory().Read16(seg, static_cast<uint16_t>(2 * n));
  }
  void Send(std::vector<uint8_t> bytes) {
    machine.keyboard().Send(bytes);
    machine.DeliverInterrupts();
  }
  std::vector<uint8_t> Queue() {
    std::vector<uint8_t> q;
    for (int k = 1; k <= Entry(keyboard::kEntryQueueCount); ++k)
      q.push_back(static_cast<uint8_t>(Entry(128 + k)));
    return q;
  }

  pc::EmulatedPc machine;
  keyboard::Hook hook;
};

TEST_F(HookTest, UpPressedAndReleased) {
  Send({0x48});
  EXPECT_EQ(Entry(72), 1);
  EXPECT_EQ(Entry(0), 5);
  Send({0xC8});
  EXPECT_EQ(Entry(72), 0);
  EXPECT_EQ(Entry(0), 0);
  EXPECT_EQ(Queue(), (std::vector<uint8_t>{0x48, 0xC8}));
}

TEST_F(HookTest, DirectionCodeOfEveryCombination) {
  // Left, Up, Right, Down held -> code: opposite keys cancel.
  struct Case {
    bool left, up, right, down;
    int code;
  } cases[] = {
      {0, 0, 0, 0, 0}, {1, 0, 0, 0, 7}, {0, 1, 0, 0, 5}, {1, 1, 0, 0, 6},
      {0, 0, 1, 0, 3}, {1, 0, 1, 0, 0}, {0, 1, 1, 0, 4}, {1, 1, 1, 0, 5},
      {0, 0, 0, 1, 1}, {1, 0, 0, 1, 8}, {0, 1, 0, 1, 0}, {1, 1, 0, 1, 7},
      {0, 0, 1, 1, 2}, {1, 0, 1, 1, 1}, {0, 1, 1, 1, 3}, {1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    Send({static_cast<uint8_t>(c.left ? 0x4B : 0xCB), static_cast<uint8_t>(c.up ? 0x48 : 0xC8),
          static_cast<uint8_t>(c.right ? 0x4D : 0xCD), static_cast<uint8_t>(c.down ? 0x50 : 0xD0)});
    EXPECT_EQ(Entry(0), c.code) << c.left << c.up << c.right << c.down;
  }
}

TEST_F(HookTest, PrefixPauseAndResponseBytesCountAsKeys) {
  // E0h is a break of key 60h; the separate arrows therefore set the keypad arrow entries.
  machine.memory().Write8(kTableSeg, 2 * 96, 1);
  Send({0xE0, 0x4D});
  EXPECT_EQ(Entry(96), 0);
  EXPECT_EQ(Entry(77), 1);
  EXPECT_EQ(Entry(0), 3);
  Send({0xE0, 0xCD, 0xE0, 0x2A});
  EXPECT_EQ(Entry(42), 1);
  Send({0xE0, 0xAA});
  EXPECT_EQ(Entry(42), 0);

  Send({0xE1, 0x1D, 0x45});
  EXPECT_EQ(Entry(29), 1);
  EXPECT_EQ(Entry(69), 1);
  Send({0xE1, 0x9D, 0xC5});
  EXPECT_EQ(Entry(29), 0);
  EXPECT_EQ(Entry(69), 0);
  EXPECT_EQ(Entry(97), 0);

  for (int n : {122, 126, 127}) machine.memory().Write8(kTableSeg, static_cast<uint16_t>(2 * n), 1);
  Send({0xFA, 0xFE, 0xFF});
  EXPECT_EQ(Entry(122), 0);
  EXPECT_EQ(Entry(126), 0);
  EXPECT_EQ(Entry(127), 0);

  // 00h writes entry 0 as a key, and then the direction code overwrites it.
  Send({0x48, 0x00});
  EXPECT_EQ(Entry(0), 5);
  Send({0x80});
  EXPECT_EQ(Entry(0), 5);
  EXPECT_EQ(Queue().size(), 20u);  // every byte, prefixes and responses included
}

TEST_F(HookTest, QueueStopsAt127WhileKeysStillFollow) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 127; ++i) bytes.push_back(static_cast<uint8_t>(0x10 + i % 32));
  Send(bytes);
  Send({0x4D, 0x50});
  EXPECT_EQ(Entry(keyboard::kEntryQueueCount), 127);
  EXPECT_EQ(Queue(), bytes);
  EXPECT_EQ(Entry(77), 1);
  EXPECT_EQ(Entry(0), 2);
  EXPECT_EQ(Entry(256), 0);
}

TEST_F(HookTest, HighBytesAreNeverWritten) {
  for (int n = 0; n < 257; ++n)
    machine.memory().Write8(kTableSeg, static_cast<uint16_t>(2 * n + 1), 0x5A);
  std::vector<uint8_t> all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
  Send(all);
  for (int n = 0; n < 257; ++n)
    ASSERT_EQ(machine.memory().Read8(kTableSeg, static_cast<uint16_t>(2 * n + 1)), 0x5A) << n;
}

TEST_F(HookTest, AcknowledgesTheKeyboardAndTheInterruptController) {
  machine.Out(0x61, 0x30);
  Send({0x1E});
  EXPECT_EQ(machine.keyboard().port_b(), 0x32);  // bit 1 stays set, bit 7 pulsed back to 0
  EXPECT_EQ(machine.pic().in_service(), 0);
  // No key reaches the BIOS while the hook is installed.
  EXPECT_FALSE(machine.keyboard_bios().Peek().has_value());
}

TEST_F(HookTest, InstallAndRemoveLifecycle) {
  const pc::FarAddress bios_vector = hook.saved_vector();
  EXPECT_EQ(machine.GetVector(9), kHandler);
  EXPECT_TRUE(machine.interrupt_flag());

  // A second install changes nothing.
  hook.KeyboardInstall(0x4000, 0x10);
  EXPECT_EQ(hook.table_address(), (pc::FarAddress{kTableSeg, 0}));
  EXPECT_EQ(hook.saved_vector(), bios_vector);

  hook.KeyboardRemove();
  EXPECT_EQ(machine.GetVector(9), bios_vector);
  hook.KeyboardRemove();  // twice: nothing
  EXPECT_EQ(machine.GetVector(9), bios_vector);
  Send({0x1E, 0x9E});  // the BIOS has the keyboard again
  EXPECT_EQ(machine.keyboard_bios().Take().value_or(0), 0x1E61);
  EXPECT_EQ(Entry(0x1E), 0);

  // Installing again saves the vector in force then and binds the new table.
  const pc::FarAddress other{0x1234, 0x5678};
  machine.SetVector(9, other);
  hook.KeyboardInstall(0x4000, 0x10);
  EXPECT_EQ(hook.saved_vector(), other);
  Send({0x4B});
  EXPECT_EQ(machine.memory().Read16(0x4000, 0x10 + 2 * 75), 1);
  EXPECT_EQ(Entry(75), 0);
}

TEST(HookNotInstalled, RemoveBeforeInstallDoesNothing) {
  pc::EmulatedPc machine;
  keyboard::Hook hook(machine, kHandler);
  const pc::FarAddress before = machine.GetVector(9);
  hook.KeyboardRemove();
  EXPECT_EQ(machine.GetVector(9), before);
  EXPECT_FALSE(hook.installed());
}

}  // namespace

// The emulated PC's interrupt machinery: vectors and registered routines, the interrupt flag,
// the 8259's priority and end of interrupt, and the keyboard controller's one interrupt a byte.
#include <gtest/gtest.h>

#include <vector>

#include "pc/emulator/bios/keyboard_bios.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/keymap.h"
#include "pc/services.h"

namespace {

TEST(Machine, SoftwareInterruptCallsTheRoutineAtItsVectorWithInterruptsOff) {
  pc::EmulatedPc machine;
  bool flag_inside = true;
  machine.RegisterRoutine({0x2000, 0x0010}, [&](pc::Registers& regs) {
    flag_inside = machine.interrupt_flag();
    regs.ax = 0x1234;
  });
  machine.SetVector(0x60, {0x2000, 0x0010});
  EXPECT_EQ(machine.memory().Read16(0, 0x60 * 4), 0x0010);  // offset word first
  EXPECT_EQ(machine.memory().Read16(0, 0x60 * 4 + 2), 0x2000);
  pc::Registers regs;
  machine.Interrupt(0x60, regs);
  EXPECT_EQ(regs.ax, 0x1234);
  EXPECT_FALSE(flag_inside);
  EXPECT_TRUE(machine.interrupt_flag());  // IRET restores it
}

TEST(Machine, KeyboardBytesWaitForTheFlagTheMaskAndTheEndOfInterrupt) {
  pc::EmulatedPc machine;
  std::vector<uint8_t> seen;
  bool acknowledge = true;
  machine.RegisterRoutine({0x2000, 0x0020}, [&](pc::Registers&) {
    seen.push_back(machine.In(0x60));
    if (acknowledge) machine.Out(0x20, 0x20);
  });
  machine.SetVector(9, {0x2000, 0x0020});

  machine.keyboard().Send(std::vector<uint8_t>{1, 2, 3});
  machine.Cli();
  machine.DeliverInterrupts();
  EXPECT_TRUE(seen.empty());
  machine.Sti();
  machine.Out(0x21, machine.In(0x21) | 0x02);  // IRQ1 masked
  machine.DeliverInterrupts();
  EXPECT_TRUE(seen.empty());
  machine.Out(0x21, machine.In(0x21) & ~0x02);
  machine.DeliverInterrupts();
  EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3}));  // one interrupt a byte

  // Without an end of interrupt the controller holds back the next one.
  acknowledge = false;
  machine.keyboard().Send(std::vector<uint8_t>{4, 5});
  machine.DeliverInterrupts();
  EXPECT_EQ(seen.size(), 4u);
  machine.Out(0x20, 0x20);
  machine.DeliverInterrupts();
  EXPECT_EQ(seen.size(), 5u);
}

TEST(Machine, TheBiosKeyboardFillsTheTypeAheadBuffer) {
  pc::EmulatedPc machine;
  for (const char* name : {"A", "LShift", "B", "Up"})
    machine.keyboard().Send(pc::MakeBytes(*pc::FindKeyByName(name)));
  machine.DeliverInterrupts();
  auto& bios = machine.keyboard_bios();
  EXPECT_EQ(bios.Take().value_or(0), 0x1E61);  // a
  EXPECT_EQ(bios.Take().value_or(0), 0x3042);  // Shift+B
  EXPECT_EQ(bios.Take().value_or(0), 0x4800);  // Up: scan code, no character
  EXPECT_FALSE(bios.Take().has_value());
}

TEST(KeyMap, BytesOfTheKeysTheScriptAndWindowUse) {
  struct Case {
    const char* name;
    std::vector<uint8_t> make, brk;
  } cases[] = {
      {"Esc", {0x01}, {0x81}},
      {"Up", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"Right", {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"KP2", {0x50}, {0xD0}},
      {"KP8", {0x48}, {0xC8}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"a", {0x1E}, {0x9E}},
  };
  for (const Case& c : cases) {
    const pc::Key* key = pc::FindKeyByName(c.name);
    ASSERT_NE(key, nullptr) << c.name;
    EXPECT_EQ(pc::MakeBytes(*key), c.make) << c.name;
    EXPECT_EQ(pc::BreakBytes(*key), c.brk) << c.name;
  }
  // Host physical keys: USB HID usages, which the window receives as its scan codes.
  EXPECT_EQ(pc::FindKeyByHidUsage(79)->name, "Right");
  EXPECT_EQ(pc::FindKeyByHidUsage(41)->name, "Esc");
  EXPECT_EQ(pc::FindKeyByName("NoSuchKey"), nullptr);
}

TEST(VideoBios, ModeSetAndFunctionalityTable) {
  for (bool vga : {true, false}) {
    pc::Config config;
    config.has_vga = vga;
    pc::EmulatedPc machine(config);
    pc::Registers regs = pc::Registers::Call(pc::VideoFunction::kFunctionality);
    regs.es = 0x3000;
    regs.di = 0;
    machine.Interrupt(pc::vectors::kVideo, regs);
    EXPECT_EQ(regs.al() == 0x1B, vga);
    if (vga) {
      const uint16_t off = machine.memory().Read16(0x3000, 0),
                     seg = machine.memory().Read16(0x3000, 2);
      EXPECT_TRUE(machine.memory().Read8(seg, static_cast<uint16_t>(off + 2)) & 0x08);
    }
    machine.memory().Write8(0xA000, 100, 9);
    regs = pc::Registers::Call(pc::VideoFunction::kSetMode, pc::kMode13h);
    machine.Interrupt(pc::vectors::kVideo, regs);
    regs = pc::Registers::Call(pc::VideoFunction::kGetMode);
    machine.Interrupt(pc::vectors::kVideo, regs);
    EXPECT_EQ(regs.al(), vga ? 0x13 : 0x03);
    if (vga) {
      EXPECT_EQ(machine.memory().Read8(0xA000, 100), 0);  // the BIOS clears video memory
    }
  }
}

TEST(Vga, DacIndexAndComponentSequence) {
  pc::EmulatedPc machine;
  machine.Out(0x3C8, 10);
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) machine.Out(0x3C9, v);  // colours 10 and 11
  machine.Out(0x3C7, 11);
  EXPECT_EQ(machine.In(0x3C9), 4);
  EXPECT_EQ(machine.In(0x3C9), 5);
  EXPECT_EQ(machine.In(0x3C9), 6);
  EXPECT_EQ(machine.vga().dac()[30], 1);
}

TEST(Vga, RetraceBitFollowsTheSeventyHertzClock) {
  pc::EmulatedPc machine;
  int set = 0, reads = 0;
  // Over two emulated frames, the bit is set for about 49 of every 449 lines.
  auto& clock = static_cast<pc::SteppedClock&>(machine.clock());
  const uint64_t end = clock.Nanoseconds() + 2 * pc::Vga::kFrameNs;
  while (clock.Nanoseconds() < end) {
    set += (machine.In(0x3DA) & 0x08) != 0;
    ++reads;
  }
  EXPECT_NEAR(static_cast<double>(set) / reads, 49.0 / 449, 0.01);
}

}  // namespace

namespace {

// The text geometry lives in the BIOS data area, which any program can overwrite: teletype
// output with nonsense there stays inside video memory (the sanitizer build checks the rest).
TEST(VideoBios, TeletypeSurvivesADamagedDataArea) {
  for (uint16_t mode : {0x0003, 0x0013}) {
    pc::EmulatedPc machine;
    pc::Registers regs = pc::Registers::Call(pc::VideoFunction::kSetMode, mode);
    machine.Interrupt(pc::vectors::kVideo, regs);
    machine.memory().Write8(0x40, 0x84, 0xFF);     // rows - 1
    machine.memory().Write16(0x40, 0x4A, 0xFFFF);  // columns
    machine.memory().Write16(0x40, 0x50, 0xFFFF);  // cursor of page 0
    for (int i = 0; i < 300; ++i) {
      regs = pc::Registers::Call(pc::VideoFunction::kTeletype, i % 3 == 0 ? '\n' : 'A');
      regs.bx = 0x000F;
      machine.Interrupt(pc::vectors::kVideo, regs);
    }
    EXPECT_LE(machine.memory().Read8(0x40, 0x51), 49) << mode;  // the cursor row is back inside
  }
}

}  // namespace

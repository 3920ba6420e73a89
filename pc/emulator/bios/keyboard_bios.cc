// Scan-code translation and the type-ahead buffer of the BIOS keyboard.
#include "pc/emulator/bios/keyboard_bios.h"

#include "pc/emulator/hardware/keyboard_controller.h"
#include "pc/emulator/hardware/layout.h"
#include "pc/emulator/hardware/pic.h"
#include "pc/services.h"

namespace pc {
namespace {

using namespace layout;

// Characters of scan codes 00h-39h on a US keyboard, without and with Shift.
constexpr char kPlain[] =
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
// The literal is split after \x1b because in kPlain the digits that follow would otherwise be read
// as part of the hex escape.
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
// Leaves out the terminating null: 58 characters, so codes 00h-39h index both strings and higher
// codes have no character.
constexpr uint8_t kCharCount = sizeof(kPlain) - 1;

constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;

}  // namespace

void KeyboardBios::Install() {
  board_.RegisterRoutine(kBiosKeyboardInterrupt, [this](Registers&) { KeyboardInterrupt(); });
  board_.RegisterRoutine(kBiosKeyboardService, [this](Registers& regs) { Service(regs); });
  board_.SetVector(vectors::kKeyboard, kBiosKeyboardInterrupt);
  board_.SetVector(vectors::kKeyboardServices, kBiosKeyboardService);
  Memory& mem = board_.memory();
  // Head equal to tail means an empty buffer.
  mem.Write16(bios_data::kSegment, bios_data::kKeyboardHead, bios_data::kKeyboardBuffer);
  mem.Write16(bios_data::kSegment, bios_data::kKeyboardTail, bios_data::kKeyboardBuffer);
}

void KeyboardBios::KeyboardInterrupt() {
  const uint8_t byte = board_.In(KeyboardController::kDataPort);
  Memory& mem = board_.memory();
  uint8_t flags = mem.Read8(bios_data::kSegment, bios_data::kKeyboardFlags);
  // The prefix applies to one byte only, so it is copied and cleared before this byte is decoded.
  const bool extended = extended_;
  extended_ = false;
  if (pause_bytes_left_ > 0) {
    --pause_bytes_left_;
  } else if (byte == 0xE0) {
    extended_ = true;
  } else if (byte == 0xE1) {
    // Pause sends E1 1D 45 E1 9D C5. The five bytes after the first are swallowed, or 1Dh would
    // count as Ctrl going down.
    pause_bytes_left_ = 5;
  } else {
    const uint8_t code = byte & 0x7F;
    const bool make = !(byte & 0x80);
    auto set = [&](uint8_t bit) { flags = make ? (flags | bit) : (flags & ~bit); };
    // E0 2A is a shift code the keyboard itself adds around some extended keys, so it neither
    // changes the flag nor stores a key.
    if (code == 0x2A && !extended)
      set(kLeftShift);
    else if (code == 0x36)
      set(kRightShift);
    else if (code == 0x1D)
      set(kCtrl);
    else if (code == 0x38)
      set(kAlt);
    else if (make && !(code == 0x2A && extended)) {
      const bool shift = flags & (kLeftShift | kRightShift);
      uint8_t ch = 0;
      // Other extended keys keep character 0: E0 48 (Up) is stored as 4800h.
      if (!extended && code < kCharCount)
        ch = static_cast<uint8_t>((shift ? kShifted : kPlain)[code]);
      if (extended && code == 0x1C) ch = '\r';
      // Ctrl+C: 63h - 61h + 1 = 3, stored with its scan code as 2E03h.
      if (flags & kCtrl && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 1);
      // Alt leaves only the scan code to tell keys apart: Alt+A is stored as 1E00h.
      if (flags & kAlt) ch = 0;
      Store(static_cast<uint16_t>((code << 8) | ch));
    }
    mem.Write8(bios_data::kSegment, bios_data::kKeyboardFlags, flags);
  }
  // Every byte is acknowledged, prefixes and swallowed ones included; without the end of interrupt
  // the PIC would hold back further keyboard interrupts.
  const uint8_t b = board_.In(KeyboardController::kControlPortB);
  board_.Out(KeyboardController::kControlPortB, b | 0x80);
  board_.Out(KeyboardController::kControlPortB, b);
  board_.Out(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

void KeyboardBios::Store(uint16_t entry) {
  Memory& mem = board_.memory();
  const uint16_t tail = mem.Read16(bios_data::kSegment, bios_data::kKeyboardTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= bios_data::kKeyboardBufferEnd) next = bios_data::kKeyboardBuffer;
  // One slot always stays unused, since a tail that caught up with the head would look like an
  // empty buffer.
  if (next == mem.Read16(bios_data::kSegment, bios_data::kKeyboardHead))
    return;  // full: the key is lost
  // The entry is written before the tail moves, so the tail never takes in a slot that is not
  // filled yet.
  mem.Write16(bios_data::kSegment, tail, entry);
  mem.Write16(bios_data::kSegment, bios_data::kKeyboardTail, next);
}

std::optional<uint16_t> KeyboardBios::Peek() const {
  const Memory& mem = board_.memory();
  const uint16_t head = mem.Read16(bios_data::kSegment, bios_data::kKeyboardHead);
  if (head == mem.Read16(bios_data::kSegment, bios_data::kKeyboardTail)) return std::nullopt;
  return mem.Read16(bios_data::kSegment, head);
}

std::optional<uint16_t> KeyboardBios::Take() {
  auto entry = Peek();
  if (!entry) return entry;
  Memory& mem = board_.memory();
  uint16_t head =
      static_cast<uint16_t>(mem.Read16(bios_data::kSegment, bios_data::kKeyboardHead) + 2);
  if (head >= bios_data::kKeyboardBufferEnd) head = bios_data::kKeyboardBuffer;
  mem.Write16(bios_data::kSegment, bios_data::kKeyboardHead, head);
  return entry;
}

void KeyboardBios::Flush() {
  Memory& mem = board_.memory();
  // Moving the head up to the tail empties the buffer; the old entries stay in memory but are no
  // longer reachable.
  mem.Write16(bios_data::kSegment, bios_data::kKeyboardHead,
              mem.Read16(bios_data::kSegment, bios_data::kKeyboardTail));
}

std::optional<uint16_t> KeyboardBios::WaitForKey() {
  // Like the BIOS, wait with interrupts enabled, or no key could ever arrive; the return from
  // the service restores the caller's flag.
  board_.Sti();
  for (;;) {
    // The buffer is tried before the end conditions, so keys already queued are still delivered
    // after input has run out.
    if (auto key = Take()) return key;
    if (context_.terminated() || !context_.MoreInputPossible()) return std::nullopt;
    context_.WaitPoint();
  }
}

void KeyboardBios::Service(Registers& regs) {
  switch (static_cast<KeyboardFunction>(regs.ah())) {
    using enum KeyboardFunction;
    case kRead:
    case kExtendedRead: {
      auto key = WaitForKey();
      // AX is 0 when the wait ended without a key.
      regs.ax = key.value_or(0);
      break;
    }
    case kStatus:
    case kExtendedStatus: {
      auto key = Peek();
      regs.zero = !key;
      // The key stays in the buffer for a later read; with none waiting, ZF is set and AX keeps
      // its value.
      if (key) regs.ax = *key;
      break;
    }
    case kShiftFlags:
      regs.set_al(board_.memory().Read8(bios_data::kSegment, bios_data::kKeyboardFlags));
      break;
    default:
      break;
  }
}

}  // namespace pc

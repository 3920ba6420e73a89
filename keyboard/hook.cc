// Install, remove and the handler of the keyboard hook.
#include "keyboard/hook.h"

#include "pc/machine.h"
#include "pc/services.h"

namespace keyboard {
namespace {

// The INT 9 entry of the interrupt vector table at 0000:0024, offset word then segment word.
constexpr uint16_t kVectorEntry = pc::vectors::kKeyboard * 4;
using pc::ports::kNonSpecificEoi;
using pc::ports::kPicCommand;
using pc::ports::kSystemControlB;

}  // namespace

Hook::Hook(pc::Machine& machine, pc::FarAddress handler_address)
    : machine_(machine), handler_(handler_address) {
  machine_.RegisterRoutine(handler_, [this](pc::Registers&) { KeyboardInterrupt(); });
}

Hook::~Hook() { machine_.UnregisterRoutine(handler_); }

uint8_t Hook::Entry(int n) const {
  return machine_.memory().Read8(table_.segment, static_cast<uint16_t>(table_.offset + 2 * n));
}

void Hook::SetEntry(int n, uint8_t low_byte) {
  machine_.memory().Write8(table_.segment, static_cast<uint16_t>(table_.offset + 2 * n), low_byte);
}

void Hook::KeyboardInstall(uint16_t table_segment, uint16_t table_offset) {
  if (installed_ != 0) return;
  saved_vector_ = pc::FarAddress::FromPacked(machine_.memory().Read32(0, kVectorEntry));
  // The table is bound before the vector is written, so the handler never runs without one.
  table_ = {table_segment, table_offset};
  // Interrupts are off while the vector changes, so IRQ1 never finds it half written.
  machine_.Cli();
  machine_.memory().Write32(0, kVectorEntry, handler_.Packed());
  machine_.Sti();
  installed_ = 1;
}

void Hook::KeyboardRemove() {
  if (installed_ != 1) return;
  machine_.Cli();
  machine_.memory().Write32(0, kVectorEntry, saved_vector_.Packed());
  machine_.Sti();
  installed_ = 0;
}

void Hook::KeyboardInterrupt() {
  const uint8_t b = machine_.In(pc::ports::kKeyboardData);

  // Queue the byte while there is room; a full queue keeps its count.
  const uint8_t n = static_cast<uint8_t>(Entry(kEntryQueueCount) + 1);
  if (n <= kQueueCapacity) {
    SetEntry(kEntryQueueCount, n);
    SetEntry(kEntryQueueCount + n, b);
  }

  // Key state: prefix bytes and keyboard responses count as keys too (E0h is a break of 60h).
  SetEntry(b & 0x7F, (b & 0x80) ? 0 : 1);

  // The direction code is rewritten after every byte, so it always matches the arrow entries,
  // even when the byte was 00h or 80h and the line above wrote entry 0. The entries are 0 or 1
  // as only this handler writes them; the mask keeps a damaged table inside the 16 codes.
  const int index =
      (Entry(kEntryLeft) + 2 * Entry(kEntryUp) + 4 * Entry(kEntryRight) + 8 * Entry(kEntryDown)) &
      0x0F;
  SetEntry(kEntryDirection, kDirectionTable[index]);

  // Acknowledge: pulse bit 7 of port B. Bit 1 is set by the first write and stays set.
  const uint8_t v = machine_.In(kSystemControlB);
  machine_.Out(kSystemControlB, static_cast<uint8_t>(v | 0x82));
  machine_.Out(kSystemControlB, static_cast<uint8_t>((v | 0x82) & 0x7F));
  machine_.Out(kPicCommand, kNonSpecificEoi);
}

}  // namespace keyboard

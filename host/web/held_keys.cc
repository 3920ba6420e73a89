// The page's key names turned into HID usages for the key tracker the window uses too.
#include "host/web/held_keys.h"

#include "host/web/key_codes.h"

namespace host {

std::vector<uint8_t> HeldKeys::Down(std::string_view code, bool repeat) {
  const std::optional<uint16_t> usage = HidUsageOfCode(code);
  if (!usage) return {};
  return keys_.Down(*usage, repeat);
}

std::vector<uint8_t> HeldKeys::Up(std::string_view code) {
  const std::optional<uint16_t> usage = HidUsageOfCode(code);
  if (!usage) return {};
  return keys_.Up(*usage);
}

std::vector<uint8_t> HeldKeys::ReleaseAll() { return keys_.ReleaseAll(); }

}  // namespace host

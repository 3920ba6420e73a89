// Key state and the bytes of presses, typematic repeats and releases.
#include "host/web/held_keys.h"

#include <algorithm>

#include "host/web/key_codes.h"
#include "pc/emulator/keymap.h"

namespace host {

bool HeldKeys::IsDown(uint16_t usage) const {
  return std::find(down_.begin(), down_.end(), usage) != down_.end();
}

std::vector<uint8_t> HeldKeys::Down(std::string_view code, bool repeat) {
  const std::optional<uint16_t> usage = HidUsageOfCode(code);
  if (!usage) return {};
  const pc::Key* key = pc::FindKeyByHidUsage(*usage);
  if (!key) return {};
  if (!IsDown(*usage)) {
    if (repeat) return {};
    down_.push_back(*usage);
  }
  return pc::MakeBytes(*key);
}

std::vector<uint8_t> HeldKeys::Up(std::string_view code) {
  const std::optional<uint16_t> usage = HidUsageOfCode(code);
  if (!usage) return {};
  const auto it = std::find(down_.begin(), down_.end(), *usage);
  if (it == down_.end()) return {};
  down_.erase(it);
  return pc::BreakBytes(*pc::FindKeyByHidUsage(*usage));
}

std::vector<uint8_t> HeldKeys::ReleaseAll() {
  std::vector<uint8_t> bytes;
  for (const uint16_t usage : down_) {
    const std::vector<uint8_t> b = pc::BreakBytes(*pc::FindKeyByHidUsage(usage));
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  down_.clear();
  return bytes;
}

}  // namespace host

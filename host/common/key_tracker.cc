// Key state and the bytes of presses, typematic repeats and releases.
#include "host/common/key_tracker.h"

#include <algorithm>

#include "pc/emulator/hardware/keymap.h"

namespace host {

// Turns key events, named by HID usage, into keyboard bytes, with down_ holding the pressed keys.
// Down adds only usages the keymap knows, so Up and ReleaseAll use their lookups without a null
// test.
bool KeyTracker::IsDown(uint16_t usage) const {
  return std::find(down_.begin(), down_.end(), usage) != down_.end();
}

std::vector<uint8_t> KeyTracker::Down(uint16_t usage, bool repeat) {
  const pc::Key* key = pc::FindKeyByHidUsage(usage);
  if (!key) return {};
  if (!IsDown(usage)) {
    // A repeat for a key not held, as after ReleaseAll, must not press it again.
    if (repeat) return {};
    down_.push_back(usage);
  }
  return pc::MakeBytes(*key);
}

std::vector<uint8_t> KeyTracker::Up(uint16_t usage) {
  const auto it = std::find(down_.begin(), down_.end(), usage);
  if (it == down_.end()) return {};
  down_.erase(it);
  return pc::BreakBytes(*pc::FindKeyByHidUsage(usage));
}

std::vector<uint8_t> KeyTracker::ReleaseAll() {
  std::vector<uint8_t> bytes;
  for (const uint16_t usage : down_) {
    const std::vector<uint8_t> b = pc::BreakBytes(*pc::FindKeyByHidUsage(usage));
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  down_.clear();
  return bytes;
}

}  // namespace host

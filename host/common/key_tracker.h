// Which physical keys are down, and the scan-code bytes the PC keyboard sends as they go down,
// repeat and come up. Keys are USB HID usages: SDL's scancodes are those, and the page turns
// KeyboardEvent.code into them.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class KeyTracker {
 public:
  // A key went down; `repeat` is the host's auto-repeat of a held key, which the PC keyboard
  // answers with its typematic make codes. A repeat of a key that was never seen going down
  // (held when the window got the focus, or a key the window kept for itself) sends nothing.
  std::vector<uint8_t> Down(uint16_t usage, bool repeat);
  // A key came up: its break code, if it was down.
  std::vector<uint8_t> Up(uint16_t usage);
  // The host lost the focus and will not see these keys come up: release them all.
  std::vector<uint8_t> ReleaseAll();

  bool IsDown(uint16_t usage) const;
  bool AnyDown() const { return !down_.empty(); }

 private:
  std::vector<uint16_t> down_;  // in the order they went down
};

}  // namespace host

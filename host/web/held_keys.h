// The keys held down on the page and the scan-code bytes the PC keyboard sends as they go down,
// repeat and come up. Keys arrive as KeyboardEvent.code names, from the keyboard or from the
// page's touch buttons, and go through the one key map by their HID usage.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/common/key_tracker.h"

namespace host {

class HeldKeys {
 public:
  // A key went down; `repeat` is the browser's auto-repeat of a held key, which the PC keyboard
  // answers with its typematic make codes. A repeat of a key that was never seen going down
  // (held when the page got the focus) sends nothing, and so does a key the map does not know.
  std::vector<uint8_t> Down(std::string_view code, bool repeat);
  // A key came up: its break code, if it was down.
  std::vector<uint8_t> Up(std::string_view code);
  // The page lost the focus and will not see these keys come up: release them all.
  std::vector<uint8_t> ReleaseAll();

  bool AnyDown() const { return keys_.AnyDown(); }

 private:
  KeyTracker keys_;  // by HID usage
};

}  // namespace host

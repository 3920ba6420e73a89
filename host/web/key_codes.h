// The browser's names of physical keys (KeyboardEvent.code) as the USB HID usages that the key
// map knows keys by, so the page sends the same scan-code bytes as the window and the replay
// script for the same key, whatever the keyboard layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace host {

struct KeyCode {
  std::string_view code;  // "ArrowRight", "KeyQ", "Numpad4", ...
  uint16_t hid_usage;
};

// Every code the page knows; a key the browser names otherwise sends nothing.
std::span<const KeyCode> KeyCodes();

std::optional<uint16_t> HidUsageOfCode(std::string_view code);

}  // namespace host

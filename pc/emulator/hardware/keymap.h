// The key map: each physical key of the PC keyboard, named and identified by its USB HID usage
// (the host's physical key code), with the scan-code set 1 bytes it sends when pressed and
// released. The window and the replay script both turn keys into bytes through this one map.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pc {

struct Key {
  std::string_view name;
  uint16_t hid_usage;
  uint8_t code;   // set 1 make code
  bool extended;  // sent with the E0h prefix
};

const std::vector<Key>& KeyMap();

// Case-insensitive.
const Key* FindKeyByName(std::string_view name);
const Key* FindKeyByHidUsage(uint16_t usage);

// The bytes of a press (a typematic repeat sends the same) and of a release.
std::vector<uint8_t> MakeBytes(const Key& key);
std::vector<uint8_t> BreakBytes(const Key& key);

}  // namespace pc

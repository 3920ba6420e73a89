// KeyboardEvent.code names and their HID usages.
#include "host/web/key_codes.h"

namespace host {
namespace {

// clang-format off
constexpr KeyCode kCodes[] = {
    {"KeyA", 4},  {"KeyB", 5},  {"KeyC", 6},  {"KeyD", 7},  {"KeyE", 8},  {"KeyF", 9},
    {"KeyG", 10}, {"KeyH", 11}, {"KeyI", 12}, {"KeyJ", 13}, {"KeyK", 14}, {"KeyL", 15},
    {"KeyM", 16}, {"KeyN", 17}, {"KeyO", 18}, {"KeyP", 19}, {"KeyQ", 20}, {"KeyR", 21},
    {"KeyS", 22}, {"KeyT", 23}, {"KeyU", 24}, {"KeyV", 25}, {"KeyW", 26}, {"KeyX", 27},
    {"KeyY", 28}, {"KeyZ", 29},
    {"Digit1", 30}, {"Digit2", 31}, {"Digit3", 32}, {"Digit4", 33}, {"Digit5", 34},
    {"Digit6", 35}, {"Digit7", 36}, {"Digit8", 37}, {"Digit9", 38}, {"Digit0", 39},
    {"Enter", 40}, {"Escape", 41}, {"Backspace", 42}, {"Tab", 43}, {"Space", 44},
    {"Minus", 45}, {"Equal", 46}, {"BracketLeft", 47}, {"BracketRight", 48},
    // Browsers name the key left of Enter on ISO keyboards Backslash too; the key map sends the
    // same byte for both.
    {"Backslash", 49}, {"Semicolon", 51}, {"Quote", 52}, {"Backquote", 53},
    {"Comma", 54}, {"Period", 55}, {"Slash", 56}, {"CapsLock", 57},
    {"F1", 58}, {"F2", 59}, {"F3", 60}, {"F4", 61}, {"F5", 62}, {"F6", 63},
    {"F7", 64}, {"F8", 65}, {"F9", 66}, {"F10", 67}, {"F11", 68}, {"F12", 69},
    {"PrintScreen", 70}, {"ScrollLock", 71}, {"Pause", 72}, {"Insert", 73}, {"Home", 74},
    {"PageUp", 75}, {"Delete", 76}, {"End", 77}, {"PageDown", 78},
    {"ArrowRight", 79}, {"ArrowLeft", 80}, {"ArrowDown", 81}, {"ArrowUp", 82},
    {"NumLock", 83}, {"NumpadDivide", 84}, {"NumpadMultiply", 85}, {"NumpadSubtract", 86},
    {"NumpadAdd", 87}, {"NumpadEnter", 88}, {"Numpad1", 89}, {"Numpad2", 90},
    {"Numpad3", 91}, {"Numpad4", 92}, {"Numpad5", 93}, {"Numpad6", 94}, {"Numpad7", 95},
    {"Numpad8", 96}, {"Numpad9", 97}, {"Numpad0", 98}, {"NumpadDecimal", 99},
    {"IntlBackslash", 100}, {"ContextMenu", 101},
    {"ControlLeft", 224}, {"ShiftLeft", 225}, {"AltLeft", 226}, {"MetaLeft", 227},
    {"ControlRight", 228}, {"ShiftRight", 229}, {"AltRight", 230}, {"MetaRight", 231},
    // Older browsers' names of the Windows keys.
    {"OSLeft", 227}, {"OSRight", 231},
};
// clang-format on

}  // namespace

// The table is a constant with static lifetime, so the span stays valid throughout the program.
// Usages are not unique in it: 227 and 231 each appear under a Meta name and an OS name, so a
// search by usage can find two entries.
std::span<const KeyCode> KeyCodes() { return kCodes; }

// The match is exact, case included: "KeyA" gives 4, "keya" nothing.
std::optional<uint16_t> HidUsageOfCode(std::string_view code) {
  for (const KeyCode& k : kCodes) {
    // "OSLeft" and "MetaLeft" both give 227, so the key tracker sees one key whichever name the
    // browser uses. Names occur once each, so the table's order does not affect the result.
    if (k.code == code) return k.hid_usage;
  }
  // An empty or unlisted name ends here. HeldKeys then returns no bytes and leaves its tracker
  // alone, so an unknown key never counts as held.
  return std::nullopt;
}

}  // namespace host

// The key map: every key of a PC keyboard with its HID usage and set 1 code.
#include "pc/emulator/hardware/keymap.h"

#include <cctype>

namespace pc {
namespace {

// Turns a key into the scan-code bytes of its press or release. A caller finds the key by name or
// HID usage, gets a pointer into one shared table, and passes the entry to MakeBytes or
// BreakBytes. The table is built on the first call of KeyMap and is constant from then on, so the
// pointers stay valid as long as it lives. Both byte functions test Pause and Print Screen first,
// because those two do not follow the general rule of one code with an optional E0h.
constexpr uint8_t kPrintScreenCode = 0x37;
constexpr uint8_t kPauseCode = 0x45;

// The prefix has to be tested too: KPMultiply has the same code, 37h, without it.
bool IsPrintScreen(const Key& k) { return k.extended && k.code == kPrintScreenCode; }
// Pause is told by its usage: its code, 45h, is NumLock's too.
bool IsPause(const Key& k) { return k.hid_usage == 72; }

// A code alone does not identify a key: Enter and KPEnter share 1Ch and differ by the prefix,
// while Backslash and NonUSHash share 2Bh outright. Names and usages must stay unique, since the
// lookups return the first match.
std::vector<Key> MakeKeyMap() {
  // clang-format off
  std::vector<Key> t = {
      {"Esc", 41, 0x01, false},       {"1", 30, 0x02, false},          {"2", 31, 0x03, false},
      {"3", 32, 0x04, false},         {"4", 33, 0x05, false},          {"5", 34, 0x06, false},
      {"6", 35, 0x07, false},         {"7", 36, 0x08, false},          {"8", 37, 0x09, false},
      {"9", 38, 0x0A, false},         {"0", 39, 0x0B, false},          {"Minus", 45, 0x0C, false},
      {"Equals", 46, 0x0D, false},    {"Backspace", 42, 0x0E, false},  {"Tab", 43, 0x0F, false},
      {"Enter", 40, 0x1C, false},     {"LCtrl", 224, 0x1D, false},     {"LShift", 225, 0x2A, false},
      {"RShift", 229, 0x36, false},   {"LAlt", 226, 0x38, false},      {"Space", 44, 0x39, false},
      {"CapsLock", 57, 0x3A, false},  {"LeftBracket", 47, 0x1A, false},
      {"RightBracket", 48, 0x1B, false}, {"Semicolon", 51, 0x27, false},
      {"Apostrophe", 52, 0x28, false}, {"Grave", 53, 0x29, false},     {"Backslash", 49, 0x2B, false},
      {"NonUSHash", 50, 0x2B, false}, {"Comma", 54, 0x33, false},      {"Period", 55, 0x34, false},
      {"Slash", 56, 0x35, false},     {"NonUSBackslash", 100, 0x56, false},
      {"NumLock", 83, 0x45, false},   {"ScrollLock", 71, 0x46, false},
      {"KPMultiply", 85, 0x37, false}, {"KPMinus", 86, 0x4A, false},   {"KPPlus", 87, 0x4E, false},
      {"KP7", 95, 0x47, false},       {"KP8", 96, 0x48, false},        {"KP9", 97, 0x49, false},
      {"KP4", 92, 0x4B, false},       {"KP5", 93, 0x4C, false},        {"KP6", 94, 0x4D, false},
      {"KP1", 89, 0x4F, false},       {"KP2", 90, 0x50, false},        {"KP3", 91, 0x51, false},
      {"KP0", 98, 0x52, false},       {"KPPeriod", 99, 0x53, false},
      {"F11", 68, 0x57, false},       {"F12", 69, 0x58, false},
      {"KPEnter", 88, 0x1C, true},    {"RCtrl", 228, 0x1D, true},      {"KPDivide", 84, 0x35, true},
      {"RAlt", 230, 0x38, true},      {"Home", 74, 0x47, true},        {"Up", 82, 0x48, true},
      {"PageUp", 75, 0x49, true},     {"Left", 80, 0x4B, true},        {"Right", 79, 0x4D, true},
      {"End", 77, 0x4F, true},        {"Down", 81, 0x50, true},        {"PageDown", 78, 0x51, true},
      {"Insert", 73, 0x52, true},     {"Delete", 76, 0x53, true},      {"LGui", 227, 0x5B, true},
      {"RGui", 231, 0x5C, true},      {"Menu", 101, 0x5D, true},
      {"PrintScreen", 70, kPrintScreenCode, true},
      {"Pause", 72, kPauseCode, false},
  };
  // clang-format on
  static constexpr std::string_view kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                    "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                                    "S", "T", "U", "V", "W", "X", "Y", "Z"};
  // Set 1 codes of A..Z.
  static constexpr uint8_t kLetterCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // Usages of the letters run alphabetically, from 4 for A to 29 for Z. The set 1 codes follow the
  // keyboard's rows instead, so they need a table.
  for (int i = 0; i < 26; ++i)
    t.push_back({kLetters[i], static_cast<uint16_t>(4 + i), kLetterCodes[i], false});
  static constexpr std::string_view kF[10] = {"F1", "F2", "F3", "F4", "F5",
                                              "F6", "F7", "F8", "F9", "F10"};
  // Here both numbers are consecutive: F1 is 58 with 3Bh, F10 is 67 with 44h. F11 and F12 leave
  // that run of codes and are listed above.
  for (int i = 0; i < 10; ++i)
    t.push_back({kF[i], static_cast<uint16_t>(58 + i), static_cast<uint8_t>(0x3B + i), false});
  return t;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 7Fh may
    // be, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

const std::vector<Key>& KeyMap() {
  static const std::vector<Key> map = MakeKeyMap();
  return map;
}

const Key* FindKeyByName(std::string_view name) {
  for (const Key& k : KeyMap()) {
    if (SameName(k.name, name)) return &k;
  }
  return nullptr;
}

const Key* FindKeyByHidUsage(uint16_t usage) {
  for (const Key& k : KeyMap()) {
    if (k.hid_usage == usage) return &k;
  }
  return nullptr;
}

std::vector<uint8_t> MakeBytes(const Key& key) {
  if (IsPause(key)) return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  if (IsPrintScreen(key)) return {0xE0, 0x2A, 0xE0, 0x37};
  if (key.extended) return {0xE0, key.code};
  return {key.code};
}

std::vector<uint8_t> BreakBytes(const Key& key) {
  if (IsPause(key)) return {};  // Pause sends its whole sequence on the press
  // The release mirrors the press in reverse order: 37h comes up as B7h, then 2Ah as AAh.
  if (IsPrintScreen(key)) return {0xE0, 0xB7, 0xE0, 0xAA};
  // Bit 7 marks a release, and each code in the table leaves it clear: Esc goes from 01h to 81h,
  // and RCtrl sends E0h, 9Dh.
  const uint8_t code = static_cast<uint8_t>(key.code | 0x80);
  if (key.extended) return {0xE0, code};
  return {code};
}

}  // namespace pc

// The page's keys: KeyboardEvent.code names to the bytes of the one key map, and the held keys'
// presses, repeats and releases.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/web/held_keys.h"
#include "host/web/key_codes.h"
#include "pc/emulator/hardware/keymap.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CodeCase {
  const char* code;
  Bytes make;
};

// Shown as the code and its bytes, so a failure and the test list read the same on every run
// (by default the case prints as the raw bytes of the struct, its pointers included).
void PrintTo(const CodeCase& c, std::ostream* out) {
  *out << '"' << c.code << "\" ->";
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const uint8_t byte : c.make) *out << ' ' << kHex[byte >> 4] << kHex[byte & 0xF];
}

// Each case named after its code; the empty code as "NoCode".
std::string CodeCaseName(const ::testing::TestParamInfo<CodeCase>& info) {
  const std::string code = info.param.code;
  return code.empty() ? "NoCode" : code;
}

class CodeBytesTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeBytesTest, PressSendsTheKeyMapsBytes) {
  host::HeldKeys keys;
  EXPECT_EQ(keys.Down(GetParam().code, false), GetParam().make) << GetParam().code;
}

// Physical keys: KeyQ is the key left of W whatever the layout prints on it.
INSTANTIATE_TEST_SUITE_P(
    Keys, CodeBytesTest,
    ::testing::Values(
        CodeCase{"ArrowRight", {0xE0, 0x4D}}, CodeCase{"ArrowLeft", {0xE0, 0x4B}},
        CodeCase{"ArrowUp", {0xE0, 0x48}}, CodeCase{"ArrowDown", {0xE0, 0x50}},
        CodeCase{"Escape", {0x01}}, CodeCase{"KeyQ", {0x10}}, CodeCase{"KeyA", {0x1E}},
        CodeCase{"Digit1", {0x02}}, CodeCase{"Digit0", {0x0B}}, CodeCase{"Numpad4", {0x4B}},
        CodeCase{"NumpadEnter", {0xE0, 0x1C}}, CodeCase{"Enter", {0x1C}},
        CodeCase{"ControlRight", {0xE0, 0x1D}}, CodeCase{"Space", {0x39}},
        CodeCase{"Backslash", {0x2B}}, CodeCase{"IntlBackslash", {0x56}}, CodeCase{"F12", {0x58}},
        CodeCase{"MetaLeft", {0xE0, 0x5B}}, CodeCase{"OSLeft", {0xE0, 0x5B}},
        CodeCase{"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}},
        CodeCase{"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}}, CodeCase{"Unidentified", {}},
        CodeCase{"MediaPlayPause", {}}, CodeCase{"", {}}),
    CodeCaseName);

TEST(KeyCodesTest, EveryCodeNamesAKeyOfTheMap) {
  for (const host::KeyCode& k : host::KeyCodes())
    EXPECT_NE(pc::FindKeyByHidUsage(k.hid_usage), nullptr) << k.code;
}

TEST(KeyCodesTest, EveryKeyOfTheMapHasACode) {
  std::set<uint16_t> reached;
  for (const host::KeyCode& k : host::KeyCodes()) reached.insert(k.hid_usage);
  for (const pc::Key& key : pc::KeyMap()) {
    // Browsers call the ISO key left of Enter Backslash too, which sends the same byte.
    if (key.name == "NonUSHash") continue;
    EXPECT_TRUE(reached.count(key.hid_usage)) << key.name << " has no KeyboardEvent.code";
  }
}

TEST(HeldKeysTest, RepeatsSendMakeCodesOnlyForKeysSeenGoingDown) {
  host::HeldKeys keys;
  EXPECT_EQ(keys.Down("ArrowRight", true), Bytes{}) << "held before the page had the focus";
  EXPECT_EQ(keys.Down("ArrowRight", false), (Bytes{0xE0, 0x4D}));
  EXPECT_EQ(keys.Down("ArrowRight", true), (Bytes{0xE0, 0x4D}));
  EXPECT_EQ(keys.Up("ArrowRight"), (Bytes{0xE0, 0xCD}));
  EXPECT_EQ(keys.Up("ArrowRight"), Bytes{}) << "released twice";
  EXPECT_FALSE(keys.AnyDown());
}

TEST(HeldKeysTest, FocusLossReleasesEveryHeldKeyInTheOrderPressed) {
  host::HeldKeys keys;
  keys.Down("ArrowUp", false);
  keys.Down("ShiftLeft", false);
  keys.Down("Escape", false);
  keys.Up("ShiftLeft");
  EXPECT_EQ(keys.ReleaseAll(), (Bytes{0xE0, 0xC8, 0x81}));
  EXPECT_FALSE(keys.AnyDown());
  EXPECT_EQ(keys.ReleaseAll(), Bytes{});
  EXPECT_EQ(keys.Up("ArrowUp"), Bytes{}) << "already released";
}

}  // namespace

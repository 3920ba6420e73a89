// The graphics-mode character set: every printable character draws something, letters and
// digits can be told apart, and they keep to one baseline, one cap height and a clear column on
// the right so neighbouring characters never touch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pc/emulator/bios/font8x8.h"

namespace {

// Checks the bitmaps from Glyph8x8 directly, without a machine. A glyph is eight row bytes, row 0
// at the top, with bit 0 as the rightmost column. The strings group characters that share a shape
// rule, and the tests apply each rule to its group: capitals and digits span rows 0 to 6, short
// lower-case letters start at row 2, and row 7 belongs to descenders.
const std::string kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
const std::string kDigits = "0123456789";
const std::string kDescenders = "gjpqy";
const std::string kShortLower = "acemnorsuvwxz";  // no ascender, no descender, no dot

bool Blank(const std::array<uint8_t, 8>& g) {
  for (uint8_t row : g) {
    if (row != 0) return false;
  }
  return true;
}

// The cast keeps a signed char from turning into a negative code; y must be 0 to 7.
uint8_t Row(char c, int y) { return pc::Glyph8x8(static_cast<uint8_t>(c))[y]; }

TEST(Font, EveryPrintableCharacterButSpaceDrawsSomething) {
  EXPECT_TRUE(Blank(pc::Glyph8x8(' ')));
  EXPECT_TRUE(Blank(pc::Glyph8x8(0x00)));
  for (int c = 0x21; c <= 0x7E; ++c) {
    EXPECT_FALSE(Blank(pc::Glyph8x8(static_cast<uint8_t>(c)))) << "character " << char(c);
  }
}

TEST(Font, LettersAndDigitsAreAllDifferent) {
  const std::string all = kCapitals + kLower + kDigits;
  for (size_t i = 0; i < all.size(); ++i) {
    // Starting at i + 1 compares each pair once and no glyph with itself.
    for (size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_NE(pc::Glyph8x8(all[i]), pc::Glyph8x8(all[j])) << all[i] << " and " << all[j];
    }
  }
  EXPECT_NE(pc::Glyph8x8('O'), pc::Glyph8x8('0'));
  EXPECT_NE(pc::Glyph8x8('l'), pc::Glyph8x8('1'));
  // The bar is not in `all`, so its pairs need lines of their own.
  EXPECT_NE(pc::Glyph8x8('I'), pc::Glyph8x8('|'));
  EXPECT_NE(pc::Glyph8x8('l'), pc::Glyph8x8('|'));
}

TEST(Font, LettersAndDigitsLeaveTheRightColumnClear) {
  for (char c : kCapitals + kLower + kDigits) {
    for (int y = 0; y < 8; ++y) EXPECT_EQ(Row(c, y) & 0x01, 0) << c << " row " << y;
  }
}

TEST(Font, CapitalsAndDigitsFillTheCapHeightAndStandOnOneBaseline) {
  for (char c : kCapitals + kDigits) {
    EXPECT_NE(Row(c, 0), 0) << c << " does not reach the cap height";
    EXPECT_NE(Row(c, 6), 0) << c << " does not reach the baseline";
    EXPECT_EQ(Row(c, 7), 0) << c << " hangs below the baseline";
  }
}

TEST(Font, OnlyDescendersReachTheBottomRow) {
  for (char c : kLower) {
    const bool descends = kDescenders.find(c) != std::string::npos;
    // Checks both ways: a descender must use row 7 and other letters must not.
    EXPECT_EQ(Row(c, 7) != 0, descends) << c;
  }
}

TEST(Font, ShortLowerCaseSharesOneXHeight) {
  for (char c : kShortLower) {
    EXPECT_EQ(Row(c, 0), 0) << c;
    EXPECT_EQ(Row(c, 1), 0) << c;
    EXPECT_NE(Row(c, 2), 0) << c;
    EXPECT_NE(Row(c, 6), 0) << c;
  }
  // f, i, j and t are left out, so their top row is not checked.
  for (char c : std::string("bdhkl")) EXPECT_NE(Row(c, 0), 0) << c << " has no ascender";
}

TEST(Font, CodesWithoutAGlyphShowAVisibleMarkOfTheirOwn) {
  const auto& mark = pc::Glyph8x8(0x7F);
  EXPECT_FALSE(Blank(mark));
  // Code 0 is not listed because it is blank, not marked.
  for (int c : {0x01, 0x1F, 0x80, 0xFF}) EXPECT_EQ(pc::Glyph8x8(static_cast<uint8_t>(c)), mark);
  for (int c = 0x20; c <= 0x7E; ++c) {
    EXPECT_NE(pc::Glyph8x8(static_cast<uint8_t>(c)), mark) << "character " << char(c);
  }
}

}  // namespace

// The map reader: LoadMap and the two operations that turn the map file into tile codes.
#include "viewer/map_reader.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "pc/machine.h"
#include "viewer/code_sites.h"
#include "viewer/file_names.h"

namespace viewer {
namespace {

constexpr uint8_t kSpace = 0x20, kLf = 0x0A, kCr = 0x0D, kComma = ',', kNul = 0x00;

// ItemToInteger looks at no more than this many characters after the leading blanks (after the
// prefix of a hexadecimal or octal number), so ReadItem keeps no more than that: the prefix, the
// examined characters and nothing else, however long the item.
constexpr size_t kExamined = 255;
constexpr size_t kKept = 2 + kExamined;

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsInnerBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void Append(std::string& text, uint8_t byte) {
  // Leading blanks are skipped by the conversion, so they need not be kept.
  if (text.empty() && IsLeadingBlank(static_cast<char>(byte))) return;
  if (text.size() < kKept) text.push_back(static_cast<char>(byte));
}

}  // namespace

void MapReader::OpenMapFile() {
  // Closed first in case channel 1 is still open; at start-up it never is.
  runtime_.CloseChannel(kMapFile, sites::kMapCloseBefore);
  runtime_.OpenChannel(kMapFile, kMapFileName, sites::kMapOpen);
}

void MapReader::CloseMapFile() { runtime_.CloseChannel(kMapFile, sites::kMapClose); }

void MapReader::LoadMap(uint16_t tile_map) {
  OpenMapFile();
  pc::Memory& mem = runtime_.machine().memory();
  // Column by column: a file written as 50 lines of 50 values, row by row, shows transposed.
  for (int16_t c = 0; c < kMapColumns; ++c) {
    for (int16_t r = 0; r < kMapRows; ++r) {
      const int16_t code = ItemToInteger(ReadItem(kMapFile));
      mem.Write16(tile_map, static_cast<uint16_t>((c + kMapColumns * r) * 2),
                  static_cast<uint16_t>(code));
    }
  }
  CloseMapFile();
}

MapReader::Item MapReader::ReadItem(int file_number) {
  auto read = [&] { return runtime_.ReadChannelByte(file_number, sites::kMapReadItem); };
  Item item;
  std::optional<uint8_t> b = read();
  while (b && *b == kSpace) b = read();
  if (!b) runtime_.Fail(runtime::kInputPastEndOfFile, sites::kMapReadItem);
  item.offset = runtime_.ChannelOffset(file_number) - 1;

  for (;;) {
    if (!b) return item;  // the end of the file ends the item
    switch (*b) {
      case kCr:
        // Ended at a carriage return: a line feed directly after it is consumed.
        if (std::optional<uint8_t> next = read(); next && *next != kLf) {
          runtime_.PushBackChannelByte(file_number);
        }
        return item;
      case kLf:
        // Line feeds stay in the item; a carriage return directly after them is dropped.
        do {
          Append(item.text, kLf);
          b = read();
        } while (b && *b == kLf);
        if (b && *b == kCr) b = read();
        continue;
      case kComma:
        return item;
      case kSpace:
        // Ended at a space: skip spaces, then take a comma, or a carriage return with the line
        // feed after it; anything else starts the next item.
        do {
          b = read();
        } while (b && *b == kSpace);
        if (!b || *b == kComma) return item;
        if (*b == kCr) {
          if (std::optional<uint8_t> next = read(); next && *next != kLf) {
            runtime_.PushBackChannelByte(file_number);
          }
          return item;
        }
        runtime_.PushBackChannelByte(file_number);
        return item;
      case kNul:
        break;  // dropped
      default:
        Append(item.text, *b);
        break;
    }
    b = read();
  }
}

namespace {

// What the number syntax found in an item.
struct Number {
  bool whole = true;  // no decimal point, no exponent, no 32-bit overflow: `exact` holds it
  int64_t exact = 0;
  double value = 0;  // the double-precision value, when not whole
  char suffix = 0;
  bool radix_digits_above_int32 = false;  // hexadecimal or octal digits above 7FFFFFFFh
};

// Hexadecimal (&H) and octal (&O, or & alone) numbers.
Number ParseRadix(std::string_view text) {
  Number n;
  size_t i = 1;  // after '&'
  int base = 8;
  if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
    ++i;
  }
  const size_t end = std::min(text.size(), i + kExamined);
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t acc = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    int d;
    if (IsDigit(c))
      d = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      break;
    if (d >= base) break;
    const uint64_t next = uint64_t{acc} * base + d;
    if (next > 0xFFFFFFFFull) {
      // The digit that overflows the 32-bit accumulator stops the gathering; the number is then
      // no integer and goes on with the value gathered so far.
      n.whole = false;
      break;
    }
    acc = static_cast<uint32_t>(next);
  }
  n.suffix = (n.whole && i < end) ? text[i] : 0;
  n.radix_digits_above_int32 = acc > 0x7FFFFFFFu || !n.whole;
  // Up to FFFFh the digits are a 16-bit two's-complement number, above it a 32-bit one; an
  // "&" suffix reads them unsigned. The sign applies to that reading.
  int64_t v;
  if (n.suffix == '&')
    v = acc;
  else if (acc <= 0xFFFF)
    v = static_cast<int16_t>(acc);
  else
    v = static_cast<int32_t>(acc);
  if (negative) v = -v;
  n.exact = v;
  n.value = static_cast<double>(v);
  return n;
}

Number ParseDecimal(std::string_view text) {
  Number n;
  const size_t end = std::min(text.size(), kExamined);
  size_t i = 0;
  // Blanks inside the number are passed over wherever they stand: "1<tab>2" is 12.
  auto skip_blanks = [&] {
    while (i < end && IsInnerBlank(text[i])) ++i;
  };

  // The mantissa and exponent as text for strtod: at most 18 significant digits and an exponent
  // that counts the dropped digits before the point and the retained ones after it. The sign is
  // applied to strtod's result.
  std::string digits;
  bool negative = false;
  bool any_digit = false;
  bool point = false, exponent_letter = false;
  int64_t scale = 0;  // power of ten applied to `digits`
  // The integer pass: sign and digits up to the first non-digit, as a signed 32-bit value.
  int64_t integer = 0;
  bool integer_overflow = false;

  skip_blanks();
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  for (;;) {
    skip_blanks();
    if (i >= end || !IsDigit(text[i])) break;
    const int d = text[i++] - '0';
    any_digit = true;
    if (!integer_overflow) {
      integer = integer * 10 + d;
      if (integer > (negative ? 2147483648LL : 2147483647LL)) integer_overflow = true;
    }
    if (digits.empty() && d == 0) continue;  // leading zeros are not significant
    if (digits.size() < 18)
      digits.push_back(static_cast<char>('0' + d));
    else
      ++scale;  // dropped, but still counts for the magnitude
  }
  skip_blanks();
  if (i < end && text[i] == '.') {
    point = true;
    ++i;
    for (;;) {
      skip_blanks();
      if (i >= end || !IsDigit(text[i])) break;
      const int d = text[i++] - '0';
      any_digit = true;
      if (digits.empty() && d == 0) {
        --scale;
        continue;
      }
      if (digits.size() < 18) {
        digits.push_back(static_cast<char>('0' + d));
        --scale;
      }
    }
  }
  skip_blanks();
  int64_t exponent = 0;
  if (any_digit && i < end &&
      (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    exponent_letter = true;
    ++i;
    skip_blanks();
    bool exponent_negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    for (;;) {
      skip_blanks();
      if (i >= end || !IsDigit(text[i])) break;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  n.suffix = i < end ? text[i] : 0;
  if (!any_digit) {
    n.exact = 0;
    n.whole = !point && !exponent_letter;
    n.value = 0;
    return n;
  }
  n.whole = !point && !exponent_letter && !integer_overflow;
  n.exact = negative ? -integer : integer;
  if (digits.empty()) {
    n.value = 0;
  } else {
    const std::string literal = digits + "e" + std::to_string(scale + exponent);
    n.value = std::strtod(literal.c_str(), nullptr);
    if (negative) n.value = -n.value;
  }
  return n;
}

}  // namespace

// The item's text from its first character that is not a leading blank.
std::string_view WithoutLeadingBlanks(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsLeadingBlank(text[start])) ++start;
  return text.substr(start);
}

bool RadixDigitsCut(std::string_view item_text) {
  const std::string_view text = WithoutLeadingBlanks(item_text);
  return !text.empty() && text[0] == '&' && !ParseRadix(text).whole;
}

int16_t MapReader::ItemToInteger(const Item& item) {
  const std::string_view text = WithoutLeadingBlanks(item.text);

  const bool radix = !text.empty() && text[0] == '&';
  const Number n = radix ? ParseRadix(text) : ParseDecimal(text);

  // A type suffix asks for an integer: % for 16 bits, & for 32. A number that is not one of
  // that size is a type mismatch, not a value to round.
  if (n.suffix == '%') {
    if (!n.whole || (radix && n.radix_digits_above_int32) || n.exact < -32768 || n.exact > 32767)
      runtime_.Fail(runtime::kTypeMismatch, sites::kMapConvert);
  } else if (n.suffix == '&') {
    if (!n.whole || (radix && n.radix_digits_above_int32) || n.exact < -2147483648LL ||
        n.exact > 2147483647LL)
      runtime_.Fail(runtime::kTypeMismatch, sites::kMapConvert);
  }

  if (n.whole && n.exact >= -32768 && n.exact <= 32767) return static_cast<int16_t>(n.exact);
  // Anything else is rounded from its double value, halfway cases to the even neighbour.
  const double rounded = std::nearbyint(n.whole ? static_cast<double>(n.exact) : n.value);
  if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0)
    runtime_.Fail(runtime::kOverflow, sites::kMapConvert);
  return static_cast<int16_t>(rounded);
}

std::string RowsText(const TileCodes& codes, char separator) {
  std::string text;
  for (int r = 0; r < kMapRows; ++r) {
    for (int c = 0; c < kMapColumns; ++c) {
      text += std::to_string(codes[c + kMapColumns * r]);
      text += c + 1 < kMapColumns ? separator : '\n';
    }
  }
  return text;
}

TileCodes ReadTileMap(const pc::Memory& memory, uint16_t tile_map) {
  TileCodes codes;
  for (int i = 0; i < kMapItems; ++i)
    codes[i] = static_cast<int16_t>(memory.Read16(tile_map, static_cast<uint16_t>(i * 2)));
  return codes;
}

}  // namespace viewer

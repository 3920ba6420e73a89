// The quoting of input in messages, the same in every program.
#include "host/files/quote.h"

#include <algorithm>
#include <cstdint>

namespace host {

namespace {

// The length of the UTF-8 character of a printable code point (U+00A0 and up) at the start of
// `text`, or 0 where it begins no such character: a stray or cut byte, an overlong form, a
// surrogate, or a C1 control, which some terminals act on.
size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string quoted = "'";
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<uint8_t>(text[at]);
    const size_t length = byte < 0x80 ? 1 : PrintableUtf8Length(text.substr(at));
    if (at + std::max<size_t>(length, 1) > kMostQuoted) break;
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
      ++at;
    } else {
      quoted.append(text.substr(at, length));
      at += length;
    }
  }
  quoted += at < text.size() ? "'..." : "'";
  return quoted;
}

}  // namespace host

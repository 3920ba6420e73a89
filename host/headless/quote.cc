// The quoting of input in messages, the same in every program.
#include "host/headless/quote.h"

#include <algorithm>
#include <cstdint>

namespace host {

std::string Quote(std::string_view text) {
  size_t shown = std::min(text.size(), kMostQuoted);
  // Backs up while the first byte left out is a UTF-8 continuation byte, so the cut never splits a
  // character: with C3 A9 across the limit, both go.
  while (shown > 0 && shown < text.size() && (static_cast<uint8_t>(text[shown]) & 0xC0) == 0x80)
    --shown;
  std::string quoted = "'";
  for (const char c : text.substr(0, shown)) {
    const auto byte = static_cast<uint8_t>(c);
    // Control bytes become visible hex: 0x1B is written as \x1B.
    if (byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      quoted += c;
    }
  }
  quoted += shown < text.size() ? "'..." : "'";
  return quoted;
}

}  // namespace host

// A piece of input as a message shows it: short, on one line, harmless to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The most characters of input a message shows.
inline constexpr size_t kMostQuoted = 40;

// `text` in single quotes: at most kMostQuoted bytes of it (never half of a UTF-8 character),
// then "..." when it was cut, with control bytes, and bytes that are no printable UTF-8
// character, as \xHH. Whatever a file or script holds, the message stays one short line that
// does nothing to the terminal.
std::string Quote(std::string_view text);

}  // namespace host

// Numbers in the file tools' messages, written as people read them.
#pragma once

#include <string>

#include "viewer/map_reader.h"

namespace assets {

// A count with its thousands grouped: 1,234.
std::string Count(long long n);

// A count and what it counts: "1 item" with `one`, "2 items" with `many`, as Count writes them.
std::string Counted(long long n, const std::string& one, const std::string& many);

// "N grass, M water and K empty cells" of a map.
std::string CellCounts(const viewer::TileCodes& codes);

}  // namespace assets

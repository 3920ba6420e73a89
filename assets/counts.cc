// Counts grouped by thousands, with the singular for one.
#include "assets/counts.h"

#include <cstdint>

namespace assets {

std::string CellCounts(const viewer::TileCodes& codes) {
  int grass = 0, water = 0;
  for (int16_t code : codes) {
    // Each comparison adds 0 or 1; whatever is neither grass nor water counts as empty, even with
    // a code other than 0.
    grass += code == viewer::kGrassCode;
    water += code == viewer::kWaterCode;
  }
  return Count(grass) + " grass, " + Count(water) + " water and " +
         Counted(viewer::kMapItems - grass - water, "empty cell", "empty cells");
}

std::string Count(long long n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string grouped = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: for 1234, at i = 1 with three
    // left, giving 1,234.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string Counted(long long n, const std::string& one, const std::string& many) {
  return Count(n) + " " + (n == 1 ? one : many);
}

}  // namespace assets

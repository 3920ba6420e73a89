// CSV and the map file's text.
#include "assets/map_text.h"

#include <charconv>

#include "assets/files.h"
#include "host/headless/quote.h"

namespace assets {
namespace {

using viewer::kMapColumns;
using viewer::kMapRows;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

viewer::TileCodes ParseCsv(std::string_view text, const std::string& name) {
  viewer::TileCodes codes{};
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int row = 0;
  size_t line_start = 0;
  for (int line = 1; line_start < text.size(); ++line) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view content = text.substr(line_start, line_end - line_start);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    const size_t next = line_end + 1;
    auto where = [&](size_t column) {
      return name + ":" + std::to_string(line) + ":" + std::to_string(column + 1) + ": ";
    };
    if (content.find_first_not_of(" \t") == std::string_view::npos) {
      if (next >= text.size()) break;  // the last line may be empty
      throw Error(where(0) + "an empty line; each of the 50 lines holds a row of 50 codes");
    }
    if (row == kMapRows) throw Error(where(0) + "more than 50 rows; the map has 50");
    int column = 0;
    size_t field_start = 0;
    for (;;) {
      size_t field_end = content.find(',', field_start);
      if (field_end == std::string_view::npos) field_end = content.size();
      size_t a = field_start, b = field_end;
      while (a < b && IsBlank(content[a])) ++a;
      while (b > a && IsBlank(content[b - 1])) --b;
      if (b - a >= 2 && content[a] == '"' && content[b - 1] == '"') ++a, --b;
      const std::string_view field = content.substr(a, b - a);
      if (column == kMapColumns)
        throw Error(where(a) + "more than 50 codes in row " + std::to_string(row + 1));
      int value = 0;
      const char* first = field.data();
      const char* last = field.data() + field.size();
      if (!field.empty() && field[0] == '+') ++first;
      const auto [end, error] = std::from_chars(first, last, value);
      if (field.empty() || error != std::errc() || end != last || value < -32768 || value > 32767) {
        throw Error(where(a) + host::Quote(field) +
                    " is not a tile code (a whole number from -32768 to 32767)");
      }
      codes[column + kMapColumns * row] = static_cast<int16_t>(value);
      ++column;
      if (field_end == content.size()) break;
      field_start = field_end + 1;
    }
    if (column < kMapColumns) {
      throw Error(where(content.size()) + "row " + std::to_string(row + 1) + " has " +
                  std::to_string(column) + " codes; a row holds 50");
    }
    ++row;
    line_start = next;
  }
  if (row < kMapRows)
    throw Error(name + ": " + std::to_string(row) + " rows; the map has 50 rows of 50 codes");
  return codes;
}

std::string CsvText(const viewer::TileCodes& codes) {
  std::string text;
  for (int r = 0; r < kMapRows; ++r) {
    for (int c = 0; c < kMapColumns; ++c) {
      text += std::to_string(codes[c + kMapColumns * r]);
      text += c + 1 < kMapColumns ? "," : "\n";
    }
  }
  return text;
}

std::string MapFileText(const viewer::TileCodes& codes) {
  std::string text;
  // The loader fills the map column by column: the file's line n is the screen's column n.
  for (int c = 0; c < kMapColumns; ++c) {
    for (int r = 0; r < kMapRows; ++r) {
      text += std::to_string(codes[c + kMapColumns * r]);
      text += r + 1 < kMapRows ? "," : "\r\n";
    }
  }
  return text;
}

}  // namespace assets

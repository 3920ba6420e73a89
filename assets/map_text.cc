// CSV and the map file's text.
#include "assets/map_text.h"

#include <charconv>
#include <vector>

#include "assets/counts.h"
#include "assets/files.h"
#include "host/files/quote.h"

namespace assets {
namespace {

using viewer::kMapColumns;
using viewer::kMapItems;
using viewer::kMapRows;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "42-44, 46 and 49": the numbers, each run of consecutive ones as a range.
std::string Runs(const std::vector<int>& numbers) {
  // Expects the numbers in ascending order without duplicates, as HiddenTiles builds them. For 42,
  // 43, 44, 46 the first round moves j from 0 to 2 and yields "42-44", and the next starts at 46.
  std::vector<std::string> runs;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    runs.push_back(std::to_string(numbers[i]) +
                   (j > i ? "-" + std::to_string(numbers[j]) : std::string()));
    i = j + 1;
  }
  std::string text;
  for (size_t k = 0; k < runs.size(); ++k)
    text += (k == 0 ? "" : k + 1 == runs.size() ? " and " : ", ") + runs[k];
  return text;
}

// The field of a CSV line from `start` to `end`, without the blanks and double quotes around it.
std::string_view Field(std::string_view content, size_t start, size_t end, size_t& at) {
  size_t a = start, b = end;
  while (a < b && IsBlank(content[a])) ++a;
  while (b > a && IsBlank(content[b - 1])) --b;
  // Only one pair of quotes is removed, and blanks inside it stay. The length test keeps a field
  // that is a single quote character from being taken as both ends of a pair.
  if (b - a >= 2 && content[a] == '"' && content[b - 1] == '"') ++a, --b;
  // Gives the caller the value's place in the line for its error messages: for a line that starts
  // with a blank and then "12" in quotes, that is 2.
  at = a;
  return content.substr(a, b - a);
}

}  // namespace

// Accepts exactly 50 rows of 50 whole numbers from `low` to `high` and throws an Error at the
// first thing that differs, mostly with line and column counted from 1. The result is stored row
// by row.
std::vector<long long> CsvValues(std::string_view text, const std::string& name, long long low,
                                 long long high, const std::string& what) {
  std::vector<long long> values(kMapItems);
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first field and make
  // it no number.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int row = 0;
  size_t line_start = 0;
  for (int line = 1; line_start < text.size(); ++line) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view content = text.substr(line_start, line_end - line_start);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    // For a last line without a line feed this is one past the end of the text, which ends the
    // loop.
    const size_t next = line_end + 1;
    auto where = [&](size_t column) {
      return name + ":" + std::to_string(line) + ":" + std::to_string(column + 1) + ": ";
    };
    if (content.find_first_not_of(" \t") == std::string_view::npos) {
      if (next >= text.size()) break;  // the last line may be empty
      throw Error(where(0) + "an empty line; each of the 50 lines holds a row of 50 codes");
    }
    // Comes after the test for an empty line, so one blank line after the 50th row is still
    // accepted.
    if (row == kMapRows) throw Error(where(0) + "more than 50 rows; the map has 50");
    int column = 0;
    size_t field_start = 0;
    for (;;) {
      size_t field_end = content.find(',', field_start);
      if (field_end == std::string_view::npos) field_end = content.size();
      size_t a = 0;
      const std::string_view field = Field(content, field_start, field_end, a);
      // A comma at the end of a full row starts a 51st, empty field and is refused here.
      if (column == kMapColumns)
        throw Error(where(a) + "more than 50 codes in row " + std::to_string(row + 1));
      long long value = 0;
      const char* first = field.data();
      const char* last = field.data() + field.size();
      // std::from_chars takes a minus sign but not a plus sign, so the plus is stepped over.
      if (!field.empty() && field[0] == '+') ++first;
      const auto [end, error] = std::from_chars(first, last, value);
      // Comparing `end` with `last` refuses text after the digits, such as 12x or 1.5; `error`
      // covers numbers too big for long long.
      if (field.empty() || error != std::errc() || end != last || value < low || value > high)
        throw Error(where(a) + host::Quote(field) + " is not " + what);
      values[column + kMapColumns * row] = value;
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
  return values;
}

viewer::TileCodes ParseCsv(std::string_view text, const std::string& name) {
  const std::vector<long long> values =
      CsvValues(text, name, -32768, 32767, "a tile code (a whole number from -32768 to 32767)");
  viewer::TileCodes codes{};
  // The bounds given to CsvValues are those of int16_t, so the cast loses nothing.
  for (int i = 0; i < kMapItems; ++i) codes[i] = static_cast<int16_t>(values[i]);
  return codes;
}

// Splits lines and fields as CsvValues does but validates nothing, so it also works on text that
// CsvValues would refuse. The field must be exactly -1 once blanks and quotes are off: -10 and -01
// do not match.
bool HoldsMinusOne(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (size_t line_start = 0; line_start < text.size();) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view content = text.substr(line_start, line_end - line_start);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    // `<=` also visits the empty field after a final comma; the loop still ends, because `start`
    // then becomes size + 1.
    for (size_t start = 0; start <= content.size();) {
      size_t end = content.find(',', start);
      if (end == std::string_view::npos) end = content.size();
      size_t at = 0;
      if (Field(content, start, end, at) == "-1") return true;
      start = end + 1;
    }
    line_start = line_end + 1;
  }
  return false;
}

std::string CsvText(const viewer::TileCodes& codes) { return viewer::RowsText(codes, ','); }

std::string MapFileText(const viewer::TileCodes& codes) {
  std::string text;
  // The loader fills the map column by column: the file's line n is the screen's column n.
  for (int c = 0; c < kMapColumns; ++c) {
    for (int r = 0; r < kMapRows; ++r) {
      text += std::to_string(codes[c + kMapColumns * r]);
      // The line must end in CR LF: a line feed alone does not end an item for the loader, and the
      // last value would join the first of the next line.
      text += r + 1 < kMapRows ? "," : "\r\n";
    }
  }
  return text;
}

// Returns an empty string when no hidden row holds grass or water, which callers can test for.
// Other codes are not counted.
std::string HiddenTiles(const viewer::TileCodes& codes, bool as_csv_lines) {
  std::vector<int> rows, lines;
  int tiles = 0;
  for (int r = kFirstHiddenRow; r < kMapRows; ++r) {
    int here = 0;
    for (int c = 0; c < kMapColumns; ++c) {
      const int16_t code = codes[c + kMapColumns * r];
      if (code == viewer::kGrassCode || code == viewer::kWaterCode) ++here;
    }
    if (here > 0) {
      rows.push_back(r);
      lines.push_back(r + 1);
    }
    tiles += here;
  }
  if (rows.empty()) return "";
  const bool many = rows.size() > 1;
  const std::string row_list = (many ? "rows " : "row ") + Runs(rows);
  const std::string where =
      as_csv_lines ? (many ? "lines " : "line ") + Runs(lines) + " (map " + row_list + ")"
                   : row_list;
  return where + (many ? " hold " : " holds ") + Counted(tiles, "tile", "tiles") +
         ", which the viewer never shows: its view ends at row " +
         std::to_string(kFirstHiddenRow - 1);
}

}  // namespace assets

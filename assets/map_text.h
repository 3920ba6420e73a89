// The map as people edit it, 50 rows of 50 codes as they appear on screen (CSV), and the map
// file the viewer reads: column by column, one column a line, with CR LF line ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assets/files.h"
#include "viewer/program.h"

namespace assets {

// The 2,500 values, row by row, of a CSV of 50 rows of 50 whole numbers from `low` to `high`,
// separated by commas with blanks around them allowed; lines end in LF or CR LF; a final empty
// line, a UTF-8 byte-order mark and double quotes around a value are allowed. `what` is what a
// value is in a message ("a tile code ..."). Throws Error naming `name`, the line and the column.
std::vector<long long> CsvValues(std::string_view text, const std::string& name, long long low,
                                 long long high, const std::string& what);

// Row r of the CSV is screen row r, its value c column c. Values are whole numbers from -32768
// to 32767, separated by commas with blanks around them allowed; lines end in LF or CR LF; a
// final empty line, a UTF-8 byte-order mark and double quotes around a value are allowed.
// Throws Error naming `name`, the line and the column.
viewer::TileCodes ParseCsv(std::string_view text, const std::string& name);

// Whether a value of the CSV is -1, which is how the Tiled editor's CSV export writes an empty
// cell.
bool HoldsMinusOne(std::string_view text);

// 50 lines of 50 comma-separated codes, line r holding screen row r, with LF line ends.
std::string CsvText(const viewer::TileCodes& codes);

// The map file that the loader reads as exactly these codes: line n holds map column n from
// the top row down, comma-separated, every line ended by CR LF.
std::string MapFileText(const viewer::TileCodes& codes);

// The first map row the viewer never shows: TileY stops at the tile limit, and the 14 rows drawn
// from there end at row 41.
inline constexpr int kFirstHiddenRow = viewer::kTileLimit + viewer::kDrawnRows;

// Where the map holds tiles (grass or water) in the rows the viewer never shows: "rows 42-49
// hold 400 tiles, which the viewer never shows: its view ends at row 41", or "" when there are
// none. With `as_csv_lines` the rows are named as the CSV's lines, counted from 1.
std::string HiddenTiles(const viewer::TileCodes& codes, bool as_csv_lines = false);

}  // namespace assets

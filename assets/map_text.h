// The map as people edit it, 50 rows of 50 codes as they appear on screen (CSV), and the map
// file the viewer reads: column by column, one column a line, with CR LF line ends.
#pragma once

#include <string>
#include <string_view>

#include "assets/files.h"
#include "viewer/program.h"

namespace assets {

// Row r of the CSV is screen row r, its value c column c. Values are whole numbers from -32768
// to 32767, separated by commas with blanks around them allowed; lines end in LF or CR LF; a
// final empty line, a UTF-8 byte-order mark and double quotes around a value are allowed.
// Throws Error naming `name`, the line and the column.
viewer::TileCodes ParseCsv(std::string_view text, const std::string& name);

// 50 lines of 50 comma-separated codes, line r holding screen row r, with LF line ends.
std::string CsvText(const viewer::TileCodes& codes);

// The map file that the loader reads as exactly these codes: line n holds map column n from
// the top row down, comma-separated, every line ended by CR LF.
std::string MapFileText(const viewer::TileCodes& codes);

}  // namespace assets

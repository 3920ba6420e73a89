// After the program's error report, one plain line for the user in the host's terms: which file
// the report is about, where it was looked for and what the host said, so that "File not found
// in module TILEDEMO at address 0C7E:0147" becomes something a user can act on.
#pragma once

#include <string>
#include <string_view>

namespace pc {
class Dos;
}

namespace apps {

// The line, without its line end, or empty when no file was involved in the failure.
// `program` starts it ("tiledemo: ..."); `where_files_come_from` is said after a missing file,
// for example "tiledemo reads map1.map, grass.nen and water.nen from its folder".
// `current_folder` is the host's folder that the program's current folder is, as the user
// named it, or empty for the process's own current folder.
std::string ExplainReport(const pc::Dos& dos, std::string_view program,
                          std::string_view where_files_come_from,
                          const std::string& current_folder = "");

}  // namespace apps

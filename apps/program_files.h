// The program's three files as the apps hand them to the hosts and name them in help texts and
// messages. The names are the viewer's; the hosts have them only from here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "viewer/file_names.h"

namespace apps {

// The three names, in the order the program reads them.
inline constexpr std::span<const std::string_view> kProgramFiles = viewer::kFileNames;

// "map1.map, grass.nen and water.nen".
std::string ProgramFilesText();

// `text` with each "{map}", "{grass}" and "{water}" replaced by that file's name and each
// "{files}" by ProgramFilesText(), so help texts and messages name the files from one place.
std::string WithFileNames(std::string_view text);

}  // namespace apps

// For a report about what a file holds, the lines tiledemo-assets check gives about that file:
// the item, its column and row and the byte it starts at where the map stopped the program, and
// the warnings that say why, so that the page explains a report as the check does.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pc/emulator/dos/file_system.h"

namespace pc {
class Dos;
}

namespace apps {

// The check's lines about the file the program last opened, when that file's contents stopped
// it, one a line, with the name as the user's file has it: its failure first, starting
// "PROGRAM: NAME in FOLDER: ", then its warnings ("NAME: warning: ..."). Empty when a file call
// failed instead (ExplainReport says what then), when no file was opened, or when the check finds
// nothing in the file that stops the program.
std::string ExplainContents(const pc::Dos& dos, std::string_view program,
                            const std::shared_ptr<pc::FileSystem>& files);

}  // namespace apps

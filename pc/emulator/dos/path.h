// The path a program hands to DOS's open function, taken apart: an optional drive, then names
// separated by backslashes (or slashes), "." and ".." as usual, ".." stopping at the root. A
// pure function of the text, so the file systems only ever see folder names and a file name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pc/emulator/dos/file_system.h"

namespace pc {

// The one drive there is: C:, drive number 2.
inline constexpr char kDriveLetter = 'C';
// DOS works on a path in a buffer of 128 bytes, its NUL included; a longer one is not found.
inline constexpr size_t kMostPathCharacters = 127;

struct DosPath {
  // kOk, or why the path names no file: kPathNotFound (too long, another drive) or
  // kAccessDenied (it names the root, not a file).
  FileStatus status = FileStatus::kOk;
  std::vector<std::string> directories;  // from the root of the drive, as written
  std::string name;                      // the file's name as written
};

DosPath ParsePath(std::string_view path);

}  // namespace pc

// Taking a DOS path apart.
#include "pc/emulator/dos/path.h"

#include <cctype>

namespace pc {

// Splits the text in one pass, using the directory list as a stack that ".." pops. The last name
// left on it becomes the file name. For example, "C:\A\..\B\F.TXT" leaves B as the directory and
// F.TXT as the name.
DosPath ParsePath(std::string_view path) {
  DosPath result;
  if (path.size() > kMostPathCharacters) {
    result.status = FileStatus::kPathNotFound;
    return result;
  }
  if (path.size() >= 2 && path[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(path[0])) != kDriveLetter) {
      result.status = FileStatus::kPathNotFound;
      return result;
    }
    path.remove_prefix(2);
  }
  std::vector<std::string>& parts = result.directories;
  std::string part;
  // Runs one step past the end so the last name is closed like the others; empty names from
  // doubled separators are dropped.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(path[i]);
    }
  }
  if (parts.empty()) {
    result.status = FileStatus::kAccessDenied;
    return result;
  }
  result.name = std::move(parts.back());
  parts.pop_back();
  return result;
}

}  // namespace pc

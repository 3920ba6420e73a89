// The emulated DOS keeps the first file call that failed and the last file opened; the line is
// made from them.
#include "apps/explain.h"

#include "pc/emulator/dos/dos.h"

namespace apps {
namespace {

using pc::FileStatus;

// What went wrong with a file that was there, in words; the host's own where it gave them.
std::string Reason(const pc::FileResult& result) {
  switch (result.status) {
    case FileStatus::kTooManyOpenFiles:
      return "too many files are open";
    case FileStatus::kSharingViolation:
    case FileStatus::kLockViolation:
      return "another program holds a lock on it";
    case FileStatus::kAccessDenied:
      return result.host_error.empty() ? "the host refuses to open it" : result.host_error;
    case FileStatus::kCritical:
      return result.host_error.empty() ? "the disk failed to read it" : result.host_error;
    default:
      return result.host_error.empty() ? "refused" : result.host_error;
  }
}

// The folder of a file record as the user knows it: the one named, or the current folder.
std::string FolderOf(const pc::Dos::FileRecord& r, const std::string& current_folder) {
  if (!r.folder.empty()) return r.folder;
  return current_folder.empty() ? "the current folder" : current_folder;
}

}  // namespace

std::string ExplainReport(const pc::Dos& dos, std::string_view program,
                          std::string_view where_files_come_from,
                          const std::string& current_folder) {
  const std::string start = std::string(program) + ": ";
  if (const auto& failure = dos.first_file_failure()) {
    const std::string folder = FolderOf(*failure, current_folder);
    const std::string hint = " (" + std::string(where_files_come_from) + ")";
    switch (failure->result.status) {
      case FileStatus::kFileNotFound:
        return start + failure->name + ": no such file in " + folder + hint;
      case FileStatus::kPathNotFound: {
        const bool current = failure->folder.empty() && current_folder.empty();
        return start + failure->name + ": " + (current ? folder : "the folder " + folder) +
               " is not there" + hint;
      }
      default:
        return start + failure->name + " in " + folder + ": " + Reason(failure->result);
    }
  }
  if (const auto& opened = dos.last_file_opened()) {
    return start + opened->name + " in " + FolderOf(*opened, current_folder) +
           ": its contents stopped the program; the report above says how";
  }
  return {};
}

}  // namespace apps

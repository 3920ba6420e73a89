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

std::string FolderOf(const pc::Dos::FileRecord& r) {
  return r.folder.empty() ? "the current folder" : r.folder;
}

}  // namespace

std::string ExplainReport(const pc::Dos& dos, std::string_view program,
                          std::string_view where_files_come_from) {
  const std::string start = std::string(program) + ": ";
  if (const auto& failure = dos.first_file_failure()) {
    const std::string folder = FolderOf(*failure);
    const std::string hint = " (" + std::string(where_files_come_from) + ")";
    switch (failure->result.status) {
      case FileStatus::kFileNotFound:
        return start + failure->name + ": no such file in " + folder + hint;
      case FileStatus::kPathNotFound:
        return start + failure->name + ": the folder " + folder + " is not there" + hint;
      default:
        return start + failure->name + " in " + folder + ": " + Reason(failure->result);
    }
  }
  if (const auto& opened = dos.last_file_opened()) {
    return start + opened->name + " in " + FolderOf(*opened) +
           ": its contents stopped the program; the report above says how";
  }
  return {};
}

}  // namespace apps

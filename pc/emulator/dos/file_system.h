// The seam between the DOS file services and the host's files. DOS hands over a path already
// split into directory names and a file name; the file system answers in DOS's own terms, so a
// test can put any failure of an open, a read or a close in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "pc/services.h"

namespace pc {

// How a file operation ended. The critical kinds are disk or device failures, which DOS hands to
// the critical-error handler (INT 24h) with the error code below.
enum class FileStatus {
  kOk,
  kFileNotFound,      // DOS error 2
  kPathNotFound,      // DOS error 3
  kTooManyOpenFiles,  // DOS error 4
  kAccessDenied,      // DOS error 5, e.g. the name is that of a directory
  kInvalidHandle,     // DOS error 6
  kSharingViolation,  // DOS error 5, extended error 20h
  kLockViolation,     // DOS error 5, extended error 21h
  kCritical,          // a critical error; see FileResult::critical_code
  // A signal interrupted the host's call before it did anything: DOS looks for a stop request
  // and asks again.
  kInterrupted,
};

struct FileResult {
  FileStatus status = FileStatus::kOk;
  uint8_t critical_code = kCriticalGeneralFailure;
  bool character_device = false;  // the critical error happened on a character device
  int handle = -1;                // open: the file system's handle
  uint32_t count = 0;             // read: bytes read
  std::string host_error;         // a refusal in the host's own words, where it has them
  std::string host_name;          // open: the host's name of the file the DOS name matched

  bool ok() const { return status == FileStatus::kOk; }
  static FileResult Fail(FileStatus s) {
    FileResult r;
    r.status = s;
    return r;
  }
  static FileResult Critical(uint8_t code, bool device = false) {
    FileResult r;
    r.status = FileStatus::kCritical;
    r.critical_code = code;
    r.character_device = device;
    return r;
  }
};

// DOS share modes of INT 21h function 3Dh (bits 4-6 of AL).
enum class ShareMode : uint8_t {
  kCompatibility = 0,
  kDenyAll = 1,
  kDenyWrite = 2,
  kDenyRead = 3,
  kDenyNone = 4
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading. `directories` are relative to the current directory of
  // the current drive and used as they are; `name` is matched without regard to case.
  virtual FileResult OpenRead(const std::vector<std::string>& directories, const std::string& name,
                              ShareMode share) = 0;
  // Reads up to `into.size()` bytes; like the host's own read, it may give fewer than asked for
  // before the end of the file, and 0 only at the end.
  virtual FileResult Read(int handle, std::span<uint8_t> into) = 0;
  virtual FileResult Close(int handle) = 0;
  // Where the folder of `directories` lies on the host, in the host's terms, for messages that
  // tell the user where a file was looked for; empty where there is no such place.
  virtual std::string HostFolder(const std::vector<std::string>& directories) const {
    (void)directories;
    return {};
  }
};

// A DOS name as names are compared, without regard to case: in lower case.
std::string LowerCase(std::string_view name);

// The host's files, from the process's current directory.
std::shared_ptr<FileSystem> MakeHostFileSystem();
// The host's files, from `root` (the current directory when empty): the program finds its files
// there without the process changing its current directory.
std::shared_ptr<FileSystem> MakeHostFileSystem(const std::string& root);
// Whether `folder` is one the host's files can be rooted at: a folder that can be entered. The
// host's reason when not.
std::error_code CheckHostFolder(const std::string& folder);
// The host's files at the given paths, each found under its DOS name (without regard to case)
// in the current folder and nothing else, opened and read as the host's files above are.
std::shared_ptr<FileSystem> MakeHostFileSystem(
    const std::vector<std::pair<std::string, std::string>>& dos_name_to_path);

// The name in the host folder `dir` that DOS finds for `name`, or nothing.
std::optional<std::string> MatchHostName(const std::string& dir, const std::string& name);

}  // namespace pc

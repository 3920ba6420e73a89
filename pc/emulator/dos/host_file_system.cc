// DOS file services on the host's file system: a folder given to it, or else the process's
// current directory, is the root of drive C:, file names are matched without regard to case,
// and host errors become DOS errors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "pc/emulator/dos/file_system.h"

namespace pc {
namespace {

// A folder that still has a name. The current folder deleted while the program runs can still
// be opened and listed, but has no links left and lists nothing: DOS would not find its path.
// errno says why when it is not (EACCES: it cannot be entered).
bool IsLiveDirectory(const std::string& path) {
  struct stat st = {};
  if (::stat(path.c_str(), &st) != 0) return false;
  errno = 0;
  return S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

// The name in `dir` that matches `name` without regard to case, in `match`. Where several do,
// the one spelled in lower case (as the program writes its file names) wins, then the one
// spelled exactly as asked, then the first in byte order. A folder that went away meanwhile is a
// path not found.
// A folder that can be entered but not listed (no read permission) cannot be searched in every
// case; the name as asked, or in lower case, is still found there.
FileStatus MatchUnlisted(const std::string& dir, const std::string& name, std::string& match) {
  for (const std::string& candidate : {LowerCase(name), name}) {
    struct stat st = {};
    if (::lstat((dir + "/" + candidate).c_str(), &st) == 0) {
      match = candidate;
      return FileStatus::kOk;
    }
  }
  return FileStatus::kAccessDenied;
}

FileStatus MatchName(const std::string& dir, const std::string& name, std::string& match) {
  DIR* d = ::opendir(dir.c_str());
  if (!d && errno == EACCES) return MatchUnlisted(dir, name, match);
  if (!d) return errno == ENOENT ? FileStatus::kPathNotFound : FileStatus::kFileNotFound;
  const std::string lower = LowerCase(name);
  std::vector<std::string> matches;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;
    if (LowerCase(e->d_name) == lower) matches.emplace_back(e->d_name);
  }
  const bool gone = errno == ENOENT;
  ::closedir(d);
  if (gone) return FileStatus::kPathNotFound;
  if (matches.empty()) return FileStatus::kFileNotFound;
  match = *std::min_element(matches.begin(), matches.end());
  for (const std::string& preferred : {lower, name}) {
    if (std::find(matches.begin(), matches.end(), preferred) != matches.end()) {
      match = preferred;
      break;
    }
  }
  return FileStatus::kOk;
}

// A refused open in DOS's terms. Only a failure of the disk itself is a critical error; any
// other refusal the host can give (a loop of links, a name too long) is a file not found.
FileResult OpenRefusalStatus(int err) {
  switch (err) {
    case ENOTDIR:
      return FileResult::Fail(FileStatus::kPathNotFound);
    case EMFILE:
    case ENFILE:
      return FileResult::Fail(FileStatus::kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return FileResult::Fail(FileStatus::kAccessDenied);
    case EIO:
      return FileResult::Critical(kCriticalGeneralFailure);
    default:
      return FileResult::Fail(FileStatus::kFileNotFound);
  }
}

// The same, with the host's own words for it.
FileResult OpenRefusal(int err) {
  FileResult r = OpenRefusalStatus(err);
  r.host_error = std::strerror(err);
  return r;
}

class HostFileSystem : public FileSystem {
 public:
  // Rooted at `root`; "." follows the process's current directory.
  explicit HostFileSystem(std::string root) : root_(std::move(root)) {}
  explicit HostFileSystem(const std::vector<std::pair<std::string, std::string>>& named) {
    named_paths_.emplace();
    for (const auto& [name, path] : named) (*named_paths_)[LowerCase(name)] = path;
  }

  FileResult OpenRead(const std::vector<std::string>& directories, const std::string& name,
                      ShareMode share) override {
    (void)share;  // every share mode that reads is refused alike by a write lock, below
    if (named_paths_) return OpenNamed(directories, name);
    std::string dir = root_;
    for (const std::string& part : directories) dir += "/" + part;
    if (!IsLiveDirectory(dir)) {
      if (errno != EACCES) return FileResult::Fail(FileStatus::kPathNotFound);
      return Refused(std::string("the folder cannot be entered: ") + std::strerror(EACCES));
    }
    std::string match;
    if (const FileStatus s = MatchName(dir, name, match); s != FileStatus::kOk) {
      if (s != FileStatus::kAccessDenied) return FileResult::Fail(s);
      return Refused(std::string("the folder cannot be listed, and the name is not there in ") +
                     "lower case or as asked: " + std::strerror(EACCES));
    }
    FileResult r = OpenMatched(dir + "/" + match);
    r.host_name = match;
    return r;
  }

  FileResult Read(int handle, std::span<uint8_t> into) override {
    const ssize_t n = ::read(handle, into.data(), into.size());
    if (n >= 0) {
      FileResult r;
      r.count = static_cast<uint32_t>(n);
      return r;
    }
    if (errno == EINTR) return FileResult::Fail(FileStatus::kInterrupted);
    if (errno == EBADF) return FileResult::Fail(FileStatus::kInvalidHandle);
    if (errno == EISDIR) return FileResult::Fail(FileStatus::kAccessDenied);
    return FileResult::Critical(kCriticalReadFault);
  }

  std::string HostFolder(const std::vector<std::string>& directories) const override {
    // The current directory as the host names it (links resolved), also for a given root.
    std::error_code error;
    std::filesystem::path folder = root_ == "." ? std::filesystem::current_path(error)
                                                : std::filesystem::canonical(root_, error);
    if (error) return {};
    for (const std::string& part : directories) folder /= part;
    return folder.string();
  }

  FileResult Close(int handle) override {
    if (::close(handle) != 0 && errno == EBADF) return FileResult::Fail(FileStatus::kInvalidHandle);
    return {};
  }

 private:
  // Only the given names, each at its own path; no folders.
  FileResult OpenNamed(const std::vector<std::string>& directories, const std::string& name) {
    if (!directories.empty()) return FileResult::Fail(FileStatus::kPathNotFound);
    const auto it = named_paths_->find(LowerCase(name));
    if (it == named_paths_->end()) return FileResult::Fail(FileStatus::kFileNotFound);
    return OpenMatched(it->second);
  }

  static FileResult Refused(std::string why) {
    FileResult r = FileResult::Fail(FileStatus::kAccessDenied);
    r.host_error = std::move(why);
    return r;
  }

  static FileResult OpenMatched(const std::string& path) {
    // Only regular files are files here; anything else is refused as a folder is. The type is
    // known before the open, so no device's driver sees an open and no FIFO waits for a writer.
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) return OpenRefusal(errno);
    if (S_ISDIR(st.st_mode)) return Refused("a folder, not a file");
    if (!S_ISREG(st.st_mode)) return Refused("not a regular file (a device or a pipe)");
    // Something else may take the name between the two calls: the open does not block, and the
    // handle's type is checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      return errno == EINTR ? FileResult::Fail(FileStatus::kInterrupted) : OpenRefusal(errno);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return Refused("not a regular file (a device or a pipe)");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Another process holding a write lock on the file refuses every share mode that lets this
    // one read, as DOS's file sharing does.
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_WRLCK) {
      ::close(fd);
      return FileResult::Fail(FileStatus::kSharingViolation);
    }
    FileResult r;
    r.handle = fd;
    return r;
  }

  std::string root_ = ".";
  // DOS names (lower case) to host paths, for a file system of given files only.
  std::optional<std::map<std::string, std::string>> named_paths_;
};

}  // namespace

std::string LowerCase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::shared_ptr<FileSystem> MakeHostFileSystem() { return std::make_shared<HostFileSystem>("."); }

std::shared_ptr<FileSystem> MakeHostFileSystem(const std::string& root) {
  return std::make_shared<HostFileSystem>(root.empty() ? "." : root);
}

std::error_code CheckHostFolder(const std::string& folder) {
  struct stat st = {};
  if (::stat(folder.c_str(), &st) != 0) return {errno, std::generic_category()};
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if (::access(folder.c_str(), X_OK) != 0) return {errno, std::generic_category()};
  return {};
}

std::shared_ptr<FileSystem> MakeHostFileSystem(
    const std::vector<std::pair<std::string, std::string>>& dos_name_to_path) {
  return std::make_shared<HostFileSystem>(dos_name_to_path);
}

std::optional<std::string> MatchHostName(const std::string& dir, const std::string& name) {
  std::string match;
  if (MatchName(dir, name, match) != FileStatus::kOk) return std::nullopt;
  return match;
}

}  // namespace pc

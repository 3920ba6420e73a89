// Output files put in place whole, devices and FIFOs written as they are, and the program's own
// files kept from being written over.
#include "host/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "pc/emulator/dos/file_system.h"

namespace host {
namespace {

// The folder part of `path` with its slash ("" for the current folder), and the name after it.
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool IsStream(const struct stat& s) { return S_ISCHR(s.st_mode) || S_ISFIFO(s.st_mode); }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `target` is what the process's standard output is.
bool IsStandardOutput(const struct stat& target) {
  struct stat out = {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && SameFile(out, target);
}

// ".tiledemo-" and six random letters or digits, in `folder`.
std::string TemporaryName(const std::string& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string name = folder + ".tiledemo-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

int CloseKeepingError(int fd) {
  // Linux closes the descriptor even when close reports an error, so it is never retried.
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Fail(int code, std::string& error) {
  error = path_ + ": " + std::strerror(code);
  Abandon();
  return false;
}

bool OutputFile::Open(const std::string& path, std::string& error, Temporary temporary) {
  Abandon();
  path_ = path == "-" ? "standard output" : path;
  const auto [folder, name] = Split(path);
  folder_ = folder;
  struct stat at = {};
  struct stat target = {};
  bool stream = false;
  if (path == "-") {
    // Standard output itself.
  } else if (name.empty()) {
    return Fail(EISDIR, error);
  } else if (::lstat(path.c_str(), &at) != 0) {
    if (errno != ENOENT) return Fail(errno, error);
    return OpenBeside(error, temporary);
  } else if (S_ISDIR(at.st_mode)) {
    return Fail(EISDIR, error);
  } else if (S_ISREG(at.st_mode)) {
    return OpenBeside(error, temporary);
  } else if (S_ISLNK(at.st_mode)) {
    // A link is replaced, never followed, unless what it leads to cannot be replaced by a file
    // anyway: standard output (/dev/stdout), a device or a FIFO.
    const bool resolves = ::stat(path.c_str(), &target) == 0;
    if (!resolves || !(IsStandardOutput(target) || IsStream(target)))
      return OpenBeside(error, temporary);
    stream = IsStream(target) && !IsStandardOutput(target);
  } else if (IsStream(at)) {
    stream = true;
    target = at;
  } else {
    error = path_ + ": neither a file, a character device nor a FIFO";
    return false;
  }

  if (!stream) {
    // Standard output itself: what the program printed before comes first.
    std::fflush(stdout);
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return Fail(errno, error);
    kind_ = Kind::kDirect;
    return true;
  }
  // Neither created nor truncated, so a regular file that took the name meanwhile is left
  // alone; without O_NONBLOCK, opening a FIFO nobody reads would wait for a reader for ever.
  fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    if (errno == ENXIO && S_ISFIFO(target.st_mode)) {
      error = path_ + ": a FIFO that no process reads";
      return false;
    }
    return Fail(errno, error);
  }
  kind_ = Kind::kDirect;
  struct stat opened = {};
  if (::fstat(fd_, &opened) != 0) return Fail(errno, error);
  if (!IsStream(opened)) {
    Abandon();
    return OpenBeside(error, temporary);
  }
  // From here on a full pipe waits for its reader, as any writer to a pipe does.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(errno, error);
  return true;
}

bool OutputFile::OpenBeside(std::string& error, Temporary temporary) {
  // In the target's folder, so the rename neither crosses file systems nor can fail for it.
  const std::string folder = folder_.empty() ? "." : folder_;
  // The unnamed file is given its name through /proc/self/fd, so it needs that.
  if (temporary == Temporary::kUnnamedWherePossible && ::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      kind_ = Kind::kUnnamed;
      return true;
    }
    // File systems without unnamed files say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno, error);
  }
  temporary_ = folder_ + ".tiledemo-XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(errno, error);
  kind_ = Kind::kNamed;
  // mkostemp makes the file for its owner alone; an output file gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_, 0666 & ~mask) != 0) return Fail(errno, error);
  return true;
}

bool OutputFile::Write(std::string_view bytes, std::string& error) {
  if (kind_ == Kind::kClosed) return Fail(EBADF, error);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return Fail(n == 0 ? EIO : errno, error);
    }
  }
  return true;
}

bool OutputFile::LinkUnnamed(std::string& error) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // A name of its own first: linkat cannot replace what is at the name, rename can.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName(folder_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      kind_ = Kind::kNamed;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return Fail(errno, error);
}

bool OutputFile::Finish(std::string& error) {
  if (kind_ == Kind::kClosed) return Fail(EBADF, error);
  if (kind_ == Kind::kUnnamed && !LinkUnnamed(error)) return false;
  const int fd = std::exchange(fd_, -1);
  if (const int code = CloseKeepingError(fd); code != 0) return Fail(code, error);
  if (kind_ == Kind::kNamed && ::rename(temporary_.c_str(), path_.c_str()) != 0)
    return Fail(errno, error);
  kind_ = Kind::kClosed;
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  // An unnamed file goes with its descriptor; a named one has to be removed.
  if (kind_ == Kind::kNamed) ::unlink(temporary_.c_str());
  kind_ = Kind::kClosed;
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error) {
  OutputFile file;
  return file.Open(path, error) && file.Write(bytes, error) && file.Finish(error);
}

bool IsProgramInput(const std::string& path, std::span<const std::string_view> inputs,
                    const std::string& folder) {
  // The program matches the names it opens without regard to case, as DOS does.
  auto [path_folder, name] = Split(path);
  name = pc::LowerCase(name);
  if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) return false;
  // However the folders are spelled ("./", "../here/", a link to one), they are the same when
  // they are the same directory.
  return IsSameFile(path_folder.empty() ? "." : path_folder, folder.empty() ? "." : folder);
}

bool IsStandardOutput(const std::string& path) {
  struct stat target = {};
  return path == "-" || (::stat(path.c_str(), &target) == 0 && IsStandardOutput(target));
}

bool IsStream(const std::string& path) {
  struct stat target = {};
  return path == "-" ||
         (::stat(path.c_str(), &target) == 0 && (IsStream(target) || IsStandardOutput(target)));
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa = {};
  struct stat sb = {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && SameFile(sa, sb);
}

}  // namespace host

// Output files put in place whole, and the program's own files kept from being written over.
#include "host/headless/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pc/emulator/file_system.h"

namespace host {
namespace {

// The folder part of `path` with its slash ("" for the current folder), and the name after it.
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

int OpenBeside(const std::string& path, std::string& temporary, std::string& error) {
  const auto [folder, name] = Split(path);
  int err = name.empty() ? EISDIR : 0;
  // In the target's folder, so the rename neither crosses file systems nor can fail for it.
  temporary = folder + ".tiledemo-XXXXXX";
  const int fd = err == 0 ? ::mkostemp(temporary.data(), O_CLOEXEC) : -1;
  if (fd < 0 && err == 0) err = errno;
  // mkostemp makes the file for its owner alone; an output file gets the usual permissions.
  if (fd >= 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) == 0) return fd;
    err = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
  }
  error = path + ": " + std::strerror(err);
  return -1;
}

bool PutInPlace(const std::string& temporary, const std::string& path, std::string& error) {
  if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
  error = path + ": " + std::strerror(errno);
  ::unlink(temporary.c_str());
  return false;
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error) {
  std::string temporary;
  const int fd = OpenBeside(path, temporary, error);
  if (fd < 0) return false;
  int err = 0;
  for (size_t done = 0; err == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    err = n < 0 ? errno : EIO;
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    error = path + ": " + std::strerror(err);
    return false;
  }
  return PutInPlace(temporary, path, error);
}

bool IsProgramInput(const std::string& path, std::span<const std::string_view> inputs) {
  // The program matches the names it opens without regard to case, as DOS does.
  auto [folder, name] = Split(path);
  name = pc::LowerCase(name);
  if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) return false;
  // However the folder is spelled ("./", "../here/", a link to it), it is the current one when
  // it is the same directory.
  struct stat here {};
  struct stat there {};
  return ::stat(".", &here) == 0 && ::stat(folder.empty() ? "." : folder.c_str(), &there) == 0 &&
         here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

}  // namespace host

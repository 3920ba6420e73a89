// Whole files, and the program's loaders run on host files.
#include "assets/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "assets/counts.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/file_names.h"

namespace assets {
namespace {

// Standard input as the one file of a loader's DOS. Each read waits until it has all the bytes
// asked for or the stream ends, so that a pipe's short reads do not look like the end of the
// file to the program.
class StandardInputFile : public pc::FileSystem {
 public:
  explicit StandardInputFile(const std::string& dos_name) : dos_name_(pc::LowerCase(dos_name)) {}

  pc::FileResult OpenRead(const std::vector<std::string>& directories, const std::string& name,
                          pc::ShareMode) override {
    if (!directories.empty()) return pc::FileResult::Fail(pc::FileStatus::kPathNotFound);
    if (pc::LowerCase(name) != dos_name_)
      return pc::FileResult::Fail(pc::FileStatus::kFileNotFound);
    pc::FileResult r;
    r.handle = ::dup(STDIN_FILENO);  // the loader closes what it opens; standard input stays
    if (r.handle < 0) return pc::FileResult::Fail(pc::FileStatus::kTooManyOpenFiles);
    return r;
  }

  pc::FileResult Read(int handle, std::span<uint8_t> into) override {
    pc::FileResult r;
    while (r.count < into.size()) {
      const ssize_t n = ::read(handle, into.data() + r.count, into.size() - r.count);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EISDIR) return pc::FileResult::Fail(pc::FileStatus::kAccessDenied);
      if (n < 0) return pc::FileResult::Critical(pc::kCriticalReadFault);
      r.count += static_cast<uint32_t>(n);
    }
    return r;
  }

  pc::FileResult Close(int handle) override {
    ::close(handle);
    return {};
  }

 private:
  std::string dos_name_;
};

// An emulated PC whose DOS finds `dos_name` as the file at `path`, or standard input for "-".
pc::Config ConfigFor(const std::string& dos_name, const std::string& path) {
  if (path == "-") return LoaderConfig(std::make_shared<StandardInputFile>(dos_name));
  return LoaderConfig(pc::MakeHostFileSystem({{dos_name, path}}));
}

// A descriptor closed when it goes out of scope.
struct OpenFile {
  int fd;
  bool owned;
  ~OpenFile() {
    if (owned) ::close(fd);
  }
};

std::string NotRegular(const std::string& path) {
  return path + ": not a regular file (a device or a pipe)";
}

// Refuses a folder, a device or a FIFO at `path` by its type, before anything opens it; a name
// that is not there is left for the open to report.
void CheckRegular(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) throw InputError(path + ": is a folder");
  if (!S_ISREG(st.st_mode)) throw InputError(NotRegular(path));
}

// The regular file at `path` opened for reading, its size in `size`. Its type is decided before
// the open, as the viewer's loaders decide it, and checked again on the open handle.
int OpenRegular(const std::string& path, off_t& size) {
  struct stat st = {};
  CheckRegular(path, st);
  const std::string not_regular = NotRegular(path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw InputError(path + ": " + std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw InputError(not_regular);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  size = st.st_size;
  return fd;
}

// Appends what `fd` holds to `contents` until it holds `limit` bytes or the file ends.
void ReadUpTo(int fd, size_t limit, std::string& contents, const std::string& name) {
  char buffer[64 << 10];
  while (contents.size() < limit) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - contents.size()));
    if (n == 0) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputError(name + ": " + std::strerror(errno));
    contents.append(buffer, static_cast<size_t>(n));
  }
}

std::string TooLarge(const std::string& name, const std::string& size, size_t max_bytes) {
  return name + ": " + size + " bytes; at most " + Count(static_cast<long long>(max_bytes)) +
         " of such a file are read (one the viewer can use is far smaller)";
}

// A file the loader could not open or read is an input that cannot be read; one it read but
// would stop at is bad data.
[[noreturn]] void Fail(const std::string& path, const viewer::ReadError& error) {
  if (error.reason.empty()) throw InputError(Stops(InputName(path), error));
  throw Error(Stops(InputName(path), error));
}

// One file held in memory, found under any name: what a map's bytes read as before they are
// written anywhere.
class BytesFileSystem : public pc::FileSystem {
 public:
  explicit BytesFileSystem(const std::string& bytes) : bytes_(bytes) {}
  pc::FileResult OpenRead(const std::vector<std::string>&, const std::string&,
                          pc::ShareMode) override {
    position_ = 0;
    pc::FileResult r;
    r.handle = 1;
    return r;
  }
  pc::FileResult Read(int, std::span<uint8_t> into) override {
    const size_t n = std::min(into.size(), bytes_.size() - position_);
    std::memcpy(into.data(), bytes_.data() + position_, n);
    position_ += n;
    pc::FileResult r;
    r.count = static_cast<uint32_t>(n);
    return r;
  }
  pc::FileResult Close(int) override { return {}; }

 private:
  const std::string& bytes_;
  size_t position_ = 0;
};

}  // namespace

std::string ReadFile(const std::string& path, size_t max_bytes,
                     const std::function<void(std::string_view)>& head) {
  const bool standard_input = path == "-";
  const std::string name = InputName(path);
  off_t size = -1;  // not known for standard input
  const OpenFile file{standard_input ? STDIN_FILENO : OpenRegular(path, size), !standard_input};
  std::string contents;
  ReadUpTo(file.fd, std::min(kHeadBytes, max_bytes + 1), contents, name);
  if (head) head(contents);
  if (size > static_cast<off_t>(max_bytes))
    throw Error(TooLarge(name, Count(static_cast<long long>(size)), max_bytes));
  ReadUpTo(file.fd, max_bytes + 1, contents, name);
  if (contents.size() > max_bytes)
    throw Error(TooLarge(name, "more than " + Count(static_cast<long long>(max_bytes)), max_bytes));
  return contents;
}

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string FindInFolder(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  const std::optional<std::string> match = pc::MatchHostName(dir, name);
  return (std::filesystem::path(dir) / match.value_or(name)).string();
}

std::string Stops(const std::string& file, const viewer::ReadError& error) {
  std::string text = file + ": the viewer stops with \"" + error.message + "\"";
  if (!error.reason.empty()) text += ": " + error.reason;
  return text;
}

pc::Config LoaderConfig(std::shared_ptr<pc::FileSystem> files) {
  pc::Config config;
  config.file_system = std::move(files);
  config.standard_output = [](uint8_t) {};
  return config;
}

viewer::TileCodes LoadMapFile(const std::string& path) {
  struct stat st = {};
  if (path != "-") CheckRegular(path, st);  // the loader refuses it too, with the viewer's words
  pc::EmulatedPc machine(ConfigFor(viewer::kMapFileName, path));
  try {
    viewer::FileReader reader(machine);
    return reader.LoadMap();
  } catch (const viewer::ReadError& error) {
    Fail(path, error);
  }
}

viewer::ImageBytes LoadImageFile(const std::string& path) {
  struct stat st = {};
  if (path != "-") CheckRegular(path, st);
  pc::EmulatedPc machine(ConfigFor("image.nen", path));
  try {
    viewer::FileReader reader(machine);
    return reader.LoadMemoryImage("image.nen");
  } catch (const viewer::ReadError& error) {
    Fail(path, error);
  }
}

viewer::TileCodes LoadMapBytes(const std::string& bytes, const std::string& name) {
  pc::EmulatedPc machine(LoaderConfig(std::make_shared<BytesFileSystem>(bytes)));
  try {
    viewer::FileReader reader(machine);
    return reader.LoadMap();
  } catch (const viewer::ReadError& error) {
    throw Error(Stops(name, error));
  }
}

}  // namespace assets

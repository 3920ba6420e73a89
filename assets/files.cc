// Whole files, named host files for the emulated DOS, and the loaders run on them.
#include "assets/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "pc/emulator/emulated_pc.h"

namespace assets {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class NamedFileSystem : public pc::FileSystem {
 public:
  explicit NamedFileSystem(std::vector<std::pair<std::string, std::string>> names) {
    for (auto& [name, path] : names) paths_[Lower(name)] = std::move(path);
  }
  ~NamedFileSystem() override {
    for (auto& [handle, file] : open_) std::fclose(file);
  }

  pc::FileResult OpenRead(const std::vector<std::string>& directories, const std::string& name,
                          pc::ShareMode) override {
    if (!directories.empty()) return pc::FileResult::Fail(pc::FileStatus::kPathNotFound);
    const auto it = paths_.find(Lower(name));
    if (it == paths_.end()) return pc::FileResult::Fail(pc::FileStatus::kFileNotFound);
    std::error_code error;
    const auto status = std::filesystem::status(it->second, error);
    if (!std::filesystem::exists(status))
      return pc::FileResult::Fail(pc::FileStatus::kFileNotFound);
    if (!std::filesystem::is_regular_file(status))
      return pc::FileResult::Fail(pc::FileStatus::kAccessDenied);
    std::FILE* file = std::fopen(it->second.c_str(), "rb");
    if (!file) {
      return pc::FileResult::Fail(errno == EACCES ? pc::FileStatus::kAccessDenied
                                                  : pc::FileStatus::kFileNotFound);
    }
    pc::FileResult r;
    r.handle = next_handle_++;
    open_[r.handle] = file;
    return r;
  }

  pc::FileResult Read(int handle, std::span<uint8_t> into) override {
    const auto it = open_.find(handle);
    if (it == open_.end()) return pc::FileResult::Fail(pc::FileStatus::kInvalidHandle);
    pc::FileResult r;
    r.count = static_cast<uint32_t>(std::fread(into.data(), 1, into.size(), it->second));
    if (r.count < into.size() && std::ferror(it->second))
      return pc::FileResult::Critical(pc::kCriticalReadFault);
    return r;
  }

  pc::FileResult Close(int handle) override {
    const auto it = open_.find(handle);
    if (it == open_.end()) return pc::FileResult::Fail(pc::FileStatus::kInvalidHandle);
    std::fclose(it->second);
    open_.erase(it);
    return {};
  }

 private:
  std::map<std::string, std::string> paths_;
  std::map<int, std::FILE*> open_;
  int next_handle_ = 5;
};

// An emulated PC whose DOS finds `dos_name` as the file at `path`; what the program would write
// to the screen is dropped.
pc::Config ConfigFor(const std::string& dos_name, const std::string& path) {
  pc::Config config;
  config.file_system = MakeNamedFileSystem({{dos_name, path}});
  config.standard_output = [](uint8_t) {};
  return config;
}

// A file the loader could not open or read is an input that cannot be read; one it read but
// would stop at is bad data.
[[noreturn]] void Fail(const std::string& path, const viewer::ReadError& error) {
  if (error.reason.empty()) throw InputError(Stops(path, error));
  throw Error(Stops(path, error));
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) throw InputError(path + ": is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path + ": " + std::strerror(errno));
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw InputError(path + ": cannot be read");
  return contents;
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw OutputError(path + ": cannot be written: " + std::strerror(errno));
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  if (!out) throw OutputError(path + ": cannot be written: " + std::strerror(errno));
}

std::string FindInFolder(const std::string& folder, const std::string& name) {
  const std::filesystem::path dir = folder.empty() ? "." : folder;
  std::error_code error;
  if (std::filesystem::exists(dir / name, error)) return (dir / name).string();
  std::vector<std::string> matches;
  for (auto it = std::filesystem::directory_iterator(dir, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (Lower(entry) == Lower(name)) matches.push_back(entry);
  }
  if (matches.empty()) return (dir / name).string();
  return (dir / *std::min_element(matches.begin(), matches.end())).string();
}

std::shared_ptr<pc::FileSystem> MakeNamedFileSystem(
    std::vector<std::pair<std::string, std::string>> dos_name_to_path) {
  return std::make_shared<NamedFileSystem>(std::move(dos_name_to_path));
}

std::string Stops(const std::string& file, const viewer::ReadError& error) {
  std::string text = file + ": the viewer stops with \"" + error.message + "\"";
  if (!error.reason.empty()) text += ": " + error.reason;
  return text;
}

std::string Count(long long n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string grouped = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

viewer::TileCodes LoadMapFile(const std::string& path) {
  pc::EmulatedPc machine(ConfigFor("map1.map", path));
  try {
    viewer::FileReader reader(machine);
    return reader.LoadMap();
  } catch (const viewer::ReadError& error) {
    Fail(path, error);
  }
}

viewer::ImageBytes LoadImageFile(const std::string& path) {
  pc::EmulatedPc machine(ConfigFor("image.nen", path));
  try {
    viewer::FileReader reader(machine);
    return reader.LoadMemoryImage("image.nen");
  } catch (const viewer::ReadError& error) {
    Fail(path, error);
  }
}

}  // namespace assets

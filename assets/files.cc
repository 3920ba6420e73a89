// Whole files, and the program's loaders run on host files.
#include "assets/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "host/headless/output_file.h"
#include "pc/emulator/emulated_pc.h"

namespace assets {
namespace {

// An emulated PC whose DOS finds `dos_name` as the file at `path`.
pc::Config ConfigFor(const std::string& dos_name, const std::string& path) {
  return LoaderConfig(pc::MakeHostFileSystem({{dos_name, path}}));
}

// A file the loader could not open or read is an input that cannot be read; one it read but
// would stop at is bad data.
[[noreturn]] void Fail(const std::string& path, const viewer::ReadError& error) {
  if (error.reason.empty()) throw InputError(Stops(path, error));
  throw Error(Stops(path, error));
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
  // As every program of the project writes its files: beside the name, then renamed into place.
  std::string error;
  if (host::WriteOutputFile(path, contents, error)) return;
  const std::string shown = path == "-" ? "standard output" : path;
  const std::string named = shown + ": ";
  const std::string reason = error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
  throw OutputError(shown + ": cannot be written: " + reason);
}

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

std::string CellCounts(const viewer::TileCodes& codes) {
  int grass = 0, water = 0;
  for (int16_t code : codes) {
    grass += code == 1;
    water += code == 2;
  }
  return Count(grass) + " grass, " + Count(water) + " water and " +
         Count(viewer::kMapItems - grass - water) + " empty cells";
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

// DOS's path handling: INT 21h function 3Dh with the input as the ASCIIZ path at DS:DX, then 3Fh
// and 3Eh on the handle when it opened. Each path goes to two machines: one on the in-memory file
// system, one on the host's files rooted at a small folder tree of this process, and each answer is
// checked against what the path names there: an optional drive C:, names separated by backslashes
// or slashes, "." and ".." as usual (".." stops at the root), folder names used as they are, the
// file name matched without regard to case (the lower-case spelling first, then the exact one, then
// the first in byte order), and a path of more than 127 characters, which DOS has no room for, not
// found. The path is placed so that a long one wraps at the end of its segment.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/dos/file_system.h"
#include "pc/services.h"

namespace {

constexpr uint16_t kPathSegment = 0x2000;
constexpr uint16_t kPathOffset = 0xFFA0;
constexpr uint16_t kReadSegment = 0x3000;
constexpr uint16_t kReadCount = 100;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A folder tree: folders by path ("" the root, "a/b"), each entry a regular file (its contents)
// or something else (no contents): a folder when it has an entry in `folders`, else a FIFO, which
// DOS refuses to open as it refuses a folder.
struct Tree {
  std::map<std::string, std::map<std::string, std::optional<std::string>>> folders;
};

const Tree& HostTree() {
  static const Tree t = [] {
    Tree t;
    t.folders[""] = {{"MAP1.MAP", "map one"}, {"grass.nen", "grass"}, {"Dup.txt", "Dup"},
                     {"dup.txt", "dup"},      {"DUP.TXT", "DUP"},     {"Two.TXT", "Two"},
                     {"TWO.txt", "TWO"},      {"sub", std::nullopt},  {"pipe", std::nullopt}};
    t.folders["sub"] = {{"Water.NEN", "water"}, {"deeper", std::nullopt}};
    t.folders["sub/deeper"] = {{"x", std::string(300, 'x')}};
    return t;
  }();
  return t;
}

const Tree& MemoryTree() {
  static const Tree t{
      {{"", {{"map1.map", "map one"}, {"grass.nen", "grass"}, {"sub", std::nullopt}}}}};
  return t;
}

// Writes the host tree under the scratch folder once; returns its root.
const std::string& HostRoot() {
  static const std::string root = [] {
    const std::filesystem::path base = std::filesystem::path(fuzz::ScratchFolder()) / "root";
    for (const auto& [folder, entries] : HostTree().folders) {
      const std::filesystem::path dir = folder.empty() ? base : base / folder;
      std::filesystem::create_directories(dir);
      for (const auto& [name, contents] : entries) {
        const std::string inner = folder.empty() ? name : folder + "/" + name;
        if (contents)
          std::ofstream(dir / name, std::ios::binary) << *contents;
        else if (!HostTree().folders.count(inner) && ::mkfifo((dir / name).c_str(), 0600) != 0)
          fuzz::Fail("cannot make the FIFO " + inner);
      }
    }
    return base.string();
  }();
  return root;
}

struct Expected {
  uint16_t error = 0;  // 0: opens
  std::string contents;
};

Expected Resolve(const Tree& tree, const std::string& path) {
  if (path.size() > 127) return {pc::kErrorPathNotFound, ""};
  std::string rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] != 'c' && rest[0] != 'C') return {pc::kErrorPathNotFound, ""};
    rest.erase(0, 2);
  }
  std::vector<std::string> names;
  std::string name;
  rest.push_back('\\');
  for (char c : rest) {
    if (c != '\\' && c != '/') {
      name.push_back(c);
      continue;
    }
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    name.clear();
  }
  if (names.empty()) return {pc::kErrorAccessDenied, ""};
  std::string folder;
  for (size_t i = 0; i + 1 < names.size(); ++i) folder += (i ? "/" : "") + names[i];
  const auto f = tree.folders.find(folder);
  if (f == tree.folders.end()) return {pc::kErrorPathNotFound, ""};
  const std::string wanted = names.back();
  std::vector<std::string> matches;
  for (const auto& [entry, contents] : f->second) {
    if (Lower(entry) == Lower(wanted)) matches.push_back(entry);
  }
  if (matches.empty()) return {pc::kErrorFileNotFound, ""};
  std::string chosen = *std::min_element(matches.begin(), matches.end());
  for (const std::string& preferred : {Lower(wanted), wanted}) {
    if (std::count(matches.begin(), matches.end(), preferred)) {
      chosen = preferred;
      break;
    }
  }
  const std::optional<std::string>& contents = f->second.at(chosen);
  if (!contents) return {pc::kErrorAccessDenied, ""};
  return {0, *contents};
}

void Check(bool ok, const std::string& what, const std::string& path) {
  if (!ok) fuzz::Fail(what + " for the path \"" + path + "\"");
}

void OpenReadClose(pc::EmulatedPc& machine, const std::string& path, const Expected& expected,
                   const char* where) {
  const std::string context = std::string(where) + ": ";
  pc::Registers regs = pc::Registers::Call(pc::DosFunction::kOpen);
  regs.ds = kPathSegment;
  regs.dx = kPathOffset;
  machine.Interrupt(pc::vectors::kDos, regs);
  if (expected.error) {
    Check(regs.carry && regs.ax == expected.error,
          context + "open gave carry " + std::to_string(regs.carry) + " AX " +
              std::to_string(regs.ax) + ", expected error " + std::to_string(expected.error),
          path);
    pc::Registers ext = pc::Registers::Call(pc::DosFunction::kExtendedError);
    machine.Interrupt(pc::vectors::kDos, ext);
    Check(ext.ax == expected.error, context + "extended error " + std::to_string(ext.ax), path);
    Check(machine.dos().open_handle_count() == 0, context + "a refused open holds a handle", path);
    return;
  }
  Check(!regs.carry && regs.ax >= 5 && regs.ax < 20,
        context + "open gave carry " + std::to_string(regs.carry) + " AX " +
            std::to_string(regs.ax) + ", expected a handle",
        path);
  const uint16_t handle = regs.ax;

  const size_t want = std::min<size_t>(kReadCount, expected.contents.size());
  for (size_t read = 0; read < 2; ++read) {
    regs = pc::Registers::Call(pc::DosFunction::kRead);
    regs.bx = handle;
    regs.cx = kReadCount;
    regs.ds = kReadSegment;
    regs.dx = 0;
    machine.Interrupt(pc::vectors::kDos, regs);
    const size_t count =
        read == 0 ? want : std::min<size_t>(kReadCount, expected.contents.size() - want);
    Check(!regs.carry && regs.ax == count, context + "read gave AX " + std::to_string(regs.ax),
          path);
    std::string got(count, '\0');
    for (size_t i = 0; i < count; ++i)
      got[i] = static_cast<char>(machine.memory().Read8(kReadSegment, static_cast<uint16_t>(i)));
    Check(got == expected.contents.substr(read * want, count), context + "read the wrong bytes",
          path);
  }

  regs = pc::Registers::Call(pc::DosFunction::kClose);
  regs.bx = handle;
  machine.Interrupt(pc::vectors::kDos, regs);
  Check(!regs.carry, context + "close failed", path);
  regs = pc::Registers::Call(pc::DosFunction::kClose);
  regs.bx = handle;
  machine.Interrupt(pc::vectors::kDos, regs);
  Check(regs.carry && regs.ax == pc::kErrorInvalidHandle, context + "a second close did not fail",
        path);
  Check(machine.dos().open_handle_count() == 0, context + "the handle stayed open", path);
}

void PlacePath(pc::EmulatedPc& machine, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    machine.memory().Write8(kPathSegment, static_cast<uint16_t>(kPathOffset + i), data[i]);
  machine.memory().Write8(kPathSegment, static_cast<uint16_t>(kPathOffset + size), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  std::string path(reinterpret_cast<const char*>(data), size);
  path = path.substr(0, path.find('\0'));

  {
    auto fs = std::make_shared<pc::MemoryFileSystem>();
    fs->Add("map1.map", "map one");
    fs->Add("grass.nen", "grass");
    fs->AddDirectory("sub");
    pc::Config config;
    config.file_system = fs;
    pc::EmulatedPc machine(config);
    PlacePath(machine, data, size);
    // The in-memory file system has no folders below its root: any folder is not found.
    Expected expected = Resolve(MemoryTree(), path);
    OpenReadClose(machine, path, expected, "in-memory files");
    Check(fs->open_count() == 0, "in-memory files: a file stayed open", path);
  }
  {
    pc::Config config;
    config.file_system = pc::MakeHostFileSystem(HostRoot());
    pc::EmulatedPc machine(config);
    PlacePath(machine, data, size);
    OpenReadClose(machine, path, Resolve(HostTree(), path), "host files");
  }
  return 0;
}

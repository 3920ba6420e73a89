// An in-memory file system for tests: files by name in the current directory, names matched
// without regard to case, and failures that a test puts in place of an open, a read or a close.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/emulator/file_system.h"

namespace testing_support {

class MemoryFileSystem : public pc::FileSystem {
 public:
  void Add(const std::string& name, std::string contents) {
    files_[Lower(name)] = std::move(contents);
  }
  void AddDirectory(const std::string& name) { directories_.push_back(Lower(name)); }
  // A file of `size` bytes made on the fly, byte i being `byte(i)`: large files without the
  // memory to hold them.
  void AddGenerated(const std::string& name, uint64_t size, std::function<uint8_t(uint64_t)> byte) {
    generated_[Lower(name)] = {size, std::move(byte)};
  }

  // Replaces the outcome of the next operations on `name` (lower case).
  std::function<pc::FileResult(const std::string& name)> open_fault;
  std::function<pc::FileResult(const std::string& name, uint64_t position)> read_fault;
  std::function<pc::FileResult(const std::string& name)> close_fault;

  pc::FileResult OpenRead(const std::vector<std::string>& directories, const std::string& name,
                          pc::ShareMode share) override;
  pc::FileResult Read(int handle, std::span<uint8_t> into) override;
  pc::FileResult Close(int handle) override;

  // Every open, in order, by lower-case name.
  const std::vector<std::string>& opened() const { return opened_; }
  int open_count() const { return static_cast<int>(open_.size()); }
  // The largest number of bytes one read asked for.
  size_t largest_read() const { return largest_read_; }

  static std::string Lower(std::string s);

 private:
  struct Open {
    std::string name;
    uint64_t position = 0;
  };
  struct Generated {
    uint64_t size;
    std::function<uint8_t(uint64_t)> byte;
  };
  std::map<std::string, std::string> files_;
  std::map<std::string, Generated> generated_;
  std::vector<std::string> directories_;
  std::map<int, Open> open_;
  std::vector<std::string> opened_;
  int next_handle_ = 100;
  size_t largest_read_ = 0;
};

}  // namespace testing_support

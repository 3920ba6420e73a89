// Files held in memory: files by name in the current directory, names matched without regard to
// case. Tests and fuzz targets also put failures in place of an open, a read or a close, and the
// short reads and interrupted calls of a host.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/emulator/dos/file_system.h"

namespace pc {

class MemoryFileSystem : public FileSystem {
 public:
  // `host_name`, where given, is the name messages show for the file, as a host's file system
  // gives the name of the file a DOS name matched.
  void Add(const std::string& name, std::string contents, std::string host_name = {}) {
    files_[Lower(name)] = std::move(contents);
    if (!host_name.empty()) host_names_[Lower(name)] = std::move(host_name);
  }
  void AddDirectory(const std::string& name) { directories_.push_back(Lower(name)); }
  // A file of `size` bytes made on the fly, byte i being `byte(i)`: large files without the
  // memory to hold them.
  void AddGenerated(const std::string& name, uint64_t size, std::function<uint8_t(uint64_t)> byte) {
    generated_[Lower(name)] = {size, std::move(byte)};
  }

  // Replaces the outcome of the next operations on `name` (lower case).
  std::function<FileResult(const std::string& name)> open_fault;
  std::function<FileResult(const std::string& name, uint64_t position)> read_fault;
  std::function<FileResult(const std::string& name)> close_fault;

  // What a host's file system may do that DOS must absorb: a read gives at most `read_cap` bytes
  // (0: as many as asked for), and with `interrupt_calls` each open and read is interrupted by a
  // signal once before it goes ahead.
  size_t read_cap = 0;
  bool interrupt_calls = false;
  // What HostFolder answers: where the files are, in a message's words; there are no folders.
  std::string host_folder;

  FileResult OpenRead(const std::vector<std::string>& directories, const std::string& name,
                      ShareMode share) override;
  FileResult Read(int handle, std::span<uint8_t> into) override;
  FileResult Close(int handle) override;
  std::string HostFolder(const std::vector<std::string>& directories) const override;

  // Every open, in order, by lower-case name.
  const std::vector<std::string>& opened() const { return opened_; }
  int open_count() const { return static_cast<int>(open_.size()); }
  // The largest number of bytes one read asked for.
  size_t largest_read() const { return largest_read_; }

  static std::string Lower(std::string s);

 private:
  // Whether this call is the interrupted one of its pair.
  bool Interrupted();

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
  std::map<std::string, std::string> host_names_;
  std::vector<std::string> directories_;
  std::map<int, Open> open_;
  std::vector<std::string> opened_;
  int next_handle_ = 100;
  size_t largest_read_ = 0;
  bool interrupted_ = false;
};

}  // namespace pc

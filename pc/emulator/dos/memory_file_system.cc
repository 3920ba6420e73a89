// Files held in memory.
#include "pc/emulator/dos/memory_file_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pc {

// Serves opens, reads and closes from maps keyed by lower-case name, with hooks that can put a
// failure in place of each step. An open hands out a new handle whose entry in open_ keeps the key
// and a position. A read finds the bytes again through that key and moves the position on, and a
// close drops the entry.
std::string MemoryFileSystem::Lower(std::string s) { return LowerCase(s); }

// Flips one flag, so calls alternate: the first fails and the second goes ahead. Opens and reads
// share the flag, so the pairing holds when a caller retries at once.
bool MemoryFileSystem::Interrupted() {
  if (!interrupt_calls) return false;
  interrupted_ = !interrupted_;
  return interrupted_;
}

FileResult MemoryFileSystem::OpenRead(const std::vector<std::string>& directories,
                                      const std::string& name, ShareMode) {
  if (Interrupted()) return FileResult::Fail(FileStatus::kInterrupted);
  if (!directories.empty()) return FileResult::Fail(FileStatus::kPathNotFound);
  const std::string key = Lower(name);
  // Noted before the fault hook and the lookups, so an open that fails there is listed too.
  opened_.push_back(key);
  if (open_fault) {
    FileResult r = open_fault(key);
    if (!r.ok()) return r;
  }
  if (std::find(directories_.begin(), directories_.end(), key) != directories_.end())
    return FileResult::Fail(FileStatus::kAccessDenied);
  if (!files_.count(key) && !generated_.count(key))
    return FileResult::Fail(FileStatus::kFileNotFound);
  FileResult r;
  r.handle = next_handle_++;
  if (const auto shown = host_names_.find(key); shown != host_names_.end())
    r.host_name = shown->second;
  open_[r.handle] = Open{key, 0};
  return r;
}

std::string MemoryFileSystem::HostFolder(const std::vector<std::string>&) const {
  return host_folder;
}

FileResult MemoryFileSystem::Read(int handle, std::span<uint8_t> into) {
  auto it = open_.find(handle);
  if (it == open_.end()) return FileResult::Fail(FileStatus::kInvalidHandle);
  largest_read_ = std::max(largest_read_, into.size());
  if (Interrupted()) return FileResult::Fail(FileStatus::kInterrupted);
  if (read_cap > 0) into = into.first(std::min(into.size(), read_cap));
  // An ok result from the hook is dropped and the real read follows. A failure leaves the position
  // where it was, so a retry starts at the same byte.
  if (read_fault) {
    FileResult r = read_fault(it->second.name, it->second.position);
    if (!r.ok()) return r;
  }
  if (auto g = generated_.find(it->second.name); g != generated_.end()) {
    const uint64_t pos = it->second.position;
    // The inner min keeps the subtraction from wrapping. With size 10 and position 8, a request
    // for 4 gives 2 bytes; at position 10 it gives 0, the end of the file.
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>(into.size(), g->second.size - std::min(pos, g->second.size)));
    for (size_t i = 0; i < n; ++i) into[i] = g->second.byte(pos + i);
    it->second.position = pos + n;
    FileResult r;
    r.count = static_cast<uint32_t>(n);
    return r;
  }
  const std::string& data = files_[it->second.name];
  const uint64_t pos = std::min<uint64_t>(it->second.position, data.size());
  const size_t n = std::min<size_t>(into.size(), data.size() - pos);
  std::memcpy(into.data(), data.data() + pos, n);
  it->second.position = pos + n;
  FileResult r;
  r.count = static_cast<uint32_t>(n);
  return r;
}

FileResult MemoryFileSystem::Close(int handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return FileResult::Fail(FileStatus::kInvalidHandle);
  // Copied because the erase destroys the entry; the handle is gone even when close_fault then
  // reports a failure.
  const std::string name = it->second.name;
  open_.erase(it);
  if (close_fault) return close_fault(name);
  return {};
}

}  // namespace pc

// The in-memory file system of the tests.
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace testing_support {

// Serves files from memory through numbered handles, each with its own read position. Names are
// lower-cased when added and when opened, so the maps are searched by one spelling. An
// interruption or a fault set by the test is answered before any data is looked up, and a failed
// read leaves the position where it was.
std::string MemoryFileSystem::Lower(std::string s) { return pc::LowerCase(s); }

// While interrupt_calls is set the answers alternate, so a call repeated straight after an
// interruption gets through. Opens and reads share the one toggle.
bool MemoryFileSystem::Interrupted() {
  if (!interrupt_calls) return false;
  interrupted_ = !interrupted_;
  return interrupted_;
}

pc::FileResult MemoryFileSystem::OpenRead(const std::vector<std::string>& directories,
                                          const std::string& name, pc::ShareMode) {
  if (Interrupted()) return pc::FileResult::Fail(pc::FileStatus::kInterrupted);
  if (!directories.empty()) return pc::FileResult::Fail(pc::FileStatus::kPathNotFound);
  const std::string key = Lower(name);
  // Recorded ahead of the checks below, so opens that fail are listed too.
  opened_.push_back(key);
  // A fault function that returns an ok result lets the normal open go ahead.
  if (open_fault) {
    pc::FileResult r = open_fault(key);
    if (!r.ok()) return r;
  }
  if (std::find(directories_.begin(), directories_.end(), key) != directories_.end())
    return pc::FileResult::Fail(pc::FileStatus::kAccessDenied);
  if (!files_.count(key) && !generated_.count(key))
    return pc::FileResult::Fail(pc::FileStatus::kFileNotFound);
  pc::FileResult r;
  // Numbers are not reused, so a handle that was closed stays invalid.
  r.handle = next_handle_++;
  open_[r.handle] = Open{key, 0};
  return r;
}

pc::FileResult MemoryFileSystem::Read(int handle, std::span<uint8_t> into) {
  auto it = open_.find(handle);
  if (it == open_.end()) return pc::FileResult::Fail(pc::FileStatus::kInvalidHandle);
  // Noted before the cap shortens the span, because it is the size asked for that counts.
  largest_read_ = std::max(largest_read_, into.size());
  if (Interrupted()) return pc::FileResult::Fail(pc::FileStatus::kInterrupted);
  if (read_cap > 0) into = into.first(std::min(into.size(), read_cap));
  if (read_fault) {
    pc::FileResult r = read_fault(it->second.name, it->second.position);
    if (!r.ok()) return r;
  }
  if (auto g = generated_.find(it->second.name); g != generated_.end()) {
    // Clamping the position keeps the unsigned subtraction from wrapping. With size 10, position 8
    // and room for 4, n is 2; at the end it is 0, a successful read of nothing.
    const uint64_t pos = it->second.position;
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>(into.size(), g->second.size - std::min(pos, g->second.size)));
    for (size_t i = 0; i < n; ++i) into[i] = g->second.byte(pos + i);
    it->second.position = pos + n;
    pc::FileResult r;
    r.count = static_cast<uint32_t>(n);
    return r;
  }
  const std::string& data = files_[it->second.name];
  const uint64_t pos = std::min<uint64_t>(it->second.position, data.size());
  const size_t n = std::min<size_t>(into.size(), data.size() - pos);
  std::memcpy(into.data(), data.data() + pos, n);
  it->second.position = pos + n;
  pc::FileResult r;
  r.count = static_cast<uint32_t>(n);
  return r;
}

pc::FileResult MemoryFileSystem::Close(int handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return pc::FileResult::Fail(pc::FileStatus::kInvalidHandle);
  // Copied because erasing the entry destroys the string. The handle is gone even when close_fault
  // then reports a failure.
  const std::string name = it->second.name;
  open_.erase(it);
  if (close_fault) return close_fault(name);
  return {};
}

}  // namespace testing_support

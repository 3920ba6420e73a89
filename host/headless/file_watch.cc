// The file watch on inotify: one watch a folder, events read without blocking.
#include "host/headless/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace host {
namespace {

// Whatever can make a file at the name different: written and closed, moved or renamed there,
// made, removed or moved away, its mode or owner changed (a file made readable).
constexpr uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB | IN_MODIFY;

// Only ASCII letters fold, so other bytes must match exactly. The size test comes first because
// std::equal reads as many characters from `b` as `a` has.
bool SameName(const std::string& a, const std::string& b, bool any_case) {
  if (!any_case) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) ==
                  (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

}  // namespace

uint64_t FileWatch::NowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::unique_ptr<FileWatch> FileWatch::Open(const std::vector<File>& files, uint64_t settle_ns,
                                           std::string& why) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  // From here the object owns the descriptor, so an early return below closes it and drops the
  // watches already added.
  std::unique_ptr<FileWatch> watch(new FileWatch(fd, settle_ns));
  for (const File& file : files) {
    const std::string folder = file.folder.empty() ? "." : file.folder;
    // The same folder twice gives the same watch descriptor.
    const int wd = inotify_add_watch(fd, folder.c_str(), kEvents | IN_ONLYDIR);
    if (wd < 0) {
      why = folder + ": " + std::strerror(errno);
      return nullptr;
    }
    auto it = std::find_if(watch->folders_.begin(), watch->folders_.end(),
                           [wd](const Folder& f) { return f.wd == wd; });
    // Inserting may move the vector's storage, so the iterator it returns replaces the old one.
    if (it == watch->folders_.end()) it = watch->folders_.insert(it, Folder{wd, {}});
    it->files.push_back(file);
  }
  return watch;
}

FileWatch::~FileWatch() { ::close(fd_); }

bool FileWatch::Watched(int wd, const std::string& name) const {
  for (const Folder& folder : folders_) {
    if (folder.wd != wd) continue;
    for (const File& file : folder.files) {
      if (SameName(file.name, name, file.any_case)) return true;
    }
  }
  return false;
}

// Empties the queue, reading until the non-blocking descriptor has nothing more to give. Every
// relevant event is stamped with the caller's `now_ns`, not the time it happened.
void FileWatch::TakeEvents(uint64_t now_ns) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // `len` counts the name with its padding of zero bytes. Stepping on here lets the `continue`
      // below skip an event without reading it again.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // The queue overflowed: anything may have changed.
      const bool overflow = (event->mask & IN_Q_OVERFLOW) != 0;
      // An overflow event belongs to no watch, so it must pass before the lookup. An event without
      // a name concerns the folder itself.
      if (!overflow && (event->len == 0 || !Watched(event->wd, event->name))) continue;
      const std::string name = overflow ? std::string("?") : std::string(event->name);
      if (std::find(changed_.begin(), changed_.end(), name) == changed_.end())
        changed_.push_back(name);
      pending_ = true;
      changed_at_ns_ = now_ns;
    }
  }
}

// Each new event restarts the wait: with a settle time of 200, changes taken at 1000 and 1100 give
// false at 1250 (150 passed) and true at 1300.
bool FileWatch::Settled(uint64_t now_ns) {
  TakeEvents(now_ns);
  // The subtraction is unsigned, so `now_ns` must not go back between calls.
  if (!pending_ || now_ns - changed_at_ns_ < settle_ns_) return false;
  pending_ = false;
  reported_ = std::move(changed_);
  // A moved-from vector has unspecified contents; clearing it starts the next change with no
  // names.
  changed_.clear();
  return true;
}

}  // namespace host

// The file watch on inotify: one watch a folder, events read without blocking, folders that
// went watched again by their paths, links followed to their targets' folders.
#include "host/headless/file_watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

// Whatever can make a file at the name different: written and closed, moved or renamed there,
// made, removed or moved away, its mode or owner changed (a file made readable); and the
// folder itself removed or renamed away, after which the watch no longer follows its path.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                             IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What says a save is complete: the file closed after writing, one renamed into place, a
// mode changed. A file made, written without being closed, or removed is likely to change
// again at once (an editor removes the old file, then writes the new).
constexpr uint32_t kComplete = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB;
// The links of a chain followed to their targets, as the system's own limit on them.
constexpr int kMaxLinks = 40;

// Only ASCII letters fold, so other bytes must match exactly. The size test comes first because
// std::equal reads as many characters from `b` as `a` has.
bool SameName(const std::string& a, const std::string& b, bool any_case) {
  if (!any_case) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) ==
                  (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

// A folder's path as one string for one folder: "." for the current one, no trailing '/'.
std::string FolderPath(const std::string& folder) {
  if (folder.empty()) return ".";
  std::string path = std::filesystem::path(folder).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? "." : path;
}

// The name on disk that `name` stands for in `folder`: itself, or in any case the first entry
// that matches; "" when there is none.
std::string NameOnDisk(const std::string& folder, const std::string& name, bool any_case) {
  struct stat st = {};
  if (::lstat((folder + "/" + name).c_str(), &st) == 0) return name;
  if (!any_case) return "";
  std::string found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (SameName(entry->d_name, name, true)) {
        found = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
  }
  return found;
}

// The target of the link at `path`, or "" when it is no link.
std::string LinkTarget(const std::string& path) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return "";
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return "";
  target.resize(static_cast<size_t>(n));
  return target;
}

}  // namespace

std::string WatchError(int error) {
  if (error == ENOSPC)
    return "the system's limit of inotify watches is reached (fs.inotify.max_user_watches: "
           "raise it with sudo sysctl fs.inotify.max_user_watches=N)";
  if (error == EMFILE)
    return "the system's limit of inotify instances is reached (fs.inotify.max_user_instances: "
           "raise it with sudo sysctl fs.inotify.max_user_instances=N)";
  return std::strerror(error);
}

uint64_t FileWatch::NowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::unique_ptr<FileWatch> FileWatch::Open(const std::vector<File>& files, uint64_t settle_ns,
                                           std::string& why) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    why = WatchError(errno);
    return nullptr;
  }
  std::unique_ptr<FileWatch> watch(new FileWatch(fd, settle_ns));
  watch->files_ = files;
  watch->Follow();
  // The files' own folders must be there to start with; a link's target may come later.
  for (const Folder& folder : watch->folders_) {
    if (folder.given && folder.wd < 0) {
      why = folder.path + ": " + WatchError(folder.error);
      return nullptr;
    }
  }
  return watch;
}

FileWatch::~FileWatch() { ::close(fd_); }

// Works out the folders to watch from the files and the links among them as they are now, and
// watches the new ones; a folder no longer needed is let go.
void FileWatch::Follow() {
  std::vector<Folder> wanted;
  const auto want = [&wanted](const std::string& path, const std::string& name, bool any_case,
                              bool given) {
    auto it = std::find_if(wanted.begin(), wanted.end(),
                           [&path](const Folder& f) { return f.path == path; });
    if (it == wanted.end()) it = wanted.insert(wanted.end(), Folder{path, -1, {}, false, 0});
    it->given = it->given || given;
    for (const Name& n : it->names) {
      if (n.name == name && n.any_case == any_case) return;
    }
    it->names.push_back({name, any_case});
  };
  for (const File& file : files_) {
    std::string folder = FolderPath(file.folder), name = file.name;
    bool any_case = file.any_case, given = true;
    for (int link = 0; link <= kMaxLinks; ++link) {
      want(folder, name, any_case, given);
      const std::string on_disk = NameOnDisk(folder, name, any_case);
      if (on_disk.empty()) break;
      std::string target = LinkTarget(folder + "/" + on_disk);
      if (target.empty()) break;
      // A relative target is taken from the link's folder as it is, after its own links: a
      // ".." in it leaves that folder, not the path's last part.
      if (target.front() != '/') {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(folder, error);
        target = (error ? folder : real.string()) + "/" + target;
      }
      const std::filesystem::path path(target);
      folder = FolderPath(path.parent_path().string());
      name = path.filename().string();
      any_case = false;
      given = false;
    }
  }
  for (Folder& folder : wanted) {
    auto old = std::find_if(folders_.begin(), folders_.end(),
                            [&folder](const Folder& f) { return f.path == folder.path; });
    if (old != folders_.end()) {
      folder.wd = old->wd;
      folder.error = old->error;
      old->wd = -1;  // kept, not let go
      folder.device = old->device;
      folder.inode = old->inode;
    } else {
      Add(folder);
    }
  }
  std::vector<Folder> gone = std::move(folders_);
  folders_ = std::move(wanted);
  for (Folder& folder : gone) Forget(folder);
}

// Lets a folder's watch go, unless another path names the same folder and holds it too.
void FileWatch::Forget(Folder& folder) {
  if (folder.wd < 0) return;
  const bool shared = std::any_of(folders_.begin(), folders_.end(), [&folder](const Folder& f) {
    return &f != &folder && f.wd == folder.wd;
  });
  if (!shared) inotify_rm_watch(fd_, folder.wd);
  folder.wd = -1;
}

// Watches the folder at its path; a folder that is no longer in the file system (the current
// folder, removed while the program is in it) is not there to watch.
void FileWatch::Add(Folder& folder) {
  folder.wd = inotify_add_watch(fd_, folder.path.c_str(), kEvents);
  folder.error = folder.wd < 0 ? errno : 0;
  struct stat st = {};
  if (folder.wd >= 0 && (::stat(folder.path.c_str(), &st) != 0 || st.st_nlink == 0)) {
    Forget(folder);
    folder.error = ENOENT;
    return;
  }
  folder.device = st.st_dev;
  folder.inode = st.st_ino;
}

bool FileWatch::StillAtItsPath(const Folder& folder) const {
  struct stat st = {};
  return ::stat(folder.path.c_str(), &st) == 0 && st.st_nlink > 0 &&
         static_cast<uint64_t>(st.st_dev) == folder.device &&
         static_cast<uint64_t>(st.st_ino) == folder.inode;
}

// A watched folder that is no longer the one at its path (a folder above it renamed, a link on
// the way changed, or its own removal lost in an overflow of the queue) is let go as if it had
// gone; a folder that went, back at its path, is watched again. Either counts as a change of
// its files, which may be new.
void FileWatch::Rewatch(uint64_t now_ns) {
  bool changed = false;
  for (Folder& folder : folders_) {
    if (folder.wd >= 0 && !StillAtItsPath(folder)) {
      Forget(folder);
      Note(folder.path, now_ns);
      changed = true;
    }
    if (folder.wd >= 0) continue;
    Add(folder);
    if (folder.wd >= 0) {
      Note(folder.path, now_ns);
      changed = true;
    }
  }
  if (changed) Follow();
}

void FileWatch::Note(const std::string& name, uint64_t now_ns, bool complete) {
  if (std::find(changed_.begin(), changed_.end(), name) == changed_.end()) changed_.push_back(name);
  pending_ = true;
  changed_at_ns_ = now_ns;
  due_ns_ = complete ? now_ns : now_ns + settle_ns_;
}

void FileWatch::TakeEvents(uint64_t now_ns) {
  alignas(inotify_event) char buffer[8192];
  bool follow = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // The queue overflowed: anything may have changed, links and folders too.
        overflowed_ = pending_ = follow = true;
        changed_at_ns_ = now_ns;
        due_ns_ = now_ns + settle_ns_;
        continue;
      }
      const bool self = (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
      // A folder renamed away keeps its watch, which no longer follows the path: it is let go.
      if (event->mask & IN_MOVE_SELF) inotify_rm_watch(fd_, event->wd);
      for (Folder& folder : folders_) {
        if (folder.wd != event->wd) continue;
        if (self) {
          folder.wd = -1;
          Note(folder.path, now_ns);
          follow = true;
          continue;
        }
        if (event->len == 0) continue;
        for (const Name& name : folder.names) {
          if (SameName(name.name, event->name, name.any_case)) {
            Note(event->name, now_ns, (event->mask & kComplete) != 0);
            follow = true;
            break;
          }
        }
      }
    }
  }
  // A change may have made or moved a link, or taken one away.
  if (follow) Follow();
}

bool FileWatch::Settled(uint64_t now_ns) {
  Rewatch(now_ns);
  TakeEvents(now_ns);
  if (!pending_ || now_ns < due_ns_) return false;
  pending_ = false;
  reported_ = overflowed_ ? std::vector<std::string>{} : std::move(changed_);
  changed_.clear();
  overflowed_ = false;
  return true;
}

std::vector<std::string> FileWatch::missing() const {
  std::vector<std::string> paths;
  for (const Folder& folder : folders_) {
    if (folder.wd < 0 && folder.given) paths.push_back(folder.path);
  }
  return paths;
}

}  // namespace host

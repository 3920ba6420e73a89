// Following files as they are saved (Linux's inotify): each file's folder is watched rather than
// the file, so that an editor that writes a new file and renames it over the old one is seen, as
// is a file that appears only later. A save that says it is complete (the file closed after
// writing, or renamed into place, or its mode changed) counts at once; any other change (a
// file being written, removed, or made) counts once the files have stayed unchanged for a
// settle time, so that a save written in several pieces starts one run, on the whole file.
// The watch follows the paths as the user gave them: a folder that is removed or renamed away
// is watched again once a folder is back at its path, and a file that is a symbolic link has its
// target's folder watched too (through every link of a chain), again whenever a link changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class FileWatch {
 public:
  struct File {
    std::string folder;  // "" is the current folder
    std::string name;
    bool any_case = false;  // matched without regard to case, as DOS finds the program's files
  };

  // Nullptr, with the reason in `why`, when a folder of `files` cannot be watched now.
  static std::unique_ptr<FileWatch> Open(const std::vector<File>& files, uint64_t settle_ns,
                                         std::string& why);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Takes the events waiting, and watches again the folders that have come back. True, once,
  // when a watched file has changed and is complete, or nothing has changed since for the
  // settle time, at `now_ns` on the monotonic clock.
  bool Settled(uint64_t now_ns);
  // Readable when events are waiting: a host may sleep on it beside its own events.
  int fd() const { return fd_; }
  // Whether a change has been seen that has not yet settled (as of the last Settled).
  bool pending() const { return pending_; }
  // When the last change of a settled one was seen, on the monotonic clock.
  uint64_t changed_at_ns() const { return changed_at_ns_; }
  // The names that changed in the settled change, as the events gave them (a folder that went
  // or came back by its path). Empty when the system lost count of the changes (its queue
  // overflowed), when anything may have changed.
  const std::vector<std::string>& changed() const { return reported_; }
  // The folders, as given, that are not there now (removed, or renamed away), as of the last
  // Settled; the watch waits for them.
  std::vector<std::string> missing() const;

  static uint64_t NowNs();

 private:
  // A name watched in a folder: one of the files, or a link's target.
  struct Name {
    std::string name;
    bool any_case;
  };
  struct Folder {
    std::string path;  // as given, "." for the current folder
    int wd = -1;       // -1 while there is no folder at the path
    std::vector<Name> names;
    bool given = false;  // a folder of the files themselves, not only of a link's target
    int error = 0;       // why the last watch of it failed
    // The folder the watch is on. A watch follows that folder wherever it goes, and says
    // nothing when a folder above it is renamed or a link on the way changes: the path is
    // looked at again for another folder there.
    uint64_t device = 0, inode = 0;
  };
  FileWatch(int fd, uint64_t settle_ns) : fd_(fd), settle_ns_(settle_ns) {}
  void Follow();
  void Add(Folder& folder);
  bool StillAtItsPath(const Folder& folder) const;
  void Rewatch(uint64_t now_ns);
  void TakeEvents(uint64_t now_ns);
  void Note(const std::string& name, uint64_t now_ns, bool complete = false);
  void Forget(Folder& folder);

  int fd_;
  uint64_t settle_ns_;
  std::vector<File> files_;
  std::vector<Folder> folders_;
  bool pending_ = false;
  bool overflowed_ = false;
  uint64_t changed_at_ns_ = 0;
  uint64_t due_ns_ = 0;  // when the pending change counts, unless another comes first
  std::vector<std::string> changed_, reported_;
};

// Why inotify refused, in words that say what to do when it is a limit of the system's.
std::string WatchError(int error);

}  // namespace host

// Following files as they are saved (Linux's inotify): each file's folder is watched rather than
// the file, so that an editor that writes a new file and renames it over the old one is seen, as
// is a file that appears only later. A change counts once the files have stayed unchanged for
// a settle time, so that a save written in several pieces starts one run, on the whole file.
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

  // Nullptr, with the reason in `why`, when a folder cannot be watched.
  static std::unique_ptr<FileWatch> Open(const std::vector<File>& files, uint64_t settle_ns,
                                         std::string& why);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Takes the events waiting. True, once, when a watched file has changed and nothing has
  // changed since for the settle time, at `now_ns` on the monotonic clock.
  bool Settled(uint64_t now_ns);
  // Whether a change has been seen that has not yet settled (as of the last Settled).
  bool pending() const { return pending_; }
  // When the last change of a settled one was seen, on the monotonic clock.
  uint64_t changed_at_ns() const { return changed_at_ns_; }
  // The names that changed in the settled change, as the events gave them.
  const std::vector<std::string>& changed() const { return reported_; }

  static uint64_t NowNs();

 private:
  struct Folder {
    int wd;
    std::vector<File> files;
  };
  FileWatch(int fd, uint64_t settle_ns) : fd_(fd), settle_ns_(settle_ns) {}
  void TakeEvents(uint64_t now_ns);
  bool Watched(int wd, const std::string& name) const;

  int fd_;
  uint64_t settle_ns_;
  std::vector<Folder> folders_;
  bool pending_ = false;
  uint64_t changed_at_ns_ = 0;
  std::vector<std::string> changed_, reported_;
};

}  // namespace host

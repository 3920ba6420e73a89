// The files the program finds on the page: the program's three, each the one the user dropped on
// the page or picked, or else the sample built into the page. Only those three names are ever
// taken, whatever else is dropped, and there are no folders: a dropped file can stand in for one
// of the program's files and for nothing else. The names come from the program's entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/dos/memory_file_system.h"

namespace host {

// The one of `names` (the program's, in lower case) that `name` is in any case, else nothing.
std::optional<std::string> ProgramFileName(std::string_view name,
                                           std::span<const std::string_view> names);

class PageFiles : public pc::FileSystem {
 public:
  // The program's files `names`, in the order it reads them; they outlive the files.
  explicit PageFiles(std::span<const std::string_view> names) : names_(names) {}
  std::span<const std::string_view> names() const { return names_; }

  // Puts `contents` in place of the program's file `name` (any case); `shown` is the name the
  // user's file had, which messages use. False, and nothing changes, for any other name.
  bool Put(std::string_view name, std::string shown, std::vector<uint8_t> contents);
  // Whether the file is the user's, not the page's sample.
  bool IsUsers(std::string_view name) const;

  pc::FileResult OpenRead(const std::vector<std::string>& directories, const std::string& name,
                          pc::ShareMode share) override;
  pc::FileResult Read(int handle, std::span<uint8_t> into) override;
  pc::FileResult Close(int handle) override;
  std::string HostFolder(const std::vector<std::string>& directories) const override;

 private:
  friend std::shared_ptr<PageFiles> SamplePageFiles(std::span<const std::string_view> names);

  std::span<const std::string_view> names_;
  pc::MemoryFileSystem files_;  // by the program's name, each shown by the name it came with
  std::set<std::string, std::less<>> users_;  // the program's names of the user's files
};

// The page's files `names` with the samples built into it, before the user drops any.
std::shared_ptr<PageFiles> SamplePageFiles(std::span<const std::string_view> names);

}  // namespace host

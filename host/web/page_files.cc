// The three program files of the page.
#include "host/web/page_files.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/web/sample_files.h"
#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/dos/memory_file_system.h"

namespace host {

std::optional<std::string> ProgramFileName(std::string_view name,
                                           std::span<const std::string_view> names) {
  const std::string lower = pc::LowerCase(name);
  // Only `name` is lowered, so `names` must be in lower case already. With "a.dat" in `names`,
  // "A.DAT" gives "a.dat" and "b.dat" gives nothing.
  if (std::find(names.begin(), names.end(), lower) == names.end()) return std::nullopt;
  return lower;
}

bool PageFiles::Put(std::string_view name, std::string shown, std::vector<uint8_t> contents) {
  // Checked before anything is stored, so a refused name changes neither the files nor the set of
  // the user's names.
  const std::optional<std::string> key = ProgramFileName(name, names_);
  if (!key) return false;
  // Stored under the sample's own key, the lower-case name, while `shown` keeps the spelling the
  // user's file had.
  files_.Add(*key, std::string(contents.begin(), contents.end()), std::move(shown));
  users_.insert(*key);
  return true;
}

bool PageFiles::IsUsers(std::string_view name) const {
  // Lowered as Put's keys are, or a name in capitals would not be found.
  return users_.find(pc::LowerCase(name)) != users_.end();
}

pc::FileResult PageFiles::OpenRead(const std::vector<std::string>& directories,
                                   const std::string& name, pc::ShareMode share) {
  return files_.OpenRead(directories, name, share);
}

pc::FileResult PageFiles::Read(int handle, std::span<uint8_t> into) {
  return files_.Read(handle, into);
}

pc::FileResult PageFiles::Close(int handle) { return files_.Close(handle); }

std::string PageFiles::HostFolder(const std::vector<std::string>& directories) const {
  return files_.HostFolder(directories);
}

std::shared_ptr<PageFiles> SamplePageFiles(std::span<const std::string_view> names) {
  // The object keeps the span, not a copy of the names, so their storage must outlive it.
  auto files = std::make_shared<PageFiles>(names);
  files->files_.host_folder = "the page's files";
  for (const std::string_view name : names) {
    const std::span<const uint8_t> sample = SampleFile(name);
    // Added directly, not through Put, which would mark the sample as the user's. A name without a
    // sample gets an empty file.
    files->files_.Add(std::string(name), std::string(sample.begin(), sample.end()),
                      std::string(name));
  }
  return files;
}

}  // namespace host

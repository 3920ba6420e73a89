// The three program files of the page.
#include "host/web/page_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "host/web/sample_files.h"
#include "pc/emulator/file_system.h"

namespace host {

std::optional<std::string> ProgramFileName(std::string_view name,
                                           std::span<const std::string_view> names) {
  const std::string lower = pc::LowerCase(name);
  if (std::find(names.begin(), names.end(), lower) == names.end()) return std::nullopt;
  return lower;
}

bool PageFiles::Put(std::string_view name, std::string shown, std::vector<uint8_t> contents) {
  const std::optional<std::string> key = ProgramFileName(name, names_);
  if (!key) return false;
  files_[*key] = File{std::move(shown), std::move(contents), true};
  return true;
}

bool PageFiles::IsUsers(std::string_view name) const {
  const auto it = files_.find(pc::LowerCase(name));
  return it != files_.end() && it->second.users;
}

pc::FileResult PageFiles::OpenRead(const std::vector<std::string>& directories,
                                   const std::string& name, pc::ShareMode) {
  if (!directories.empty()) return pc::FileResult::Fail(pc::FileStatus::kPathNotFound);
  const auto it = files_.find(pc::LowerCase(name));
  if (it == files_.end()) return pc::FileResult::Fail(pc::FileStatus::kFileNotFound);
  pc::FileResult r;
  r.handle = next_handle_++;
  r.host_name = it->second.shown;
  open_[r.handle] = Open{&it->second, 0};
  return r;
}

pc::FileResult PageFiles::Read(int handle, std::span<uint8_t> into) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return pc::FileResult::Fail(pc::FileStatus::kInvalidHandle);
  const std::vector<uint8_t>& data = it->second.file->contents;
  const size_t at = std::min(it->second.position, data.size());
  const size_t n = std::min(into.size(), data.size() - at);
  if (n > 0) std::memcpy(into.data(), data.data() + at, n);
  it->second.position = at + n;
  pc::FileResult r;
  r.count = static_cast<uint32_t>(n);
  return r;
}

pc::FileResult PageFiles::Close(int handle) {
  if (open_.erase(handle) == 0) return pc::FileResult::Fail(pc::FileStatus::kInvalidHandle);
  return {};
}

std::string PageFiles::HostFolder(const std::vector<std::string>&) const {
  return "the page's files";
}

std::shared_ptr<PageFiles> SamplePageFiles(std::span<const std::string_view> names) {
  auto files = std::make_shared<PageFiles>(names);
  for (const std::string_view name : names) {
    const std::span<const uint8_t> sample = SampleFile(name);
    files->files_[std::string(name)] = PageFiles::File{
        std::string(name), std::vector<uint8_t>(sample.begin(), sample.end()), false};
  }
  return files;
}

}  // namespace host

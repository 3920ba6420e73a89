// The check run again on the files the program read, and its lines about one of them.
#include "apps/explain_contents.h"

#include <vector>

#include "assets/check.h"
#include "pc/emulator/dos/dos.h"

namespace apps {

std::string ExplainContents(const pc::Dos& dos, std::string_view program,
                            const std::shared_ptr<pc::FileSystem>& files) {
  if (dos.first_file_failure()) return {};
  const auto& opened = dos.last_file_opened();
  if (!opened) return {};
  // The check names the files as the program does; the user's file may be named in any case.
  const std::string about = pc::LowerCase(opened->name) + ": ";
  const std::string start = std::string(program) + ": " + opened->name + " in " +
                            (opened->folder.empty() ? "the current folder" : opened->folder) + ": ";
  constexpr std::string_view kWarning = "warning: ";
  std::vector<std::string> failures, warnings;
  for (const std::string& line : assets::CheckFiles(files).lines) {
    if (line.compare(0, about.size(), about) != 0) continue;
    const std::string rest = line.substr(about.size());
    if (rest.compare(0, kWarning.size(), kWarning) == 0) {
      warnings.push_back(opened->name + ": " + rest);
    } else {
      failures.push_back(start + rest);
    }
  }
  // The check found nothing that stops the program in the file: its warnings alone explain no
  // report.
  if (failures.empty()) return {};
  std::string text;
  for (const std::vector<std::string>* lines : {&failures, &warnings}) {
    for (const std::string& line : *lines) text += (text.empty() ? "" : "\n") + line;
  }
  return text;
}

}  // namespace apps

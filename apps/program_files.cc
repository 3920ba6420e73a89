// The program's file names in the apps' texts.
#include "apps/program_files.h"

#include <array>
#include <utility>

namespace apps {

std::string ProgramFilesText() {
  std::string text;
  for (size_t i = 0; i < kProgramFiles.size(); ++i) {
    // Of three names, the second follows ", " and the last " and ".
    if (i > 0) text += i + 1 < kProgramFiles.size() ? ", " : " and ";
    text += kProgramFiles[i];
  }
  return text;
}

std::string WithFileNames(std::string_view text) {
  const std::array<std::pair<std::string_view, std::string>, 4> fields = {{
      {"{map}", viewer::kMapFileName},
      {"{grass}", viewer::kGrassFileName},
      {"{water}", viewer::kWaterFileName},
      {"{files}", ProgramFilesText()},
  }};
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (const auto& [field, value] : fields) {
      // Near the end substr returns what is left, which is too short to match a longer field. A
      // brace that starts no field is copied as it stands.
      if (text.substr(i, field.size()) == field) {
        // The value goes straight to the output and is not searched for fields again.
        out += value;
        i += field.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace apps

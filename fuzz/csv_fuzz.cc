// CSV as csv2map reads it. The parser must refuse the input with an Error naming the file, or
// give codes that the CSV written from them parses back to, and whose map file the program's own
// LoadMap reads as exactly those codes. Read as Tiled's CSV export, it must be refused the same
// way or give codes of grass, water or empty only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/files.h"
#include "assets/map_text.h"
#include "assets/tiled.h"
#include "fuzz/fuzz_support.h"
#include "pc/emulator/dos/memory_file_system.h"
#include "viewer/file_names.h"
#include "viewer/file_reader.h"

namespace {

void CheckTiledExport(const std::string& text) {
  assets::Warnings warnings;
  try {
    for (int16_t code : assets::ReadTiledCsv(text, "in.csv", warnings)) {
      if (code < 0 || code > 2) fuzz::Fail("a code other than 0, 1 and 2: " + std::to_string(code));
    }
  } catch (const assets::Error& e) {
    if (std::string(e.what()).rfind("in.csv", 0) != 0)
      fuzz::Fail(std::string("an error that does not name the file: ") + e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckTiledExport(text);
  viewer::TileCodes codes;
  try {
    codes = assets::ParseCsv(text, "in.csv");
  } catch (const assets::Error& e) {
    if (std::string(e.what()).rfind("in.csv", 0) != 0)
      fuzz::Fail(std::string("an error that does not name the file: ") + e.what());
    return 0;
  }
  if (assets::ParseCsv(assets::CsvText(codes), "out.csv") != codes)
    fuzz::Fail("the CSV written from the codes reads back differently");
  auto fs = std::make_shared<pc::MemoryFileSystem>();
  fs->Add(viewer::kMapFileName, assets::MapFileText(codes));
  pc::EmulatedPc machine(assets::LoaderConfig(fs));
  viewer::FileReader reader(machine);
  if (reader.LoadMap() != codes) fuzz::Fail("LoadMap reads the written map file differently");
  return 0;
}

// Tiled's maps as tmx2map reads them: the input is a .tmx or .tmj. The reader must refuse it with
// an Error or give 2,500 codes of grass, water or empty, and never inflate a layer's data past
// the layer's size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/tiled.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  assets::Warnings warnings;
  try {
    const viewer::TileCodes codes = assets::ReadTiledMap(text, "in.tmx", {1, 2}, warnings);
    for (int16_t code : codes) {
      if (code < 0 || code > 2) fuzz::Fail("a code other than 0, 1 and 2: " + std::to_string(code));
    }
  } catch (const assets::Error& e) {
    if (std::string(e.what()).rfind("in.tmx: ", 0) != 0)
      fuzz::Fail(std::string("an error that does not name the file: ") + e.what());
  }
  return 0;
}

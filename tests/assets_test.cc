// The file conversions: Tiled's maps in every layer format (files saved by Tiled itself among
// them) and the errors of unusable ones, map2tmx's output read back, tiles between tile files and
// PNGs in every PNG form, CSV in and the map file out, and the check of a folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/check.h"
#include "assets/files.h"
#include "assets/map_text.h"
#include "assets/png_io.h"
#include "assets/tile.h"
#include "assets/tiled.h"
#include "host/files/quote.h"
#include "pc/emulator/dos/memory_file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "tests/support/program_fixture.h"
#include "tests/support/run_program.h"
#include "viewer/file_reader.h"

namespace {

using assets::Error;
using assets::Warnings;
using pc::MemoryFileSystem;
using testing::HasSubstr;
using viewer::TileCodes;

// The path is taken from TILEDEMO_SOURCE_DIR, so a test names its fixture by its place in the
// source tree, not by the directory it runs in.
std::string SourceFile(const std::string& relative) {
  return testing_support::ReadWholeFile(std::string(TILEDEMO_SOURCE_DIR) + "/" + relative);
}

// The codes the viewer's LoadMap reads from this map text.
TileCodes Loaded(const std::string& map_text) {
  // LoadMap takes no file name, so the text has to be stored as "map1.map" for it to be found. The
  // file system is shared with the machine through LoaderConfig, and the codes come from the
  // viewer's own loader, not from a parser written for the tests.
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->Add("map1.map", map_text);
  pc::EmulatedPc machine(assets::LoaderConfig(fs));
  viewer::FileReader reader(machine);
  return reader.LoadMap();
}

// What Error `f` throws, or "" when it throws none.
template <typename F>
std::string ErrorOf(F&& f) {
  // Exceptions of types other than Error are not caught here, so they leave the helper and fail
  // the test. A caller that expects a message also fails when nothing is thrown, because "" then
  // differs from the expected text.
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Each warning gets its own line feed and an empty list gives "". Comparing the joined text with a
// literal therefore checks the wording, the number and the order of the warnings at once.
std::string Joined(const Warnings& warnings) {
  std::string all;
  for (const std::string& w : warnings) all += w + "\n";
  return all;
}

// ---- Tiled maps

// The map the Tiled test files were made from (source.map, the sample map as it was then, rows
// 42-49 grass) with the cells they change (tests/assets/tiled/make_sources.py): one cell empty,
// two flipped, which read as unflipped.
TileCodes TiledFixtureMap() {
  // Codes are indexed as column + 50 * row, so the cell emptied below is column 3, row 4, index
  // 203. The two flipped cells need no change here, since a flip does not alter the code that is
  // read.
  TileCodes codes = Loaded(SourceFile("tests/assets/tiled/source.map"));
  codes[3 + 50 * 4] = 0;
  return codes;
}

// One expected map serves all seven files, five XML and two JSON, so a difference in any format
// shows as a difference from the same codes. The empty braces passed to ReadTiledMap leave the
// grass and water ids at their defaults.
TEST(TiledMaps, FilesSavedByTiledReadAsTheSameMapInEveryFormat) {
  const TileCodes expected = TiledFixtureMap();
  for (const char* name :
       {"xml.tmx", "csv.tmx", "base64.tmx", "zlib.tmx", "gzip.tmx", "csv.tmj", "zlib.tmj"}) {
    SCOPED_TRACE(name);
    Warnings warnings;
    const TileCodes codes = assets::ReadTiledMap(
        SourceFile(std::string("tests/assets/tiled/") + name), name, {}, warnings);
    EXPECT_EQ(codes, expected);
    // This must be an ASSERT: with no warning in the list, the index 0 below would read outside
    // the vector. The two flipped cells share one warning that carries their count.
    ASSERT_EQ(warnings.size(), 1u) << Joined(warnings);
    EXPECT_EQ(
        warnings[0],
        std::string(name) + ": 2 tiles are flipped or rotated; the viewer draws them as they are");
  }
}

// Writes 32-bit ids low byte first, the order of Tiled's binary layer data. Shifting makes the
// result independent of the byte order of the host: 0x20000007 becomes 07 00 00 20. The 2,500 ids
// of a full layer give 10,000 bytes.
std::string LittleEndian(const std::vector<uint32_t>& ids) {
  std::string bytes;
  for (uint32_t id : ids)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(id >> (8 * k)));
  return bytes;
}

// Packs three bytes into 24 bits and cuts those into four 6-bit digits. Missing bytes count as
// zero bits and their digits become '='. The two bytes 01 02 give v = 0x010200, whose digits are
// 0, 16 and 8, so the result is "AQI=".
std::string Base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to uint8_t comes before widening because a char may be signed: a byte such as 0xFF
    // would otherwise widen to a negative number and set bits belonging to its neighbours.
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    // One byte left gives 2 digits, two give 3, and three or more give 4.
    const size_t digits = std::min<size_t>(3, bytes.size() - i) + 1;  // the rest is padding
    for (size_t k = 0; k < 4; ++k) out += k < digits ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// Compresses in a single call, with either wrapper around the same deflate data, so the tests can
// build zlib and gzip layers of any content without fixture files.
std::string Compressed(const std::string& bytes, bool gzip) {
  z_stream z{};
  // The window bits choose the wrapper: 15 is a 32 KiB window with a zlib header, and adding 16,
  // hence 31, asks zlib for a gzip header and trailer instead.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized for the worst case up front, because deflate is called only once with
  // Z_FINISH and must find room for the whole stream. The resize after it cuts the string to the
  // bytes really written.
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  // zlib declares next_in without const unless built otherwise, hence the cast. deflate only reads
  // from it, so the caller's string stays unchanged.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The ids go on one line with no comma after the last: {1, 2, 3} gives "1,2,3" and an empty list
// gives "". The same text serves as CSV layer data and as the inside of a JSON array.
std::string Csv(const std::vector<uint32_t>& ids) {
  std::string text;
  for (size_t i = 0; i < ids.size(); ++i)
    text += std::to_string(ids[i]) + (i + 1 < ids.size() ? "," : "");
  return text;
}

// A .tmx of one layer; `map_attributes` and `layer_attributes` replace the usual ones.
std::string Tmx(
    const std::string& data,
    const std::string& map_attributes = R"(orientation="orthogonal" width="50" height="50")",
    const std::string& layer_attributes = R"(name="ground" width="50" height="50")") {
  // The attribute strings are inserted whole, so a test can leave out the orientation, add
  // infinite="1" or change one size while the rest of the document stays valid. The data argument
  // brings its own <data> element, encoding included.
  return "<?xml version=\"1.0\"?>\n<map version=\"1.8\" " + map_attributes +
         " tilewidth=\"16\" tileheight=\"16\">\n <layer " + layer_attributes + ">\n  " + data +
         "\n </layer>\n</map>\n";
}

// The JSON counterpart of Tmx. The layer's size is fixed at 50 x 50, and layer_fields supplies
// "data" with its encoding and compression. Commas are written around both arguments, so neither
// may be empty.
std::string Tmj(
    const std::string& layer_fields,
    const std::string& map_fields = R"("orientation":"orthogonal","width":50,"height":50)") {
  return "{" + map_fields + R"(,"type":"map","layers":[{"type":"tilelayer","name":"ground",)" +
         R"("width":50,"height":50,)" + layer_fields + "}]}";
}

// Cells divisible by 7 hold 2, the others divisible by 5 hold 0, and the rest hold 1; cell 35 is
// divisible by both and holds 2. The pattern is not symmetric, so swapping rows and columns shows:
// cell 1 (column 1, row 0) is 1, while cell 50 (column 0, row 1) is 0.
std::vector<uint32_t> Pattern() {
  std::vector<uint32_t> ids(2500);
  for (int i = 0; i < 2500; ++i)
    ids[i] = static_cast<uint32_t>(i % 7 == 0 ? 2 : i % 5 == 0 ? 0 : 1);
  return ids;
}

// With the default tile ids, id 1 is grass and id 2 is water, the same numbers as the viewer's
// codes, and both sides run row by row. The pattern therefore carries over index by index with no
// translation.
TileCodes PatternCodes() {
  TileCodes codes{};
  const std::vector<uint32_t> ids = Pattern();
  for (int i = 0; i < 2500; ++i) codes[i] = static_cast<int16_t>(ids[i]);
  return codes;
}

// The same 2,500 ids are written in eight ways and must each read as PatternCodes without a
// warning. The base64 case has line breaks and spaces around its data, so the reader has to skip
// white space there.
TEST(TiledMaps, EveryLayerEncodingReadsRowByRow) {
  const std::vector<uint32_t> ids = Pattern();
  const std::string raw = LittleEndian(ids);
  struct Case {
    const char* what;
    std::string text;
  };
  std::string xml_tiles;
  // An empty cell is written as a tile element with no gid, which has to read as id 0 and still
  // take up its place; otherwise the cells after it would shift.
  for (uint32_t id : ids)
    xml_tiles += id ? "<tile gid=\"" + std::to_string(id) + "\"/>" : "<tile/>";
  for (const Case& c : {
           Case{"xml", Tmx("<data>" + xml_tiles + "</data>")},
           Case{"csv", Tmx("<data encoding=\"csv\">\n" + Csv(ids) + "\n</data>")},
           Case{"base64", Tmx("<data encoding=\"base64\">\n   " + Base64(raw) + "\n  </data>")},
           Case{"zlib", Tmx("<data encoding=\"base64\" compression=\"zlib\">" +
                            Base64(Compressed(raw, false)) + "</data>")},
           Case{"gzip", Tmx("<data encoding=\"base64\" compression=\"gzip\">" +
                            Base64(Compressed(raw, true)) + "</data>")},
           Case{"json array", Tmj("\"data\":[" + Csv(ids) + "]")},
           Case{"json base64", Tmj("\"encoding\":\"base64\",\"data\":\"" + Base64(raw) + "\"")},
           Case{"json gzip", Tmj(R"("encoding":"base64","compression":"gzip","data":")" +
                                 Base64(Compressed(raw, true)) + "\"")},
       }) {
    SCOPED_TRACE(c.what);
    Warnings warnings;
    EXPECT_EQ(assets::ReadTiledMap(c.text, "in", {}, warnings), PatternCodes());
    EXPECT_EQ(Joined(warnings), "");
  }
}

// Several oddities share one map, so the comparison of the warnings also fixes their order:
// further layers, then flips, then foreign tiles. The first layer sits inside a group and after an
// object group, so layers have to be found in nested groups too.
TEST(TiledMaps, TileIdsFlipsGroupsAndFurtherLayers) {
  std::vector<uint32_t> ids(2500, 5);
  // The top bits of an id are Tiled's flip flags. Once they are removed, 0x80000007 is tile 7,
  // which the ids {5, 7} given below make water, so the cell reads as code 2 and counts as one
  // flip.
  ids[1] = 7 | 0x80000000;  // water, flipped
  ids[2] = 9;
  ids[3] = 0x20000000;  // a flag on an empty cell is no flip
  const std::string text =
      "<?xml version=\"1.0\"?><map orientation=\"orthogonal\" width=\"50\" "
      "height=\"50\"><objectgroup name=\"things\"/><group name=\"g\"><layer "
      "name=\"first\" width=\"50\" height=\"50\"><data encoding=\"csv\">" +
      Csv(ids) +
      "</data></layer></group><layer name=\"second\" width=\"50\" "
      "height=\"50\"><data encoding=\"csv\">" +
      Csv(std::vector<uint32_t>(2500, 1)) + "</data></layer></map>";
  Warnings warnings;
  // The ids given here replace the defaults: 5 becomes code 1 and 7 becomes code 2. The second
  // layer holds id 1 throughout, which is neither of them, so taking it by mistake would make cell
  // 0 read as 0 instead of 1.
  const TileCodes codes = assets::ReadTiledMap(text, "in.tmx", {5, 7}, warnings);
  EXPECT_EQ(codes[0], 1);
  EXPECT_EQ(codes[1], 2);
  EXPECT_EQ(codes[2], 0);
  EXPECT_EQ(codes[3], 0);
  EXPECT_EQ(Joined(warnings),
            "in.tmx: 2 tile layers; only the first, 'first', is converted\n"
            "in.tmx: 1 tile is flipped or rotated; the viewer draws it as it is\n"
            "in.tmx: 1 cell holds a tile other than grass (5) and water (7) and becomes empty: "
            "tile id 9 (--grass and --water name the tile ids drawn as grass and water)\n");
}

// The cases go from broken syntax through foreign documents and unsuitable maps to damaged layer
// data. Where a message gives a position, lines and columns count from 1: in the second line of
// the trailing-comma case, the brace that stands where a key should be is the eighth character.
TEST(TiledMaps, MapsTheViewerCannotShowAreRefusedSayingWhy) {
  const std::string csv = "<data encoding=\"csv\">" + Csv(Pattern()) + "</data>";
  // Used by the cut-off case: its zlib stream is valid, but only the first 40 bytes are kept. The
  // oversized gzip case instead unpacks to 16 MiB, or 4,194,304 ids, from a small text.
  const std::string raw = LittleEndian(Pattern());
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case& c : {
           Case{"", "in: empty"},
           Case{"<map", "in: line 1: a tag in <map> is broken or not closed with '>'"},
           Case{"<map>\n<a></b></map>",
                "in: line 2: <a>, opened here, is closed by a closing tag of another name"},
           Case{"<map><!-- x", "in: line 1: a comment is not closed with -->"},
           Case{"{\"width\":",
                "in: line 1: the JSON ends early, with a bracket or quote not closed"},
           Case{"{\n \"a\":1,}", "in: line 2, column 8: a key in double quotes was expected"},
           Case{"{}\n\n x", "in: line 3, column 2: more follows the JSON's end; it reads 'x'"},
           Case{"\n map,", "in: line 2: not a Tiled map: a .tmx is XML"},
           Case{"<tileset/>", "in: not a Tiled map: its first element is <tileset>"},
           Case{"[1,2]", "in: not a Tiled map"},
           // Another editor's room file: JSON, but none of a Tiled map's own members.
           Case{R"({"name":"room1","width":50,"height":50,"instances":[]})",
                "in: not a Tiled map: a Tiled map's JSON has its orientation and layers"},
           Case{Tmx(csv, R"(orientation="isometric" width="50" height="50")"),
                "in: an 'isometric' map; the viewer's map is orthogonal (in Tiled: Map > Map "
                "Properties, Orientation)"},
           Case{Tmx(csv, R"(orientation="hexagonal" width="50" height="50")"),
                "in: a 'hexagonal' map; the viewer's map is orthogonal"},
           Case{Tmx(csv, R"(width="50" height="50")"),
                "in: a map of no orientation; the viewer's map is orthogonal"},
           Case{Tmx(csv, R"(orientation="orthogonal" width="60" height="50")"),
                "in: the map is 60 x 50 tiles; the viewer's map is 50 x 50 (in Tiled: Map > "
                "Resize Map)"},
           Case{Tmx(csv, R"(orientation="orthogonal" width="50" height="50" infinite="1")"),
                "in: an infinite map"},
           Case{Tmj("\"data\":[]",
                    R"("orientation":"orthogonal","width":50,"height":50,"infinite":true)"),
                "in: an infinite map"},
           Case{Tmx(csv, R"(orientation="orthogonal" width="50" height="50")",
                    R"(name="small" width="49" height="50")"),
                "in: the tile layer 'small' is 49 x 50; the viewer's map is 50 x 50"},
           Case{"<map orientation=\"orthogonal\" width=\"50\" height=\"50\"><objectgroup/></map>",
                "in: the map has no tile layer"},
           Case{Tmx("<data encoding=\"csv\">" + Csv(std::vector<uint32_t>(2499, 1)) + "</data>"),
                "in: the layer holds 2,499 tiles; the map has 2,500"},
           Case{Tmx("<data encoding=\"csv\">" + Csv(std::vector<uint32_t>(2501, 1)) + "</data>"),
                "in: the layer holds more than 2,500 tiles"},
           Case{Tmx("<data encoding=\"csv\">1,2,x</data>"),
                "in: the layer's CSV data holds 'x' where a tile id should be"},
           Case{Tmx("<data encoding=\"base64\">AQ!A</data>"),
                "in: the layer's base64 data is not base64"},
           Case{Tmx("<data encoding=\"base64\" compression=\"zstd\">KLUv</data>"),
                "in: the layer's data is compressed with 'zstd'"},
           Case{Tmx("<data encoding=\"base64\" compression=\"zlib\">" +
                    Base64(Compressed(raw, false).substr(0, 40)) + "</data>"),
                "in: the layer's zlib data is damaged or cut short"},
           // A small stream that would inflate far past one layer is stopped at the layer's size.
           Case{Tmx("<data encoding=\"base64\" compression=\"gzip\">" +
                    Base64(Compressed(std::string(1 << 24, '\1'), true)) + "</data>"),
                "in: the layer holds more than 2,500 tiles"},
           Case{Tmj("\"data\":[1,-2]"),
                "in: the layer's data holds '-2' where a tile id should be"},
           Case{Tmj("\"data\":[1,4294967296]"),
                "in: the layer's data holds '4294967296' where a tile id should be"},
       }) {
    Warnings warnings;
    const std::string error = ErrorOf([&] { assets::ReadTiledMap(c.text, "in", {}, warnings); });
    // Only the start of the message is compared, so an expected text may stop before the advice
    // that follows it. If nothing is thrown, the message is "" and the comparison fails. The input
    // is cut to 200 characters in the failure output because some cases run to thousands.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text.substr(0, 200);
  }
}

// The one warnings list is used throughout and is never cleared. It has to be empty up to the odd
// codes, because the comparison after them covers the whole list.
TEST(TiledMaps, Map2TmxReadsBackAsTheSameMap) {
  Warnings warnings;
  // The quotes in the image name check that it is escaped: unescaped, they would end the XML
  // attribute early and the document could not be read back.
  const std::string tmx = assets::TmxText(PatternCodes(), "my \"tiles\".png", "in.map", warnings);
  EXPECT_EQ(Joined(warnings), "");
  EXPECT_THAT(tmx,
              HasSubstr(R"(<image source="my &quot;tiles&quot;.png" width="32" height="16"/>)"));
  EXPECT_EQ(assets::ReadTiledMap(tmx, "out.tmx", {}, warnings), PatternCodes());
  EXPECT_EQ(Joined(warnings), "");

  // Codes the viewer shows empty are empty cells in the editor, and come back as 0.
  TileCodes odd = PatternCodes();
  // One code above the known range and one below it. Cell 10 is empty in the pattern already, but
  // cell 11 is grass, so the later comparison shows that its code really becomes 0 on the way.
  odd[10] = 7;
  odd[11] = -1;
  const std::string odd_tmx = assets::TmxText(odd, "t.png", "in.map", warnings);
  EXPECT_EQ(Joined(warnings),
            "in.map: 2 cells hold codes other than 0, 1 and 2; the viewer draws them empty and "
            "the .tmx has them as empty cells\n");
  // The array now turns into the expected result. This has to come after TmxText has seen the odd
  // codes.
  odd[10] = odd[11] = 0;
  EXPECT_EQ(assets::ReadTiledMap(odd_tmx, "out.tmx", {}, warnings), odd);
}

// The tileset is one 32 x 16 picture with grass in the left cell and water in the right. The test
// looks at pixels on both sides of each border where the content should change.
TEST(TiledMaps, TheTilesetShowsEachTileAsTheViewerDrawsItInItsCell) {
  // Pixels are stored row by row, so index 17 in a tile 16 wide is column 1, row 1. That is the
  // pixel expected to be transparent below.
  assets::Tile grass{16, 16, std::vector<uint8_t>(256, 2)};
  grass.pixels[17] = 0;                                           // the key colour
  const assets::Tile water{8, 16, std::vector<uint8_t>(128, 1)};  // the left half of its cell
  Warnings warnings;
  // The last argument is the largest number of pixels accepted. The tileset has 32 x 16 = 512,
  // more than the 256 allowed for a single tile, so a larger limit is given.
  const assets::PngPicture png =
      assets::DecodePng(assets::TilesetPng(grass, water, warnings), "tiles", 1000);
  EXPECT_EQ(Joined(warnings),
            "water is 8 x 16: its tile shows what the viewer draws of it inside the 16 x 16 "
            "cell\n");
  // The size has to be certain before the lambda below is used, since it computes offsets for rows
  // 32 pixels wide without checking them.
  ASSERT_EQ(png.width, 32);
  ASSERT_EQ(png.height, 16);
  // A pixel takes four bytes, red, green, blue and alpha, so pixel (1, 1) begins at byte (32 + 1)
  // * 4 = 132.
  auto pixel = [&](int x, int y) {
    assets::Rgba p;
    std::memcpy(p.data(), &png.rgba[(y * 32 + x) * 4], 4);
    return p;
  };
  const std::vector<assets::Rgba>& vga = assets::VgaPalette();
  EXPECT_EQ(pixel(0, 0), vga[2]);
  EXPECT_EQ(pixel(1, 1)[3], 0);
  // The water cell begins at x = 16 and the tile is 8 wide, so x = 23 is its last column and x =
  // 24 the first that must stay transparent.
  EXPECT_EQ(pixel(16, 5), vga[1]);
  EXPECT_EQ(pixel(23, 15), vga[1]);
  EXPECT_EQ(pixel(24, 0)[3], 0);
  EXPECT_EQ(pixel(31, 15)[3], 0);
}

// Reads a tileset back into tiles and expects identical palette indices, not merely similar
// colours. Index 0 must survive as the key colour although the palette also has an opaque black.
TEST(TiledMaps, TheTilesetSplitsBackIntoTheTilesItWasMadeOf) {
  assets::Tile grass{16, 16, std::vector<uint8_t>(256, 2)};
  grass.pixels[17] = 0;  // the key colour stays the key colour
  assets::Tile water{16, 16, std::vector<uint8_t>(256, 1)};
  // The bottom right pixel of the right cell is the last of the whole picture, so a split that is
  // off by a row or a column would lose or move it.
  water.pixels[255] = 40;
  Warnings warnings;
  const std::string png = assets::TilesetPng(grass, water, warnings);
  const assets::TilePair tiles = assets::TilesFromTileset(png, "tiles.png", warnings);
  EXPECT_EQ(Joined(warnings), "");
  EXPECT_EQ(tiles.grass.pixels, grass.pixels);
  EXPECT_EQ(tiles.water.pixels, water.pixels);
  EXPECT_EQ(tiles.water.width, 16);
}

TEST(TiledMaps, ATilesetOfAnotherSizeIsRefusedSayingWhat) {
  struct Size {
    int width, height;
  };
  // Half the needed width, the right width with twice the height, and the right height with too
  // much width: a check of only one dimension would let one of them through.
  const Size cases[] = {{16, 16}, {32, 32}, {48, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // With 255 in every channel the picture is opaque white, so it holds no transparency or odd
    // colour that could be the cause of the error instead of its size.
    const std::vector<uint8_t> rgba(static_cast<size_t>(c.width) * c.height * 4, 255);
    Warnings warnings;
    try {
      assets::TilesFromTileset(assets::EncodeRgbaPng(c.width, c.height, rgba), "set.png", warnings);
      // Reached only when no exception came. Without it a picture that was accepted would pass the
      // test unnoticed.
      ADD_FAILURE() << "taken";
    } catch (const assets::Error& e) {
      EXPECT_THAT(e.what(), ::testing::StartsWith("set.png: "));
    }
  }
}

// ---- Tiles

// A PNG written by libpng's simplified writer in any of its formats.
std::string SimplePng(int width, int height, png_uint_32 format, const std::vector<uint8_t>& data) {
  png_image image;
  // libpng's simplified interface needs the structure zeroed before its version is set, above all
  // the opaque pointer, which must be null before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  png_alloc_size_t size = 0;
  // Called without a buffer, libpng only works out the size. The second call then writes the PNG
  // into a string of that size and sets the size to what was used. A row stride of 0 means rows
  // packed without gaps, so the data must hold width x height x channels bytes.
  png_image_write_to_memory(&image, nullptr, &size, 0, data.data(), 0, nullptr);
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, data.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Decoding and conversion run in sequence, and both get the name "in.png", which is why the
// messages expected below begin with it. A picture above kMaxTilePixels is refused by the decoder,
// so the conversion does not see it.
assets::Tile TileOfPng(const std::string& png, Warnings& warnings) {
  return assets::TileFromPicture(assets::DecodePng(png, "in.png", assets::kMaxTilePixels), "in.png",
                                 warnings);
}

TEST(Tiles, EveryIndexRoundTripsThroughThePngNen2PngWrites) {
  // All 256 colours once each, among them the VGA palette's repeated blacks (0, 16, 248-255).
  assets::Tile tile{16, 16, {}};
  // 37 is odd and so shares no factor with 256, which makes this a permutation: i from 0 to 255
  // gives each index exactly once, starting 11, 48, 85. Neighbouring pixels differ, so a shifted
  // pixel shows.
  for (int i = 0; i < 256; ++i) tile.pixels.push_back(static_cast<uint8_t>((i * 37 + 11) % 256));
  Warnings warnings;
  EXPECT_EQ(TileOfPng(assets::TilePng(tile, 1, "t"), warnings).pixels, tile.pixels);
  EXPECT_EQ(Joined(warnings), "");

  // At scale 3 the picture has 48 x 48 = 2,304 pixels, which is why the limit passed here is far
  // above that of a tile.
  const assets::PngPicture big = assets::DecodePng(assets::TilePng(tile, 3, "t"), "t", 10000);
  ASSERT_EQ(big.width, 48);
  // The indices and the palette are compared directly below, which makes sense only for a PNG that
  // was written with a palette.
  ASSERT_TRUE(big.indexed);
  // Each tile pixel becomes a 3 x 3 block. Integer division finds its source: picture pixel (47,
  // 4) comes from column 15, row 1, index 1 * 16 + 15 = 31.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      ASSERT_EQ(big.indices[y * 48 + x], tile.pixels[y / 3 * 16 + x / 3]);
  EXPECT_EQ(big.palette[0][3], 0) << "the key colour is transparent";
  // Indices 0 and 16 are both black, so only alpha tells them apart in the PNG. If 16 were
  // transparent too, it would be read back as the key colour.
  EXPECT_EQ(big.palette[16][3], 255);
}

// Black is expected as index 16 and not 0, because index 0 is reserved for pixels of alpha 0.
// Palette entry 255 is a repeated black and also comes back as 16, so of equal colours the lowest
// opaque index is taken.
TEST(Tiles, ColoursOfEveryPngFormMatchTheVgaPalette) {
  const std::vector<assets::Rgba>& vga = assets::VgaPalette();
  struct Case {
    const char* what;
    std::string png;
    std::vector<uint8_t> expected;
    std::string warnings;
  };
  // Flattens colours into the byte layout SimplePng expects, dropping the alpha byte for the RGB
  // format, which has three channels to a pixel.
  auto rgb = [](std::initializer_list<assets::Rgba> colours, bool alpha) {
    std::vector<uint8_t> data;
    for (const assets::Rgba& c : colours)
      data.insert(data.end(), c.begin(), c.begin() + (alpha ? 4 : 3));
    return data;
  };
  // The colour "off" is 3 away from palette entry 40 in two channels, and the square root of 9 + 9
  // is about 4.24, the 4.2 in the expected warning. "clear" has a colour that must be ignored
  // since its alpha is 0, and "faint" has the exact colour of entry 2 but half alpha.
  const assets::Rgba black{0, 0, 0, 255}, red = vga[40], off{vga[40][0], 3, 3, 255},
                                          clear{9, 9, 9, 0},
                                          faint{vga[2][0], vga[2][1], vga[2][2], 128};
  // A palette PNG whose entries are not the VGA colours at their indices: matched by colour,
  // its index 0 a colour like any other.
  std::vector<assets::Rgba> shuffled = {vga[44], vga[40], black};
  for (const Case& c : {
           Case{"rgb",
                SimplePng(4, 1, PNG_FORMAT_RGB, rgb({black, red, off, vga[255]}, false)),
                {16, 40, 40, 16},
                "in.png: 1 pixel is not a colour of the VGA default palette and takes the "
                "nearest (largest colour error 4.2); --preview shows the tile\n"},
           Case{"rgba",
                SimplePng(3, 1, PNG_FORMAT_RGBA, rgb({clear, faint, red}, true)),
                {0, 2, 40},
                "in.png: 1 pixel is partly transparent and becomes opaque; only alpha 0 is the "
                "key colour\n"},
           Case{"grey", SimplePng(2, 1, PNG_FORMAT_GRAY, {0, 255}), {16, 15}, ""},
           Case{"other palette",
                assets::EncodeIndexedPng(3, 1, {0, 1, 2}, shuffled),
                {44, 40, 16},
                ""},
       }) {
    SCOPED_TRACE(c.what);
    Warnings warnings;
    const assets::Tile tile = TileOfPng(c.png, warnings);
    EXPECT_EQ(tile.pixels, c.expected);
    const std::string all = Joined(warnings);
    // Compares just the beginning, because the warning about the tile's size follows in each case:
    // none of these pictures is 16 x 16.
    EXPECT_EQ(all.substr(0, c.warnings.size()), c.warnings);
    EXPECT_THAT(all, HasSubstr("is not a full tile"));
  }
}

TEST(Tiles, PngsTheLoaderCouldNotHoldAreRefusedWithoutBeingKept) {
  // 17 x 16 is 272 pixels, one column more than a full tile.
  EXPECT_EQ(ErrorOf([] {
              Warnings w;
              TileOfPng(SimplePng(17, 16, PNG_FORMAT_GRAY, std::vector<uint8_t>(272)), w);
            }),
            "in.png: 17 x 16 pixels; a tile holds at most 256 (16 x 16 for a full tile)");
  // A picture too large is read through only for its errors, a row at a time, so a header
  // claiming a huge one costs a row, not the picture: here the data of its one row ends early.
  const std::string one = SimplePng(1, 1, PNG_FORMAT_GRAY, {0});
  std::string header = one;
  // The width and height are big-endian numbers at bytes 16 and 20 of a PNG. Setting the second
  // byte of each to 0Fh turns 00000001h into 000F0001h, which is 983,041.
  header[17] = header[21] = '\x0F';  // 983,041 x 983,041 pixels
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(header.data() + 12), 17));
  // The header chunk's checksum covers 17 bytes from offset 12, its type and 13 data bytes, and is
  // stored at offset 29, high byte first. It has to be renewed after the change, or the reader
  // would stop at the checksum and not get as far as the size.
  for (int k = 0; k < 4; ++k) header[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
  const std::string huge = ErrorOf([&] { assets::DecodePng(header, "h.png", 256); });
  EXPECT_THAT(huge, testing::StartsWith("h.png: not a readable PNG: "));
  EXPECT_THAT(huge, HasSubstr("983041 x 983041 pixels; a tile holds at most 256"));
  EXPECT_EQ(ErrorOf([] { assets::DecodePng("GIF89a....", "x.png", 256); }),
            "x.png: not a PNG file");
  // Cutting 20 bytes removes the 12-byte end chunk and the last 8 bytes of the chunk before it, so
  // the signature and the header are still good and the failure comes later.
  EXPECT_THAT(ErrorOf([&] { assets::DecodePng(one.substr(0, one.size() - 20), "c.png", 256); }),
              HasSubstr("c.png: not a readable PNG"));
}

// The file is first compared byte by byte at its start, then loaded by the viewer's FileReader and
// turned back into a tile, so writer and loader are checked against each other.
TEST(Tiles, TileFilesHoldTheSpriteImageTheLoaderReads) {
  const assets::Tile tile{8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  const std::string file = assets::TileFile(tile);
  // The length 11 is given explicitly because the literal contains zero bytes; without it the
  // string would end at the first of them.
  EXPECT_EQ(file.substr(0, 11), std::string("\xFD\x00\x90\x00\x00\x14\x00\x40\x00\x02\x00", 11));
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->Add("t.nen", file);
  pc::Config config;
  config.file_system = fs;
  pc::EmulatedPc machine(config);
  viewer::FileReader reader(machine);
  const assets::Tile back = assets::TileFromImage(reader.LoadMemoryImage("t.nen"));
  EXPECT_EQ(back.width, 8);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, tile.pixels);
  // The width word's low three bits are not part of the width.
  viewer::ImageBytes image{};
  // The width word counts eight to a pixel: 87h is 135, and 135 / 8 is 16 with the remainder 7
  // dropped.
  image[0] = 0x87;
  image[2] = 1;
  EXPECT_EQ(assets::TileFromImage(image).width, 16);
  // A tile without pixels can exist in memory, but TilePng must refuse it, and the message uses
  // the name passed to it.
  const assets::Tile empty{0, 16, {}};
  EXPECT_THAT(ErrorOf([&] { assets::TilePng(empty, 1, "e.nen"); }),
              HasSubstr("e.nen: the image is empty (0 x 16)"));
}

// ---- CSV and the map file

std::string PatternCsv(const std::string& separator = ",", const std::string& end = "\n") {
  // Writes rows as lines, the way the map looks on screen. The separator goes between codes and
  // `end` after the last of each row, so tests can vary spacing and line ends without touching the
  // codes.
  std::string text;
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 50; ++c)
      text += std::to_string(PatternCodes()[c + 50 * r]) + (c < 49 ? separator : end);
  return text;
}

TEST(MapText, CsvRowsAreScreenRows) {
  EXPECT_EQ(assets::CsvText(PatternCodes()), PatternCsv());
  // The variants a spreadsheet or an editor may produce: a space after the comma with CR LF, a
  // byte order mark with an extra empty line at the end, and blanks and tabs around the comma.
  for (const std::string& text : {PatternCsv(), PatternCsv(", ", "\r\n"),
                                  "\xEF\xBB\xBF" + PatternCsv() + "\n", PatternCsv(" ,\t")}) {
    EXPECT_EQ(assets::ParseCsv(text, "in.csv"), PatternCodes());
  }
  std::string quoted = PatternCsv();
  // Cell 0 of the pattern is 2, a single character, so replacing one character puts quotes around
  // that first code and leaves the rest alone.
  quoted.replace(0, 1, "\"2\"");
  EXPECT_EQ(assets::ParseCsv(quoted, "in.csv"), PatternCodes());
}

// All codes in the pattern are one digit, so a row is 50 digits, 49 commas and a line feed, 100
// bytes in all. The columns expected below follow from that, counted from 1.
TEST(MapText, CsvThatIsNotFiftyRowsOfFiftyCodesSaysWhere) {
  const std::string good = PatternCsv();
  const size_t line2 = good.find('\n') + 1;
  struct Case {
    std::string text;
    std::string error;
  };
  // The first case searches back from before the final line feed and so drops exactly the last
  // row. Cutting three characters from row 1 leaves 97, or 49 codes, and the error is placed at
  // column 98. Appending ",1" to its 99 characters puts the code too many at column 101.
  for (const Case& c : {
           Case{good.substr(0, good.rfind('\n', good.size() - 2) + 1), "in.csv: 49 rows"},
           Case{good + good.substr(0, line2), "in.csv:51:1: more than 50 rows"},
           Case{good.substr(0, line2) + "\n" + good.substr(line2), "in.csv:2:1: an empty line"},
           Case{good.substr(0, line2 - 3) + "\n" + good.substr(line2),
                "in.csv:1:98: row 1 has 49 codes; a row holds 50"},
           Case{good.substr(0, line2 - 1) + ",1\n" + good.substr(line2),
                "in.csv:1:101: more than 50 codes in row 1"},
           Case{"1,x" + good.substr(3), "in.csv:1:3: 'x' is not a tile code"},
           Case{"32768" + good.substr(1), "in.csv:1:1: '32768' is not a tile code"},
           Case{"1.5" + good.substr(1), "in.csv:1:1: '1.5' is not a tile code"},
           Case{"," + good.substr(1), "in.csv:1:1: '' is not a tile code"},
       }) {
    const std::string error = ErrorOf([&] { assets::ParseCsv(c.text, "in.csv"); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
}

// The map file is stored by columns while TileCodes run by rows, so writing has to transpose. The
// two extreme values stand next to the corner in different directions and are the limits of a
// 16-bit code.
TEST(MapText, TheMapFileLoadsAsExactlyTheCodes) {
  TileCodes codes = PatternCodes();
  codes[1] = -32768;  // column 1, row 0
  codes[50] = 32767;  // column 0, row 1
  const std::string text = assets::MapFileText(codes);
  EXPECT_EQ(Loaded(text), codes);
  // Line n is column n, and every line ends in CR LF.
  EXPECT_EQ(text.substr(0, text.find("\r\n")).substr(0, 8), "2,32767,");
  // The first line feed must come directly after the first CR. The counts below extend this to the
  // whole file: if all 50 line feeds follow a CR, none stands alone.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  size_t lines = 0, crlf = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    lines += text[i] == '\n';
    crlf += text[i] == '\n' && i > 0 && text[i - 1] == '\r';
  }
  EXPECT_EQ(lines, 50u);
  EXPECT_EQ(crlf, 50u);
}

// ---- check

struct Checked {
  // True when no file made the check fail. Warnings leave it true, so tests look at the lines as
  // well.
  bool ok;
  std::string lines;
};

// Builds a folder in memory and checks it. An empty string leaves that file out instead of adding
// an empty one, which is how the tests get "File not found". Tests that are about the map can pass
// it alone and get tiles of one colour.
Checked Check(const std::string& map, const std::string& grass = testing_support::SolidTile(2),
              const std::string& water = testing_support::SolidTile(1)) {
  auto fs = std::make_shared<MemoryFileSystem>();
  if (!map.empty()) fs->Add("map1.map", map);
  if (!grass.empty()) fs->Add("grass.nen", grass);
  if (!water.empty()) fs->Add("water.nen", water);
  const assets::CheckResult result = assets::CheckFiles(fs);
  // Checked on each call, so the tests with missing or broken files also show that nothing is left
  // open after a failure.
  EXPECT_EQ(fs->open_count(), 0);
  return {result.ok, Joined(result.lines)};
}

// 50 lines of 50 values, line n being map column n, each line ended by `end`.
std::string Lines(const std::string& end, const std::function<int(int, int)>& code) {
  // Writes the map file's own layout, the transpose of PatternCsv: the value for column c and row
  // r is item 50 * c + r. No comma stands before the line end, so that alone must separate the
  // last value from the next line.
  std::string text;
  for (int c = 0; c < 50; ++c)
    for (int r = 0; r < 50; ++r) text += std::to_string(code(c, r)) + (r < 49 ? "," : end);
  return text;
}

// A map longer than 4 GiB: its items' places count on past the channel's 32-bit position, so
// the message of a map of 4 GiB and 5 bytes names byte 4,294,967,301, not byte 5.
TEST(Check, OffsetsCountOnPastFourGibibytes) {
  // The object keeps its state between calls, so the steps must run in order on the same one. A
  // position lower than the previous counts as a wrap and adds 4 GiB: after FFFFFFF0h, 5 becomes
  // 100000005h. The repeated 5 must not add again, whereas 1 after 6 does.
  assets::FileOffset offset;
  struct Step {
    uint32_t position;
    uint64_t offset;
  };
  for (const Step& s :
       {Step{0, 0}, Step{4000, 4000}, Step{0xFFFFFFF0u, 0xFFFFFFF0u}, Step{5, 0x100000005u},
        Step{5, 0x100000005u}, Step{6, 0x100000006u}, Step{1, 0x200000001u}}) {
    EXPECT_EQ(offset(s.position), s.offset) << s.position;
  }
}

TEST(Check, AGoodFolderIsOkWithItsCounts) {
  // Ten columns of 50 cells are water, 500 in all, and the other 40 are grass, 2,000. Rows 42 to
  // 49 are 8 x 50 = 400 cells, the number in the warning.
  const Checked c = Check(Lines("\r\n", [](int col, int) { return col < 10 ? 2 : 1; }));
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.lines,
            "map1.map: warning: rows 42-49 hold 400 tiles, which the viewer never shows: its view "
            "ends at row 41\n"
            "OK: 2,000 grass, 500 water and 0 empty cells\n");
}

TEST(Check, AnLfOnlyMapNamesTheFirstMergedItems) {
  // Rows alternate 1 and 2, so a line begins with 1 and ends with 2, and two values that merge
  // give 21, a number not otherwise in the map.
  const Checked c = Check(Lines("\n", [](int, int r) { return r % 2 + 1; }));
  EXPECT_FALSE(c.ok);
  // Line 1 ends "...,1,2" and line 2 begins "1,2,...": its last value and the next line's first
  // make item 49, "2\n1", which reads as 21.
  EXPECT_THAT(c.lines,
              HasSubstr("map1.map: warning: lines end in LF alone; a line feed does not end an "
                        "item, so the last value of a line and the first of the next read as one "
                        "(end lines with CR LF): 49 such items: item 49 (column 0, row 49) at byte "
                        "98, '2\\x0A1', reads as 21; item 98 (column 1, row 48) at byte 198, "
                        "'2\\x0A1', reads as 21; item 147 (column 2, row 47) at byte 298, "
                        "'2\\x0A1', reads as 21; and 46 more\n"));
  // The 49 joins between lines turn 2,500 values into 2,451 items, numbered 0 to 2,450. The next
  // one wanted, 2,451, is 49 * 50 + 1, so column 49, row 1. The file has 50 lines of 100 bytes,
  // and the item would begin at its end, byte 5,000.
  EXPECT_THAT(c.lines, HasSubstr("map1.map: the viewer stops with \"Input past end of file\": the "
                                 "file ends before this item begins: item 2,451 (column 49, row "
                                 "1) at byte 5,000, after 2,451 items\n"));
}

TEST(Check, WhatTheViewerStopsAtAndWhereInTheFile) {
  const std::string ones = Lines("\r\n", [](int, int) { return 1; });
  struct Case {
    std::string map;
    std::string line;
  };
  for (const Case& c : {
           Case{ones.substr(0, ones.size() - 3),
                "map1.map: the viewer stops with \"Input past end of file\": the file ends before "
                "this item begins: item 2,499 (column 49, row 49) at byte 5,047, after 2,499 "
                "items"},
           Case{std::string(ones).replace(103, 1, "40000"),
                "map1.map: the viewer stops with \"Overflow\": the value lies outside -32768 to "
                "32767: item 51 (column 1, row 1) at byte 103, '40000'\n"},
           Case{"5.5%\r\n" + ones, "map1.map: the viewer stops with \"Type mismatch\""},
           Case{"", "map1.map: the viewer stops with \"File not found\"\n"},
       }) {
    const Checked checked = Check(c.map);
    EXPECT_FALSE(checked.ok);
    EXPECT_THAT(checked.lines, HasSubstr(c.line));
    // The closing summary must not appear after a failure, or a reader could take the folder for
    // usable.
    EXPECT_THAT(checked.lines, testing::Not(HasSubstr("OK")));
  }
}

TEST(Check, WarningsAMapAuthorNeeds) {
  // Column 3 has zeros in its first three rows, and column 4 starts with 7, which is item 4 * 50 =
  // 200. With the text put into item 0 below, which reads as 0, that makes four zeros and five
  // empty cells.
  std::string map = Lines("\r\n", [](int c, int r) {
    return c == 3 && r < 3 ? 0 : c == 4 && r == 0 ? 7 : 1;
  });
  map.replace(0, 1, "abc");
  // Four more items after a complete map. The replacement above added two bytes to the 5,050 of
  // the plain file, so they begin at byte 5,052.
  map += "1,2,3\r\n4\r\n";
  const Checked c = Check(map);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.lines,
            "map1.map: warning: 1 item is not a number and reads as 0: item 0 (column 0, row 0) "
            "at byte 0, 'abc'\n"
            "map1.map: warning: 5 cells hold codes other than 1 (grass) and 2 (water) and show "
            "empty: code 0 in 4, first item 0; code 7 in 1, first item 200\n"
            "map1.map: warning: 4 items after the 2,500th are never read, from byte 5,052 on\n"
            "map1.map: warning: rows 42-49 hold 400 tiles, which the viewer never shows: its view "
            "ends at row 41\n"
            "OK: 2,495 grass, 0 water and 5 empty cells\n");
}

// Hexadecimal and octal digits past 32 bits are ignored by the loader; check says so, and only
// for those items.
TEST(Check, RadixNumbersCutAt32BitsAreWarnedOf) {
  std::string map = Lines("\r\n", [](int, int) { return 1; });
  // Makes sure that the six characters replaced next are exactly the first three items, so the
  // items after them keep their numbers.
  ASSERT_EQ(map.substr(0, 6), "1,1,1,");
  // The second item fills 32 bits exactly with eight digits and must not be warned of. In the
  // octal item the first eleven digits, a 3 and ten 7s, already make 32 one bits, which is -1, and
  // the twelfth is ignored. The first two items take 15 and 11 bytes, so it begins at byte 26.
  map.replace(0, 6, "&HFFFFFFFFFFFF,&HFFFFFFFF,&O377777777777,");
  const Checked c = Check(map);
  EXPECT_TRUE(c.ok);
  EXPECT_THAT(c.lines,
              HasSubstr("map1.map: warning: 2 hexadecimal or octal items have more digits than 32 "
                        "bits hold; the viewer reads each up to the digit that overflows and "
                        "ignores the rest (&HFFFFFFFFFFFF reads as -1): item 0 (column 0, row 0) "
                        "at byte 0, '&HFFFFFFFFFFFF', reads as -1; item 2 (column 0, row 2) at "
                        "byte 26, '&O377777777777', reads as -1\n"));
}

TEST(Check, TileFilesAreCheckedEvenAfterTheMapFails) {
  const std::string map = Lines("\r\n", [](int, int) { return 1; });
  // Map and grass are left out and water is present but narrow. All three are expected in the
  // result, in that order, so a failure must not end the check early.
  const Checked missing =
      Check("", "", testing_support::TileFile(8, 16, std::vector<uint8_t>(128, 3)));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.lines,
            "map1.map: the viewer stops with \"File not found\"\n"
            "grass.nen: the viewer stops with \"File not found\"\n"
            "water.nen: warning: a 8 x 16 image: the viewer draws it from each cell's top-left "
            "corner in its own size, not filling the 16 x 16 cell exactly\n");
  // The explicit length keeps the zero bytes in the three-byte file, which is shorter than a
  // header. The water file is complete, but its image has no size, which is only a warning.
  const Checked short_file = Check(map, std::string("\xFD\0\0", 3), testing_support::ImageFile(""));
  EXPECT_EQ(short_file.lines,
            "map1.map: warning: rows 42-49 hold 400 tiles, which the viewer never shows: its view "
            "ends at row 41\n"
            "grass.nen: the viewer stops with \"Bad file mode\": the file is shorter than its "
            "7-byte header\n"
            "water.nen: warning: the image is empty (0 x 0); its cells show nothing\n");
}

// Item texts in check's lines are quoted as every message quotes input: one line, at most 40
// characters.
TEST(Check, ItemTextsAreShownOnOneLine) {
  struct Case {
    std::string text, quoted;
  };
  // The limit of 40 counts bytes: after 39 letters the two-byte character would end at byte 41, so
  // it is dropped whole. Literals such as "\x9B" "2J" are written in two parts because a
  // hexadecimal escape would take in the digit 2 that follows.
  for (const Case& c : {
           Case{"1\n2\t\"\x01", "'1\\x0A2\\x09\"\\x01'"},
           Case{std::string(50, '7'), "'" + std::string(40, '7') + "'..."},
           // Printable UTF-8 stays as it is and is never cut in half; anything else of 80h and
           // up is a byte: a stray byte, a cut character, an overlong form, a C1 control (CSI).
           Case{"gr\xC3\xBCn \xE2\x82\xAC", "'gr\xC3\xBCn \xE2\x82\xAC'"},
           Case{std::string(39, 'a') + "\xC3\xBC", "'" + std::string(39, 'a') + "'..."},
           Case{"\x89PNG", "'\\x89PNG'"},
           Case{"\xC3", "'\\xC3'"},
           Case{"\xC0\xAF", "'\\xC0\\xAF'"},
           Case{"\xC2\x9B"
                "2J",
                "'\\xC2\\x9B2J'"},
           Case{"\x9B"
                "2J",
                "'\\x9B2J'"},
       }) {
    EXPECT_EQ(host::Quote(c.text), c.quoted);
  }
}

}  // namespace

// tiledemo-assets as a user runs it: the round trips through the viewer's own files (a CSV made
// into a map reads back from the running program as the same CSV; a PNG made into a tile comes
// back as the same pixels; a map through Tiled's format comes back byte for byte), check on a
// folder, and the command line's exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/counts.h"
#include "assets/files.h"
#include "assets/png_io.h"
#include "assets/tile.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

using Result = testing_support::ProgramResult;

// Runs the built tools as child processes in a scratch folder and judges them by exit code,
// standard output, standard error and the files they leave. A test writes its inputs with Write,
// or copies samples, starts the tool through Assets or Run, then asserts on the Result and on what
// Read finds. Commands in one test share that folder, so a later step often consumes an earlier
// step's output and the order of calls matters. googletest builds a new fixture object for each
// test, so no members carry over. Free helpers below build maps and take tile files apart.
class AssetsToolTest : public ::testing::Test {
 protected:
  // Runs `program` with `args` in the test's folder, or in `sub` inside it.
  Result Run(const std::string& program, const std::string& args, const std::string& sub = ".") {
    // Only the program is quoted here, so its path may hold spaces. The arguments go in as
    // written, and a caller must put its own single quotes round a path, as the tests do with
    // Sample(). The default "." leaves the working folder at folder_ itself.
    return testing_support::RunProgram(folder_ / sub, "'" + program + "' " + args);
  }
  Result Assets(const std::string& args) { return Run(TILEDEMO_ASSETS_PATH, args); }

  std::string Read(const std::string& name) {
    return testing_support::ReadWholeFile((folder_ / name).string());
  }
  void Write(const std::string& name, const std::string& contents) {
    // Makes the folders on the way, so Write("lf/MAP1.MAP", ...) also creates lf/ and later
    // copy_file calls into it work. For a plain name the parent is folder_.
    fs::create_directories((folder_ / name).parent_path());
    assets::WriteFile((folder_ / name).string(), contents);
  }
  // Builds on the source folder's path and not on folder_, since the samples are not copied to the
  // scratch folder unless a test does so.
  static std::string Sample(const std::string& name) {
    return std::string(TILEDEMO_SOURCE_DIR) + "/data/" + name;
  }

  testing_support::ScratchFolder scratch_{"assets_tool_test"};
  // Must stay declared after scratch_: members are initialised in order of declaration, and this
  // one takes its path from scratch_.
  const fs::path folder_ = scratch_.path();
};

// 50 rows of 50 codes with neither rows nor columns alike, so a transposed map would show.
std::string AsymmetricCsv() {
  // The first test that matches decides a cell. Row 0, column 0 gives 0 % 5 == 0, so 2; row 0,
  // column 1 gives 1, being right of the diagonal; row 3, column 0 gives 9 % 5 = 4, is not right
  // of it, and ends as 3 % 4 = 3. Code 3 is thus in the map too: it must survive a round trip,
  // though the tool counts it as empty.
  std::string csv;
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 50; ++c)
      csv += std::to_string((c * c + 3 * r) % 5 == 0 ? 2
                            : c > r                  ? 1
                                                     : (c + r) % 4) +
             (c < 49 ? "," : "\n");
  return csv;
}

// Takes the text by value because it turns the commas into spaces in place. Line ends are white
// space to the stream, so two texts with the same numbers compare equal however they are laid out.
// Reading stops at the first thing that is not an integer.
std::vector<int> Numbers(std::string text) {
  for (char& c : text)
    if (c == ',') c = ' ';
  std::istringstream in(text);
  std::vector<int> values;
  for (int v; in >> v;) values.push_back(v);
  return values;
}

TEST_F(AssetsToolTest, ACsvMadeIntoAMapIsWhatTheRunningProgramLoads) {
  Write("view/in.csv", AsymmetricCsv());
  const Result made = Assets("csv2map view/in.csv view/map1.map");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // The three counts add up to 2,500, the whole 50 x 50 map; the 511 take in code 3 as well as
  // code 0.
  EXPECT_EQ(made.out, "view/map1.map: 1,234 grass, 755 water and 511 empty cells\n");
  fs::copy_file(Sample("grass.nen"), folder_ / "view/grass.nen");
  fs::copy_file(Sample("water.nen"), folder_ / "view/water.nen");
  // The program runs inside view/, where the map and both tiles lie, so "../codes.txt" lands in
  // the test's own folder, where Read looks for it.
  const Result replay = Run(TILEDEMO_REPLAY_PATH, "--map-out ../codes.txt", "view");
  ASSERT_EQ(replay.exit_code, 0) << replay.out << replay.err;
  // Compared as numbers, so the layout of the program's dump does not matter; the CSV from map2csv
  // below is held to the exact text.
  EXPECT_EQ(Numbers(Read("codes.txt")), Numbers(AsymmetricCsv()));

  // And map2csv gives the CSV back as written.
  ASSERT_EQ(Assets("map2csv view/map1.map back.csv").exit_code, 0);
  EXPECT_EQ(Read("back.csv"), AsymmetricCsv());
}

TEST_F(AssetsToolTest, APngMadeIntoATileComesBackAsTheSamePixels) {
  // RGBA, every pixel a VGA colour or fully transparent.
  const std::vector<assets::Rgba>& vga = assets::VgaPalette();
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 256; ++i) {
    // Every ninth pixel is clear; the others take palette entries 1 to 255, since (i * 7) % 255 is
    // at most 254. Pixel 1, for instance, takes entry 8. Entry 0 is left out because index 0 is
    // what marks a transparent pixel in a tile.
    const assets::Rgba c = i % 9 == 0 ? assets::Rgba{0, 0, 0, 0} : vga[1 + (i * 7) % 255];
    rgba.insert(rgba.end(), c.begin(), c.end());
  }
  Write("in.png", assets::EncodeRgbaPng(16, 16, rgba));
  const Result to_nen = Assets("png2nen in.png tile.nen");
  ASSERT_EQ(to_nen.exit_code, 0) << to_nen.err;
  EXPECT_EQ(to_nen.err, "") << "no pixel moved";
  // 7 bytes of header, 4 of width and height, and 16 x 16 = 256 pixels of one byte make 267.
  EXPECT_EQ(Read("tile.nen").size(), 267u);
  ASSERT_EQ(Assets("nen2png tile.nen out.png").exit_code, 0);
  const assets::PngPicture back = assets::DecodePng(Read("out.png"), "out.png", 256);
  ASSERT_EQ(back.rgba.size(), rgba.size());
  for (size_t p = 0; p < 256; ++p) {
    // A clear pixel need only come back clear: the colour under a zero alpha is not compared. An
    // opaque one must match in its three colour bytes, its alpha having been checked just before.
    const bool clear = rgba[p * 4 + 3] == 0;
    ASSERT_EQ(back.rgba[p * 4 + 3], clear ? 0 : 255) << p;
    if (!clear) {
      ASSERT_EQ(std::memcmp(&back.rgba[p * 4], &rgba[p * 4], 3), 0) << p;
    }
  }

  // A colour off the palette moves, and says so.
  rgba[4] = 1;
  // Byte 4 is the red of pixel 1, which is opaque as 1 % 9 is not 0. So exactly one pixel leaves
  // the palette, and the warning uses the singular. It is a warning only: the exit code stays 0.
  Write("off.png", assets::EncodeRgbaPng(16, 16, rgba));
  const Result off = Assets("png2nen off.png off.nen");
  EXPECT_EQ(off.exit_code, 0);
  EXPECT_EQ(off.err,
            "tiledemo-assets: warning: off.png: 1 pixel is not a colour of the VGA default "
            "palette and takes the nearest (largest colour error 28.0); --preview shows the "
            "tile\n");
}

TEST_F(AssetsToolTest, AMapThroughTiledsFormatComesBackByteForByte) {
  // The same command runs twice, first without its output folder and then with it, which shows
  // that map2tmx reports a missing folder and does not create it.
  const Result out = Assets("map2tmx '" + Sample("map1.map") + "' edit/map.tmx");
  EXPECT_EQ(out.exit_code, 74) << "edit/ does not exist";
  fs::create_directories(folder_ / "edit");
  const Result made = Assets("map2tmx '" + Sample("map1.map") + "' edit/map.tmx");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const assets::PngPicture tileset = assets::DecodePng(Read("edit/map-tiles.png"), "t", 1000);
  // Two tiles of 16 x 16 side by side.
  EXPECT_EQ(tileset.width, 32);
  EXPECT_EQ(tileset.height, 16);
  // The image is named without "edit/", relative to the map file beside it, so the two can be
  // moved together.
  EXPECT_THAT(Read("edit/map.tmx"), HasSubstr("<image source=\"map-tiles.png\""));
  ASSERT_EQ(Assets("tmx2map edit/map.tmx back.map").exit_code, 0);
  EXPECT_EQ(Read("back.map"), testing_support::ReadWholeFile(Sample("map1.map")));
}

TEST_F(AssetsToolTest, AMap2TmxThatFailsLeavesNoTilesetBehind) {
  // The map goes to a stream, so its tileset would be map1-tiles.png in the current folder: a
  // FIFO nobody reads, and a device that is always full.
  ASSERT_EQ(::mkfifo((folder_ / "unread.tmx").c_str(), 0666), 0);
  // Linux's /dev/full opens for writing but fails each write with "no space left", so this case
  // gets past the open and breaks later than the FIFO does.
  fs::create_symlink("/dev/full", folder_ / "full.tmx");
  for (const char* out : {"unread.tmx", "full.tmx"}) {
    SCOPED_TRACE(out);
    const Result r = Assets("map2tmx '" + Sample("map1.map") + "' " + out);
    EXPECT_EQ(r.exit_code, 74) << r.err;
    EXPECT_FALSE(fs::exists(folder_ / "map1-tiles.png"));
    // The two entries are the FIFO and the link made above. Counting them catches a leftover under
    // any name, a temporary file included, which the check for the tileset alone would miss.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
  }
}

TEST_F(AssetsToolTest, CheckSaysWhatTheViewerWillDo) {
  const Result good = Assets("check '" + std::string(TILEDEMO_SOURCE_DIR) + "/data'");
  EXPECT_EQ(good.exit_code, 0);
  // The sample's rows 42-49, which the viewer never shows, are empty: nothing to warn of.
  EXPECT_EQ(good.out, "OK: 1,815 grass, 285 water and 400 empty cells\n");

  std::string lf = testing_support::ReadWholeFile(Sample("map1.map"));
  // Drops the CR and keeps the LF, one pair at a time, until none is left.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  Write("lf/MAP1.MAP", lf);  // found without regard to case, as DOS does
  fs::copy_file(Sample("grass.nen"), folder_ / "lf/grass.nen");
  fs::copy_file(Sample("water.nen"), folder_ / "lf/water.nen");
  const Result merged = Assets("check lf");
  EXPECT_EQ(merged.exit_code, 1);
  EXPECT_THAT(merged.out, HasSubstr("map1.map: warning: lines end in LF alone"));
  // The map file holds its items column by column, so item 49 is the last of column 0. The 49
  // one-digit codes before it, each with a comma, take 98 bytes. With LF alone the item does not
  // end at the line's end: "0", LF and the next column's "1" read as a single item. Items joined
  // this way leave the file too few, hence the end-of-file message expected next.
  EXPECT_THAT(merged.out,
              HasSubstr("item 49 (column 0, row 49) at byte 98, '0\\x0A1', reads as 1;"));
  EXPECT_THAT(merged.out, HasSubstr("\"Input past end of file\""));

  // Five bytes holding two items, so item 2 would have to begin at byte 5, which is the end. The
  // folder has no tiles either, and check must report both faults in one run instead of stopping
  // at the first.
  Write("short/map1.map", "1,2\r\n");
  const Result early = Assets("check short");
  EXPECT_EQ(early.exit_code, 1);
  EXPECT_THAT(early.out, HasSubstr("map1.map: the viewer stops with \"Input past end of file\": "
                                   "the file ends before this item begins: item 2 (column 0, row "
                                   "2) at byte 5, after 2 items"));
  EXPECT_THAT(early.out, HasSubstr("grass.nen: the viewer stops with \"File not found\""));

  // A folder that cannot be entered is an input error, 66, as distinct from the 1 for a folder
  // that was examined and found wanting.
  const Result nowhere = Assets("check no-such-folder");
  EXPECT_EQ(nowhere.exit_code, 66);
  EXPECT_THAT(nowhere.err, HasSubstr("cannot enter no-such-folder"));
}

TEST_F(AssetsToolTest, EveryCommandHasHelpAndItsUsageErrors) {
  for (const char* command :
       {"png2nen", "nen2png", "csv2map", "map2csv", "tmx2map", "map2tmx", "check"}) {
    SCOPED_TRACE(command);
    const Result help = Assets(std::string(command) + " --help");
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind(std::string("usage: tiledemo-assets ") + command, 0), 0u);
    EXPECT_EQ(help.out.find('{'), std::string::npos) << "a file name left out: " << help.out;
    // The unknown option must win over the argument count: "check a b" alone is refused for too
    // many arguments, yet here check too has to name --bogus.
    const Result bogus = Assets(std::string(command) + " a b --bogus");
    EXPECT_EQ(bogus.exit_code, 64);
    EXPECT_EQ(bogus.err.rfind(std::string("tiledemo-assets ") + command +
                                  ": unknown option --bogus\nusage: tiledemo-assets " + command,
                              0),
              0u)
        << bogus.err;
  }
  // One file serves two commands. As a CSV its first row has 3 codes where 50 are due; as a map it
  // runs out after 3 items.
  Write("bad.csv", "1,2,3\n");
  // A valid tile, so that the nen2png cases fail for their option or output and not for their
  // input. For png2nen the same file is the wrong kind of input.
  Write("t.nen", testing_support::ReadWholeFile(Sample("grass.nen")));
  struct Case {
    std::string args;
    int exit_code;
    std::string err;
  };
  // The codes follow sysexits.h: 64 usage, 65 bad data, 66 input that cannot be opened, 74 output
  // that cannot be written. Cases with 64 name files that do not exist, such as in.png and a.tmx,
  // so the command line has to be judged before an input is looked for.
  for (const Case& c : {
           Case{"", 64, "tiledemo-assets: a command is needed\n"},
           Case{"draw", 64, "tiledemo-assets: unknown command draw\n"},
           Case{"png2nen in.png", 64, "tiledemo-assets png2nen: too few arguments\n"},
           Case{"check a b", 64, "tiledemo-assets check: too many arguments\n"},
           Case{"nen2png t.nen t.png --scale 0", 64,
                "tiledemo-assets nen2png: --scale takes 1 to 64\n"},
           Case{"nen2png t.nen t.png --scale", 64,
                "tiledemo-assets nen2png: --scale needs a value\n"},
           Case{"tmx2map a.tmx b.map --grass x", 64,
                "tiledemo-assets tmx2map: --grass takes a tile id from 1 to 268435455\n"},
           Case{"csv2map none.csv out.map", 66, "tiledemo-assets: none.csv: No such file"},
           Case{"map2csv none.map out.csv", 66,
                "tiledemo-assets: none.map: the viewer stops with \"File not found\"\n"},
           Case{"csv2map bad.csv out.map", 65, "tiledemo-assets: bad.csv:1:6: row 1 has 3 codes"},
           Case{"map2csv bad.csv out.csv", 65,
                "tiledemo-assets: bad.csv: the viewer stops with \"Input past end of file\""},
           Case{"png2nen t.nen out.nen", 65, "tiledemo-assets: t.nen: not a PNG file\n"},
           Case{"nen2png t.nen no/such/folder.png", 74,
                "tiledemo-assets: no/such/folder.png: cannot be written"},
       }) {
    SCOPED_TRACE(c.args);
    const Result r = Assets(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // Compares only as much of the message as the case gives, so a case may leave out the tail,
    // such as the usage text.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
  // A conversion that fails on its input must not leave an output file, not even an empty one.
  EXPECT_FALSE(fs::exists(folder_ / "out.map"));
  EXPECT_FALSE(fs::exists(folder_ / "out.nen"));
}

// A tile file's pixels, after its 7-byte header and the image's width and height words.
std::vector<uint8_t> TilePixels(const std::string& file) {
  // 7 + 2 + 2 = 11 bytes come before the pixels. The file must be at least that long, so callers
  // first assert that the command succeeded.
  return std::vector<uint8_t>(file.begin() + 11, file.end());
}

// Counts the pixels of index 0, the one the viewer treats as transparent.
int KeyPixels(const std::vector<uint8_t>& pixels) {
  return static_cast<int>(std::count(pixels.begin(), pixels.end(), 0));
}

TEST_F(AssetsToolTest, OnlyAPngInTheVgaPaletteHasAKeyColourIndex) {
  const std::vector<assets::Rgba>& vga = assets::VgaPalette();
  const assets::Rgba sand{0xC2, 0xB2, 0x80, 255}, brown{0x80, 0x60, 0x30, 255};
  // A sand tile as an image editor saves it: its most common colour is entry 0. Every fourth
  // pixel is brown, and in the second picture the first 10 pixels are clear by tRNS.
  std::vector<uint8_t> sand_indices(256, 0);
  // Sets pixels 1, 5, 9 and so on, 64 of the 256, leaving pixel 0 and the majority as entry 0. If
  // index 0 were taken for the key colour whatever the palette, 192 opaque sand pixels would turn
  // transparent.
  for (int i = 0; i < 256; i += 4) sand_indices[i + 1] = 1;
  std::vector<uint8_t> clear_indices = sand_indices;
  // Overwrites the brown at 1, 5 and 9 as well, so exactly 10 pixels are clear and 246 are left to
  // be moved.
  std::fill(clear_indices.begin(), clear_indices.begin() + 10, 2);
  // nen2png's palette: the VGA colours, entry 0 transparent.
  std::vector<assets::Rgba> vga_palette = vga;
  vga_palette[0][3] = 0;
  std::vector<uint8_t> vga_indices(256, 40);
  // The top row of 16 is index 0 and the other rows are index 40, so pixel 16 is the first that
  // must still read 40 in the tile.
  std::fill(vga_indices.begin(), vga_indices.begin() + 16, 0);
  struct Case {
    const char* what;
    std::string png;
    int key_pixels;
    std::string out;
  };
  for (const Case& c : {
           Case{"sand", assets::EncodeIndexedPng(16, 16, sand_indices, {sand, brown}), 0,
                "t.nen: a 16 x 16 tile; 0 transparent pixels, 256 moved to the nearest VGA "
                "colour (largest colour error 49.0)\n"},
           Case{"sand, partly clear",
                assets::EncodeIndexedPng(16, 16, clear_indices, {sand, brown, {0, 0, 0, 0}}), 10,
                "t.nen: a 16 x 16 tile; 10 transparent pixels, 246 moved to the nearest VGA "
                "colour (largest colour error 49.0)\n"},
           Case{"vga", assets::EncodeIndexedPng(16, 16, vga_indices, vga_palette), 16,
                "t.nen: a 16 x 16 tile; 16 transparent pixels, 0 moved to the nearest VGA "
                "colour (largest colour error 0.0)\n"},
       }) {
    SCOPED_TRACE(c.what);
    Write("t.png", c.png);
    const Result r = Assets("png2nen t.png t.nen");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The report is the tool's own account; the pixels are counted again from the file so that a
    // right message over a wrong tile fails.
    const std::vector<uint8_t> pixels = TilePixels(Read("t.nen"));
    ASSERT_EQ(pixels.size(), 256u);
    EXPECT_EQ(KeyPixels(pixels), c.key_pixels);
    if (c.key_pixels == 16) {
      EXPECT_EQ(pixels[16], 40) << "a VGA palette keeps its indices";
    }
  }
}

TEST_F(AssetsToolTest, ThePreviewShowsTheSourceBesideTheTileAsTheViewerDrawsIt) {
  const assets::Rgba sand{0xC2, 0xB2, 0x80, 255};
  std::vector<uint8_t> indices(256, 0);
  indices[17] = 1;  // (1, 1) clear
  // Entry 1 has the same red, green and blue as the sand and differs only in alpha, so a preview
  // that ignored alpha would paint pixel (1, 1) as sand and fail below.
  Write("t.png", assets::EncodeIndexedPng(16, 16, indices, {sand, {0xC2, 0xB2, 0x80, 0}}));
  const Result r = Assets("png2nen t.png t.nen --preview p.png");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("p.png: the source at the left, the tile as the viewer draws it "
                               "at the right, 8 times as large\n"));
  // The size is asserted before any pixel is read, because the lambda at() indexes the buffer
  // without a bounds check.
  const assets::PngPicture p = assets::DecodePng(Read("p.png"), "p.png", 1 << 20);
  ASSERT_EQ(p.width, 33 * 8) << "16 pixels, a band of 1, 16 pixels; each 8 x 8";
  ASSERT_EQ(p.height, 16 * 8);
  auto at = [&](int x, int y) {
    assets::Rgba c;
    std::memcpy(c.data(), &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4], 4);
    return c;
  };
  // Pixel 0 of the tile is opaque sand, so its index tells which VGA colour was chosen. The test
  // looks that colour up instead of fixing it, and expects the right half to show it.
  const uint8_t drawn = TilePixels(Read("t.nen"))[0];
  const assets::Rgba vga_sand = assets::VgaPalette()[drawn];
  EXPECT_EQ(at(3, 3), sand) << "the source";
  // Each source pixel is 8 wide, so the tile starts at x = 17 * 8 = 136, after 16 pixels and the
  // band; the 3 is an offset to land inside the first enlarged pixel.
  EXPECT_EQ(at(17 * 8 + 3, 3), vga_sand) << "the tile";
  EXPECT_EQ(at(16 * 8 + 3, 3), (assets::Rgba{0x80, 0x80, 0x80, 255})) << "the band between";
  // The clear pixel: the chequer shows through the source, the viewer's black in the tile.
  EXPECT_NE(at(8 + 1, 8 + 1), sand);
  // Both points lie in the enlarged pixel (1, 1), which covers 8 to 15 each way. They are 4 apart,
  // so the chequer has to change within one source pixel.
  EXPECT_NE(at(8 + 1, 8 + 1), at(8 + 5, 8 + 1)) << "a chequer";
  EXPECT_EQ(at(17 * 8 + 8 + 1, 8 + 1), (assets::Rgba{0, 0, 0, 255}));
}

TEST_F(AssetsToolTest, TilesInTheRowsTheViewerNeverShowsAreNamedAndMarked) {
  // Grass in map row 43, water in rows 46-49, and in row 44 a code the viewer shows empty.
  auto code = [](int c, int r) {
    // Gives 1 tile in row 43 and 2 in each of rows 46 to 49, 9 in all. The 50 sevens of row 44 are
    // not tiles, so the warnings must skip that row.
    return r < 42 ? 1 : r == 43 && c == 5 ? 1 : r >= 46 && c < 2 ? 2 : r == 44 ? 7 : 0;
  };
  std::string hidden, shown;
  for (int r = 0; r < 50; ++r) {
    for (int c = 0; c < 50; ++c) {
      hidden += std::to_string(code(c, r)) + (c < 49 ? "," : "\n");
      // The visible part differs from left to right, 10 columns of water and then grass, while
      // rows 42-49 are all 0.
      shown += std::string(r >= 42 ? "0" : c < 10 ? "2" : "1") + (c < 49 ? "," : "\n");
    }
  }
  Write("hidden.csv", hidden);
  Write("shown.csv", shown);
  fs::create_directories(folder_ / "view");
  const std::string hold = " hold 9 tiles, which the viewer never shows: its view ends at row 41\n";
  const std::string rows = "rows 43 and 46-49" + hold;
  const Result made = Assets("csv2map hidden.csv view/map1.map");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(made.err,
            "tiledemo-assets: warning: hidden.csv: lines 44 and 47-50 (map rows 43 and "
            "46-49)" +
                hold);
  fs::copy_file(Sample("grass.nen"), folder_ / "view/grass.nen");
  fs::copy_file(Sample("water.nen"), folder_ / "view/water.nen");
  EXPECT_THAT(Assets("check view").out, HasSubstr("map1.map: warning: " + rows));

  // map2tmx marks the rows with an object over them; tmx2map passes over it and warns as well.
  ASSERT_EQ(Assets("map2tmx view/map1.map view/map.tmx").exit_code, 0);
  // In pixels of 16 to a tile: y is 42 * 16 = 672, the width 50 * 16 = 800 and the height 8 * 16 =
  // 128.
  EXPECT_THAT(Read("view/map.tmx"),
              HasSubstr("<objectgroup id=\"2\" name=\"never shown\" color=\"#ff0000\" "
                        "opacity=\"0.5\" locked=\"1\">\n  <object id=\"1\" name=\"rows 42-49: the "
                        "viewer never shows them\" x=\"0\" y=\"672\" width=\"800\" "
                        "height=\"128\"/>"));
  const Result back = Assets("tmx2map view/map.tmx back.map");
  ASSERT_EQ(back.exit_code, 0) << back.err;
  // Compared whole, so the marker object must bring no message of its own, and the count must
  // still be 9 after the round trip.
  EXPECT_EQ(back.err, "tiledemo-assets: warning: view/map.tmx: " + rows);

  // Nothing to say of a map whose rows 42-49 are empty.
  const Result quiet = Assets("csv2map shown.csv view/map1.map");
  ASSERT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_THAT(Assets("check view").out, testing::Not(HasSubstr("never shows")));
}

TEST_F(AssetsToolTest, TiledsOwnCsvExportIsRecognisedAndConverted) {
  const std::string tiled = std::string(TILEDEMO_SOURCE_DIR) + "/tests/assets/tiled/";
  // Tiled's export of csv.tmx, an empty cell (-1) and two flipped tiles among its cells, makes
  // the map that tmx2map makes of csv.tmx itself.
  const Result exported = Assets("csv2map '" + tiled + "export.csv' exported.map");
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(exported.out, "exported.map: 2,214 grass, 285 water and 1 empty cell\n");
  EXPECT_THAT(exported.err, HasSubstr("export.csv: read as the Tiled editor's CSV export, as it "
                                      "holds -1: its tile 0 is grass, 1 water and -1 empty"));
  // Flipped tiles draw a remark but are still converted; the comparison with saved.map shows that
  // both readers treat them alike.
  EXPECT_THAT(exported.err, HasSubstr("2 tiles are flipped or rotated"));
  ASSERT_EQ(Assets("tmx2map '" + tiled + "csv.tmx' saved.map").exit_code, 0);
  EXPECT_EQ(Read("exported.map"), Read("saved.map"));

  // The sample map exported so has no -1: tile 0 for grass, 1 for water.
  ASSERT_EQ(Assets("map2csv '" + Sample("map1.map") + "' codes.csv").exit_code, 0);
  std::string full = Read("codes.csv");
  // Shifts the codes down by one and leaves 0 alone, so the 400 empty cells become tile 0 together
  // with the 1,815 grass cells. That is why --tiled below reports 2,215 grass and none empty,
  // while --codes reads the same zeros as 2,215 empty.
  for (char& ch : full) ch = ch == '1' ? '0' : ch == '2' ? '1' : ch;
  Write("full.csv", full);
  // Only the first cell, a grass one, becomes -1. Read as codes it counts as empty, giving 1,814
  // grass and 401 empty, so --codes overrides the -1 that would otherwise mark a Tiled export.
  Write("minus.csv", std::string(Read("codes.csv")).replace(0, 1, "-1"));
  struct Case {
    std::string args;
    int exit_code;
    std::string out;
    std::string err;
  };
  for (const Case& c : {
           Case{"full.csv o.map", 65, "",
                "tiledemo-assets: full.csv: it holds only 0 and 1, which reads two ways: as the "
                "Tiled editor's CSV export (tile 0 grass, 1 water), with --tiled, or as the "
                "viewer's codes (0 empty, 1 grass), with --codes; say which\n"},
           Case{"full.csv o.map --codes", 0, "o.map: 285 grass, 0 water and 2,215 empty cells\n",
                ""},
           Case{"full.csv o.map --tiled", 0, "o.map: 2,215 grass, 285 water and 0 empty cells\n",
                "full.csv: read as the Tiled editor's CSV export: its tile 0 is grass"},
           Case{"minus.csv o.map --codes", 0, "o.map: 1,814 grass, 285 water and 401 empty cells\n",
                ""},
           Case{"minus.csv o.map --tiled --codes", 64, "",
                "tiledemo-assets csv2map: --tiled and --codes exclude each other\n"},
       }) {
    SCOPED_TRACE(c.args);
    const Result r = Assets("csv2map " + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, HasSubstr(c.err));
    if (c.exit_code != 0) {
      EXPECT_FALSE(fs::exists(folder_ / "o.map"));
    }
    // Cleared after each case, or the map of one that succeeded would trip the check for absence
    // in a later one that fails. Removing a file that is not there is no error.
    fs::remove(folder_ / "o.map");
  }
  // An empty err in the table matches any text, so the silence about Tiled under --codes has to be
  // checked here.
  EXPECT_THAT(Assets("csv2map minus.csv o.map --codes").err, testing::Not(HasSubstr("Tiled")));
}

TEST_F(AssetsToolTest, Tmx2MapReadsByContentAndSaysWhatIsWrongAndOnWhichLine) {
  const std::string tiled = std::string(TILEDEMO_SOURCE_DIR) + "/tests/assets/tiled/";
  // Whatever the name says, the content picks the reader.
  Write("json.tmx", testing_support::ReadWholeFile(tiled + "csv.tmj"));
  Write("xml.tmj", testing_support::ReadWholeFile(tiled + "csv.tmx"));
  for (const char* name : {"json.tmx", "xml.tmj"}) {
    const Result r = Assets(std::string("tmx2map ") + name + " o.map");
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
  }
  struct Case {
    const char* name;
    std::string text;
    std::string err;
  };
  for (const Case& c : {
           Case{"png.tmx", "\x89PNG\r\n\x1A\n",
                "png.tmx: line 1: not a Tiled map: a .tmx is XML, beginning with '<', and a .tmj "
                "JSON, beginning with '{'; this begins '\\x89PNG\\x0D'"},
           Case{"attribute.tmx", "<?xml version=\"1.0\"?>\n<map>\n <layer name=ground>\n</map>\n",
                "attribute.tmx: line 3: an attribute in <layer> is broken: each is written "
                "name=\"value\", the value in quotes"},
           Case{"closing.tmx", "<map>\n <layer>\n </map>\n</layer>\n",
                "closing.tmx: line 2: <layer>, opened here, is closed by a closing tag of another "
                "name"},
           Case{"cut.tmj", "{\n \"width\": 50,\n \"layers\": [",
                "cut.tmj: line 3: the JSON ends early, with a bracket or quote not closed"},
           Case{"comma.tmj", "{\n \"width\": 50,\n}\n",
                "comma.tmj: line 3, column 1: a key in double quotes was expected; it reads "
                "'}\\x0A'"},
       }) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.text);
    const Result r = Assets(std::string("tmx2map ") + c.name + " o.map");
    EXPECT_EQ(r.exit_code, 65);
    // Equality, not a substring: the message is one line, without a second complaint after it.
    EXPECT_EQ(r.err, "tiledemo-assets: " + c.err + "\n");
  }
}

// Every input of every command: a FIFO or a device is refused at once, by its type, never
// opened; a FIFO without a writer would otherwise wait for ever in the open.
TEST_F(AssetsToolTest, AnInputThatIsNotARegularFileIsRefusedBeforeItIsOpened) {
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  for (const char* input : {"fifo", "/dev/null"}) {
    for (const char* command : {"png2nen IN out.nen", "nen2png IN out.png", "csv2map IN out.map",
                                "map2csv IN out.csv", "tmx2map IN out.map", "map2tmx IN out.tmx"}) {
      std::string args = command;
      // The placeholder is in capitals so that find() cannot hit lower-case letters in a command
      // name.
      args.replace(args.find("IN"), 2, input);
      SCOPED_TRACE(args);
      // GNU timeout ends a run that hangs after 10 seconds and exits with 124, so a blocked open
      // shows as a wrong exit code and does not stall the suite. The tool is now an argument,
      // which Run does not quote, so its path is quoted here.
      const Result r = Run("timeout", "10 '" + std::string(TILEDEMO_ASSETS_PATH) + "' " + args);
      EXPECT_EQ(r.exit_code, 66) << r.err;
      EXPECT_THAT(r.err, HasSubstr("not a regular file")) << r.err;
    }
  }
  for (const char* out : {"out.nen", "out.png", "out.map", "out.csv", "out.tmx"})
    EXPECT_FALSE(fs::exists(folder_ / out)) << out;
}

// The files read whole have a bound each, decided from the file's size before it is read, and
// for standard input as it comes.
TEST_F(AssetsToolTest, AFileReadWholeIsRefusedOverItsBound) {
  const struct {
    std::string command, name;
    size_t bound;
  } cases[] = {
      {"png2nen", "big.png", 4 << 20},
      {"csv2map", "big.csv", 1 << 20},
      {"tmx2map", "big.tmj", 1 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    {
      // The stream is a temporary and closes at the end of this statement, before the resize.
      // resize_file then fills up with zero bytes to one past the bound: 1,048,577 for the CSV.
      std::ofstream(folder_ / c.name, std::ios::binary) << " ";
      fs::resize_file(folder_ / c.name, c.bound + 1);
    }
    const Result file = Assets(c.command + " " + c.name + " out");
    EXPECT_EQ(file.exit_code, 65);
    // For a file the message gives the exact size, known beforehand; for the pipe below it can
    // only say "more than" the bound.
    EXPECT_EQ(file.err, "tiledemo-assets: " + c.name + ": " +
                            assets::Count(static_cast<long long>(c.bound) + 1) +
                            " bytes; at most " + assets::Count(static_cast<long long>(c.bound)) +
                            " of such a file are read (one the viewer can use is far "
                            "smaller)\n");
    // A shell is needed for the pipe. Its exit status is that of the last command, the tool, so it
    // does not matter if head is cut off while still writing.
    const Result piped =
        Run("sh", "-c \"head -c " + std::to_string(c.bound + 1) + " /dev/zero | '" +
                      TILEDEMO_ASSETS_PATH + "' " + c.command + " - out\"");
    EXPECT_EQ(piped.exit_code, 65);
    EXPECT_THAT(piped.err, HasSubstr("standard input: more than " +
                                     assets::Count(static_cast<long long>(c.bound)) + " bytes"));
  }
  EXPECT_FALSE(fs::exists(folder_ / "out"));
}

// tmx2map knows the map's size from the map element's start tag and refuses a map of another
// size before it reads a layer: here the layer is not even XML, and the file is over the bound.
TEST_F(AssetsToolTest, TmxToMapRefusesAMapOfAnotherSizeFromItsHeader) {
  // A byte order mark, a declaration and a comment stand before the map element, so the size has
  // to be found past all three. The layer is left open for each case to add its own broken
  // contents.
  const std::string head =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
      "<map version=\"1.8\" orientation=\"orthogonal\" width=\"10000\" height=\"10000\" "
      "tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n <layer id=\"1\" width=\"10000\" "
      "height=\"10000\"><data encoding=\"csv\">";
  const struct {
    std::string name, layer;
  } cases[] = {
      {"small.tmx", "1,1,<<<\n"},
      {"big.tmx", std::string(2 << 20, '<')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, head + c.layer);
    // The second form has the shell redirect the file to standard input, so the rule is tested
    // where no file size is asked for by name.
    for (const std::string& args : {c.name, "- < " + c.name}) {
      const Result r = Run(
          "sh", "-c \"'" + std::string(TILEDEMO_ASSETS_PATH) + "' tmx2map " + args + " out.map\"");
      EXPECT_EQ(r.exit_code, 65) << args;
      EXPECT_THAT(r.err, HasSubstr("10000 x 10000")) << args;
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "out.map"));
}

// "-" is standard input for every file a command reads, a pipe included: each command gives
// from a pipe what it gives from the file.
TEST_F(AssetsToolTest, MinusIsStandardInputForEveryInput) {
  Write("map.csv", AsymmetricCsv());
  ASSERT_EQ(Assets("csv2map map.csv map1.map").exit_code, 0);
  fs::copy_file(Sample("grass.nen"), folder_ / "grass.nen");
  fs::copy_file(Sample("water.nen"), folder_ / "water.nen");
  // The remaining inputs are made by the tool itself from the sample tile and the CSV map, so each
  // command in the table gets a valid file.
  ASSERT_EQ(Assets("nen2png grass.nen grass.png").exit_code, 0);
  ASSERT_EQ(Assets("map2tmx map1.map map.tmx").exit_code, 0);
  const struct {
    std::string command, input, output;
  } cases[] = {
      {"png2nen", "grass.png", "nen"}, {"nen2png", "grass.nen", "png"},
      {"csv2map", "map.csv", "map"},   {"map2csv", "map1.map", "csv"},
      {"tmx2map", "map.tmx", "map"},   {"map2tmx", "map1.map", "tmx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Result file = Assets(c.command + " " + c.input + " file." + c.output);
    ASSERT_EQ(file.exit_code, 0) << file.err;
    const Result piped = Run("sh", "-c \"cat " + c.input + " | '" + TILEDEMO_ASSETS_PATH + "' " +
                                       c.command + " - piped." + c.output + "\"");
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    const std::string written = Read("piped." + c.output);
    // Without this, two empty outputs would compare as equal.
    EXPECT_FALSE(written.empty());
    if (c.output == "tmx") {  // each names its own tileset image
      // The .tmx texts differ by design, one naming file-tiles.png and the other piped-tiles.png,
      // so the images are compared in their place.
      EXPECT_EQ(Read("piped-tiles.png"), Read("file-tiles.png"));
    } else {
      EXPECT_EQ(written, Read("file." + c.output));
    }
  }
}

// Whatever an input holds, a message quotes at most 40 characters of it, on one line, with
// control bytes escaped.
TEST_F(AssetsToolTest, MessagesQuoteAShortCleanPieceOfTheInput) {
  // Begins with the terminal sequence that clears the screen, which would act on the user's
  // terminal if it were echoed raw.
  const std::string long_field = "\x1B[2J" + std::string(100'000, '7');
  const struct {
    std::string command, name, contents, quoted;
  } cases[] = {
      {"csv2map", "a.csv", long_field + ",1\n", "'\\x1B[2J" + std::string(36, '7') + "'..."},
      {"tmx2map", "a.tmx",
       "<map orientation=\"" + long_field + "\" width=\"50\" height=\"50\"><layer/></map>",
       "'\\x1B[2J" + std::string(36, '7') + "'..."},
      {"tmx2map", "a.tmj",
       "{\"orientation\":\"orthogonal\",\"width\":50,\"height\":50,"
       "\"layers\":[{\"type\":\"tilelayer\",\"width\":50,\"height\":50,\"data\":[\"\\u0007" +
           std::string(100'000, 'x') + "\"]}]}",
       "'\"\\u0007" + std::string(33, 'x') + "'..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.contents);
    const Result r = Assets(c.command + " " + c.name + " out.map");
    EXPECT_EQ(r.exit_code, 65);
    EXPECT_THAT(r.err, HasSubstr(c.quoted));
    // The limit covers the whole message, so the 100,000-character field cannot slip in at some
    // other place than the quotation.
    EXPECT_LT(r.err.size(), 200u) << r.err.substr(0, 200);
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
  }
}

}  // namespace

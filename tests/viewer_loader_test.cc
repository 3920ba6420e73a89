// Loading the map and the tile images: the item and number rules of the map file, the layout of
// the memory-image files, and the message each unusable file stops the program with.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_fixture.h"

namespace {

using testing_support::ImageFile;
using testing_support::MapText;
using testing_support::ProgramFixture;
using testing_support::SolidTile;
using testing_support::TileFile;

// Runs the program to its end on these files and returns what it printed and its exit code.
testing_support::Run RunWith(const std::string& map, const std::string& grass = SolidTile(2),
                             const std::string& water = SolidTile(1),
                             ProgramFixture* fixture = nullptr) {
  // A caller that wants to look at the file system afterwards passes its own fixture; otherwise
  // the local one serves and goes away on return.
  ProgramFixture local;
  ProgramFixture& f = fixture ? *fixture : local;
  f.fs->Add("map1.map", map);
  // An empty string leaves the file out altogether, which is how the missing-file cases are made;
  // it does not add a file of no bytes.
  if (!grass.empty()) f.fs->Add("grass.nen", grass);
  if (!water.empty()) f.fs->Add("water.nen", water);
  return f.RunScript("");
}

std::string Report(const std::string& message, const std::string& address) {
  return "\r\n" + message + " in module TILEDEMO at address " + address + "\r\n";
}

// A map whose first item is `first`, ended by `end`, and the other 2,499 are 1.
std::string MapStartingWith(const std::string& first, const std::string& end = "\r\n") {
  std::string text = first + end;
  for (int i = 1; i < 2500; ++i) text += "1\r\n";
  return text;
}

TEST(MapLoader, ItemsFillTheMapColumnByColumn) {
  ProgramFixture f;
  // Each cell gets a value of its own, since rows stay below 100: column 7, row 13 holds 713.
  f.fs->Add("map1.map", MapText([](int c, int r) { return c * 100 + r; }));
  f.fs->Add("grass.nen", SolidTile(2));
  f.fs->Add("water.nen", SolidTile(1));
  f.StartToFirstFrame();
  // The file runs down the columns, but in memory the column index moves fastest and each code
  // takes 2 bytes. Column 7, row 13 is therefore at (7 + 50 * 13) * 2 = 1314.
  const uint16_t seg = f.program().arrays().TileMap;
  for (int c : {0, 7, 49})
    for (int r : {0, 13, 49})
      EXPECT_EQ(f.machine().memory().Read16(seg, static_cast<uint16_t>((c + 50 * r) * 2)),
                c * 100 + r);
}

TEST(MapLoader, FiftyLinesOfFiftyShowTransposed) {
  std::string text;
  for (int line = 0; line < 50; ++line) {
    // Commas and line ends separate items alike, so the loader sees one run of 2,500 values and
    // each text line of 50 fills a map column.
    for (int v = 0; v < 50; ++v) text += std::to_string(line * 50 + v) + (v < 49 ? "," : "\r\n");
  }
  ProgramFixture f;
  f.fs->Add("map1.map", text);
  f.fs->Add("grass.nen", SolidTile(2));
  f.fs->Add("water.nen", SolidTile(1));
  f.StartToFirstFrame();
  // Line 3, value 7 is map column 3, row 7.
  EXPECT_EQ(f.machine().memory().Read16(f.program().arrays().TileMap, (3 + 50 * 7) * 2), 157);
}

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4. Hexadecimal and octal values are
// taken as bit patterns, so &HFFFF is -1. Text that starts with no number gives 0, and text after
// a number is ignored. Line feeds and tabs inside an item vanish, joining the digits around them,
// while a space after a number ends the item.
TEST(MapLoader, ItemAndNumberRules) {
  struct Case {
    std::string text;  // the first item(s) of the file
    int value;         // TileMap(0, 0)
    // The second item in the file. Two separators in a row, as in "5,,7" or a blank line, make it
    // an empty item with value 0; a space before a comma counts with it as one separator.
    int second = 1;    // TileMap(0, 1)
    // What ends the text. The line-feed case uses a comma, so that its item is closed by something
    // other than a line end.
    std::string end = "\r\n";
  } cases[] = {
      {"7", 7},
      {"+7", 7},
      {"007", 7},
      {"2.5", 2},
      {"3.5", 4},
      {"-0.5", 0},
      {"-2.5", -2},
      {"1.5E1", 15},
      {"1E", 1},
      {"1E2", 100},
      {"1D2", 100},
      {"&H1F", 31},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&O17", 15},
      {"&17", 15},
      {"&HFFFFFFFF", -1},
      {"32767", 32767},
      {"-32768", -32768},
      {"-32768.5", -32768},
      {"12x", 12},
      {"12-3", 12},
      {"abc", 0},
      {"\"5\"", 0},
      {"5%", 5},
      {"5!", 5},
      {"5#", 5},
      {"1\t2", 12},
      {"1\n2\n3\n", 123, 1, ","},
      {"5,,7", 5, 0},
      {"", 0},
      {"  9", 9},
      {"1 2", 1, 2},
      {"1 , 2", 1, 2},
      {"1\r\n\r\n2", 1, 0},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    SCOPED_TRACE(c.text);
    // Cases with several items make the file longer than 2,500 values; the surplus at the end is
    // left unread.
    f.fs->Add("map1.map", MapStartingWith(c.text, c.end));
    f.fs->Add("grass.nen", SolidTile(2));
    f.fs->Add("water.nen", SolidTile(1));
    ASSERT_NO_THROW(f.StartToFirstFrame());
    const uint16_t seg = f.program().arrays().TileMap;
    // Read16 returns the raw word, so the cast is needed to compare negative codes: FFFFh becomes
    // -1.
    EXPECT_EQ(static_cast<int16_t>(f.machine().memory().Read16(seg, 0)), c.value) << c.text;
    // Column 0, row 1 lies at (0 + 50 * 1) * 2 = 100.
    EXPECT_EQ(static_cast<int16_t>(f.machine().memory().Read16(seg, 100)), c.second) << c.text;
  }
}

TEST(MapLoader, UnusableMapsStopWithTheirMessage) {
  std::string short_map;
  // One value too few. Put after "1" and a 1Ah byte it makes 2,500 values in all, yet the load
  // still runs out, because 1Ah ends the input.
  for (int i = 0; i < 2499; ++i) short_map += "1\r\n";
  // 32767.5 overflows because it rounds to the even 32768. &HFFFF& overflows although &HFFFF does
  // not: the & suffix makes it a long of 65535 instead of the 16-bit pattern for -1.
  struct Case {
    std::string map;
    std::string message;
  } cases[] = {
      {short_map, "Input past end of file"},
      {"1\r\n\x1A" + short_map, "Input past end of file"},
      {MapStartingWith("32768"), "Overflow"},
      {MapStartingWith("32767.5"), "Overflow"},
      {MapStartingWith("1E10"), "Overflow"},
      {MapStartingWith("&H10000"), "Overflow"},
      {MapStartingWith("&HFFFF&"), "Overflow"},
      {MapStartingWith("5.0%"), "Type mismatch"},
      {MapStartingWith("40000%"), "Type mismatch"},
  };
  for (const Case& c : cases) {
    const auto run = RunWith(c.map);
    // The address is left out of the comparison; the text up to it is enough to tell the messages
    // apart.
    EXPECT_NE(run.output.find("\r\n" + c.message + " in module TILEDEMO at address "),
              std::string::npos)
        << c.message << ": " << run.output;
    EXPECT_EQ(run.exit_code, 1);
  }
}

TEST(MapLoader, ExtraValuesAndTextAfterAnEndByteAreNeverRead) {
  // 99999 would stop the program with Overflow if it were read, so the clean exit shows that
  // loading ended at the 2,500th value.
  const auto run = RunWith(MapText([](int, int) { return 1; }) + "\x1A" + "garbage,,," + "99999");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
}

TEST(MapLoader, AMissingMapIsReportedAtTheOpen) {
  ProgramFixture f;
  const auto run = f.RunScript("");
  EXPECT_EQ(run.output, Report("File not found", "0C7E:0147"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(f.fs->open_count(), 0);
  // opened() lists the failed attempt too, and shows that the tile files were not tried after it.
  EXPECT_EQ(f.fs->opened(), (std::vector<std::string>{"map1.map"}));
}

TEST(TileLoader, ImageFilesLoadByteForByte) {
  const std::vector<uint8_t> pixels(256, 77);
  struct Case {
    std::string name;
    std::string file;
    uint8_t pixel_at_cell;  // screen pixel inside a grass cell
  } cases[] = {
      {"full tile", TileFile(16, 16, pixels), 77},
      {"trailing byte", TileFile(16, 16, pixels) + "\x1A", 77},
      {"any mark", TileFile(16, 16, pixels, 0x00), 77},
      {"length 0", ImageFile(""), 0},
      {"length 4", TileFile(16, 16, {}), 0},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    f.fs->Add("map1.map", MapText([](int, int) { return 1; }));
    f.fs->Add("grass.nen", c.file);
    f.fs->Add("water.nen", SolidTile(1));
    f.StartToFirstFrame();
    // With the starting FineX of 20 and FineY of 5, screen pixel (100, 100) is pixel (8, 9) of its
    // cell, well inside the tile: 120 = 7 * 16 + 8 and 105 = 6 * 16 + 9.
    EXPECT_EQ(f.Screen()[100 * 320 + 100], c.pixel_at_cell) << c.name;
  }
}

TEST(TileLoader, UnusableImageFilesStopWithTheirMessage) {
  const std::string map = MapText([](int, int) { return 1; });
  // The extra bytes make sure that 261 data bytes are there, so the load fails on the size and not
  // on a short file.
  std::string long_image = TileFile(16, 16, std::vector<uint8_t>(256, 1)) + "extra";
  long_image[5] = 0x05;  // length 261: more than the image array holds
  // Bytes 5 and 6 of the file hold the length, low byte first: 04 01 is 260. "short data" claims
  // that much but has 104 bytes. "too many pixels" has a length of only 244, and fails because 17
  // x 16 is 272 pixels. The address tells which check stopped the program, as the message is
  // shared.
  struct Case {
    std::string name, grass, water, message, address;
  } cases[] = {
      {"six bytes", std::string("\xFD\0\0\0\0\x04", 6), SolidTile(1), "Bad file mode", "0C7E:02A4"},
      {"short data", TileFile(16, 16, std::vector<uint8_t>(100, 1)).replace(5, 2, "\x04\x01"),
       SolidTile(1), "Bad file mode", "0C7E:02ED"},
      {"too long", long_image, SolidTile(1), "Bad file mode", "0C7E:02FB"},
      {"too many pixels", TileFile(17, 16, std::vector<uint8_t>(240, 1)), SolidTile(1),
       "Bad file mode", "0C7E:02FB"},
      {"grass missing", "", SolidTile(1), "File not found", "0C7E:0265"},
      {"water missing", SolidTile(2), "", "File not found", "0C7E:0265"},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    const auto run = RunWith(map, c.grass, c.water, &f);
    EXPECT_EQ(run.output, Report(c.message, c.address)) << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(f.fs->open_count(), 0) << c.name << ": a file was left open";
  }
  // When grass fails, water is never opened.
  ProgramFixture f;
  RunWith(map, "", SolidTile(1), &f);
  EXPECT_EQ(f.fs->opened(), (std::vector<std::string>{"map1.map", "grass.nen"}));
}

TEST(TileLoader, AFolderNamedLikeATileIsAnAccessError) {
  ProgramFixture f;
  // RunWith gets an empty grass argument below, so it adds no file under the folder's name.
  f.fs->AddDirectory("grass.nen");
  const auto run = RunWith(MapText([](int, int) { return 1; }), "", SolidTile(1), &f);
  EXPECT_EQ(run.output, Report("Path/File access error", "0C7E:0265"));
}

}  // namespace

namespace {

// Items of any length, and runs of bytes the reader drops, go through the 512-byte buffer
// without the item growing past what the conversion looks at.
TEST(MapLoader, HugeItemsAreReadThroughTheBufferInBoundedMemory) {
  struct Case {
    const char* name;
    // Gives the byte at an offset, so the file of 3,000,000 bytes need not be held in memory.
    std::function<uint8_t(uint64_t)> byte;
    int16_t value;
  } cases[] = {
      {"millions of digits", [](uint64_t i) { return static_cast<uint8_t>(i == 0 ? '-' : '0'); },
       0},
      {"millions of 00h bytes around a 7",
       [](uint64_t i) { return static_cast<uint8_t>(i == 2'000'000 ? '7' : 0); }, 7},
      {"millions of line feeds before a 9",
       [](uint64_t i) { return static_cast<uint8_t>(i == 2'999'999 ? '9' : '\n'); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture f;
    f.fs->AddGenerated("map1.map", 3'000'000, c.byte);
    ASSERT_FALSE(f.program().runtime().Start().has_value());
    f.program().runtime().OpenChannel(1, "map1.map", {0});
    // The reader is used directly because the file holds a single item; loading a whole map from
    // it would run out of input.
    viewer::MapReader reader(f.program().runtime());
    const viewer::MapReader::Item item = reader.ReadItem(1);
    // The first case is one item of 3,000,000 characters, yet the text kept from it stays within
    // this bound.
    EXPECT_LE(item.text.size(), 257u);
    EXPECT_EQ(reader.ItemToInteger(item), c.value);
    EXPECT_EQ(f.fs->largest_read(), 512u);
  }
}

}  // namespace

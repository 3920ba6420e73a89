// The file tools' way into the loaders: items with the offsets they start at, reading on past
// the 2,500th, the program's messages with what in the file caused them, and images loaded one
// after another into a fresh array each.
#include <gtest/gtest.h>

#include <string>

#include "pc/emulator/dos/memory_file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "runtime/errors.h"
#include "tests/support/program_fixture.h"
#include "viewer/file_reader.h"

namespace {

using pc::MemoryFileSystem;
using testing_support::ImageFile;
using testing_support::TileFile;

// A reader on an emulated PC whose files are these.
struct Reader {
  using Files = std::initializer_list<std::pair<std::string, std::string>>;
  // Config(fs) takes a copy of the shared pointer, so the tests can still ask fs how many files
  // are open after the machine has its own.
  explicit Reader(Files files) : fs(Make(files)), machine(Config(fs)), reader(machine) {}

  static std::shared_ptr<MemoryFileSystem> Make(Files files) {
    auto fs = std::make_shared<MemoryFileSystem>();
    for (const auto& [name, contents] : files) fs->Add(name, contents);
    return fs;
  }
  static pc::Config Config(std::shared_ptr<MemoryFileSystem> fs) {
    pc::Config config;
    config.file_system = std::move(fs);
    config.standard_output = [](uint8_t) {};
    return config;
  }

  // The order of these three matters: members are initialised in the order they are declared, and
  // the machine is made from fs, the reader from the machine.
  std::shared_ptr<MemoryFileSystem> fs;
  pc::EmulatedPc machine;
  viewer::FileReader reader;
};

TEST(FileReader, ItemsCarryTheOffsetOfTheirFirstByte) {
  Reader r({{"map1.map", "  5, 7\r\n1\n2,,x"}});
  r.reader.OpenMap();
  struct Expected {
    uint32_t offset;
    std::string text;
  };
  // The two leading spaces are skipped, so "5" starts at 2. A lone line feed does not end an item
  // and stays in its text, which makes "1\n2" one item at 8. The empty item between the commas
  // gets offset 12, that of the comma that ends it.
  for (const Expected& e : {Expected{2, "5"}, {5, "7"}, {8, "1\n2"}, {12, ""}, {13, "x"}}) {
    const viewer::MapItem item = r.reader.ReadItem();
    EXPECT_EQ(item.offset, e.offset) << e.text;
    EXPECT_EQ(item.text, e.text);
  }
  // The end of the file ends "x" without an error, leaving the offset at the file's length of 14;
  // the next read is the one that fails.
  EXPECT_EQ(r.reader.MapOffset(), 14u);
  try {
    r.reader.ReadItem();
    FAIL() << "read past the end";
  } catch (const viewer::ReadError& e) {
    EXPECT_EQ(e.message, "Input past end of file");
    EXPECT_EQ(e.error, runtime::kInputPastEndOfFile);
    EXPECT_EQ(e.reason, "the file ends before this item begins");
  }
  EXPECT_EQ(r.fs->open_count(), 0) << "the failure closes the map";
}

TEST(FileReader, OffsetsCountAcrossTheChannelsBuffers) {
  std::string text;
  // 3,000 items make 12,000 bytes, and 128 of them fill one 512-byte buffer, so item 128 starts at
  // offset 512, the first byte of the second buffer.
  for (int i = 0; i < 3000; ++i) text += "12\r\n";  // 4 bytes an item, past several 512s
  Reader r({{"map1.map", text}});
  r.reader.OpenMap();
  for (int i = 0; i < 3000; ++i) {
    const viewer::MapItem item = r.reader.ReadItem();
    ASSERT_EQ(item.offset, static_cast<uint32_t>(4 * i));
    ASSERT_EQ(item.index, i);
  }
  r.reader.CloseMap();
  EXPECT_EQ(r.fs->open_count(), 0);
}

TEST(FileReader, LoadMapGivesTheCodesOrTheProgramsMessage) {
  struct Case {
    std::string map;
    std::string message;
    std::string reason;
    int error = 0;
  };
  const std::string ones = testing_support::MapText([](int, int) { return 1; });
  // Each line of the good map is 3 bytes, so cutting 3 leaves 2,499 items and the 2,500th has
  // nowhere to begin. The other two bad maps put the faulty value first, ahead of a complete map.
  for (const Case& c : {
           Case{ones, "", ""},
           Case{ones.substr(0, ones.size() - 3), "Input past end of file",
                "the file ends before this item begins", runtime::kInputPastEndOfFile},
           Case{"40000\r\n" + ones, "Overflow", "the value lies outside -32768 to 32767",
                runtime::kOverflow},
           Case{"1.5%\r\n" + ones, "Type mismatch", "the number does not meet its % or & suffix",
                runtime::kTypeMismatch},
       }) {
    Reader r({{"map1.map", c.map}});
    try {
      const viewer::TileCodes codes = r.reader.LoadMap();
      // Reached when the load succeeds, so a bad map that loads after all fails here, its expected
      // message not being empty.
      EXPECT_EQ(c.message, "");
      EXPECT_EQ(codes[0], 1);
      EXPECT_EQ(codes[2499], 1);
    } catch (const viewer::ReadError& e) {
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.error, c.error);
      EXPECT_EQ(e.reason, c.reason);
    }
    EXPECT_EQ(r.fs->open_count(), 0);
  }
  Reader missing({});
  try {
    missing.reader.LoadMap();
    FAIL();
  } catch (const viewer::ReadError& e) {
    EXPECT_EQ(e.message, "File not found");
    // No byte of a file caused this failure, so there is no reason to give beyond the message.
    EXPECT_EQ(e.reason, "");
  }
}

TEST(FileReader, ImagesLoadEachIntoAZeroFilledArray) {
  const std::string full = TileFile(16, 16, std::vector<uint8_t>(256, 9));
  // The length of 6 is given because the literal contains zero bytes; without it the string would
  // end after the first byte.
  Reader r({{"a.nen", full}, {"b.nen", ImageFile(std::string("\x40\x00\x02\x00\x05\x06", 6))}});
  const viewer::ImageBytes a = r.reader.LoadMemoryImage("a.nen");
  EXPECT_EQ(a[0], 0x80);
  // Four bytes stand ahead of the 256 pixels, so the last pixel is at 4 + 255 = 259.
  EXPECT_EQ(a[259], 9);
  const viewer::ImageBytes b = r.reader.LoadMemoryImage("b.nen");
  EXPECT_EQ(b[0], 0x40);
  EXPECT_EQ(b[5], 6);
  // Had the array of the first image been used again, its 9s would show from here on.
  for (size_t i = 6; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(FileReader, UnusableImagesSayWhy) {
  struct Case {
    std::string file;
    std::string reason;
  };
  // The second file keeps 93 data bytes of the 260 its header promises. The last one has an
  // allowed length, 4 + 256 = 260, but its 17 x 16 size asks for 272 pixels.
  for (const Case& c : {
           Case{std::string("\xFD\0\0\0\0", 5), "the file is shorter than its 7-byte header"},
           Case{ImageFile(std::string(260, '\1')).substr(0, 100),
                "the file holds fewer bytes than its header's length"},
           Case{ImageFile(std::string(261, '\1')),
                "the image is larger than a tile: a length above 260 or more than 256 pixels"},
           Case{TileFile(17, 16, std::vector<uint8_t>(256, 1)),
                "the image is larger than a tile: a length above 260 or more than 256 pixels"},
       }) {
    Reader r({{"t.nen", c.file}});
    try {
      r.reader.LoadMemoryImage("t.nen");
      FAIL() << c.reason;
    } catch (const viewer::ReadError& e) {
      // The message is the same for all four files; the reason is what tells them apart.
      EXPECT_EQ(e.message, "Bad file mode");
      EXPECT_EQ(e.reason, c.reason);
    }
    EXPECT_EQ(r.fs->open_count(), 0);
  }
}

}  // namespace

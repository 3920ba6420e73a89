// What tiledemo --map and --tiles give the program: the converted files found first, the
// folder's for the rest, each read as a file of the folder; a conversion's error names its file.
#include "apps/live_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/map_text.h"
#include "assets/tile.h"
#include "assets/tiled.h"
#include "tests/support/run_program.h"

namespace apps {
namespace {

namespace fs = std::filesystem;
using testing_support::WriteWholeFile;

// The whole file `name` as the DOS file services read it from `files`; "" with `status` when it
// cannot be opened.
std::string Read(pc::FileSystem& files, const std::string& name, pc::FileStatus* status = nullptr) {
  const pc::FileResult open = files.OpenRead({}, name, pc::ShareMode::kCompatibility);
  if (status) *status = open.status;
  if (!open.ok()) return {};
  std::string out;
  uint8_t buffer[100];
  // Reads in pieces of up to 100 bytes until a read gives a count of 0. A failed read ends the
  // loop as well, so it shows up as text shorter than the caller expects.
  for (;;) {
    const pc::FileResult read = files.Read(open.handle, buffer);
    if (!read.ok() || read.count == 0) break;
    out.append(reinterpret_cast<const char*>(buffer), read.count);
  }
  EXPECT_TRUE(files.Close(open.handle).ok());
  return out;
}

// Each test gets a new folder holding a map and a tileset to convert, plus plain files under two
// of the names the program reads. Those plain files hold readable text instead of real map or tile
// data, so the content read back tells which source answered.
class LiveFilesTest : public ::testing::Test {
 protected:
  LiveFilesTest() {
    // Codes alternate 1, 2, 1, 2 from item 0 on, so both tile kinds occur in the map.
    for (int i = 0; i < viewer::kMapItems; ++i) codes_[i] = static_cast<int16_t>(1 + i % 2);
    assets::Warnings warnings;
    WriteWholeFile(folder_ / "level.tmx", assets::TmxText(codes_, "tiles.png", "in", warnings));
    grass_ = {16, 16, std::vector<uint8_t>(256, 2)};
    water_ = {16, 16, std::vector<uint8_t>(256, 1)};
    WriteWholeFile(folder_ / "tiles.png", assets::TilesetPng(grass_, water_, warnings));
    // The mixed case matters: the tests ask for "grass.nen" and must still find this file. No
    // water.nen is written, which leaves one name that only a converted tileset can supply.
    WriteWholeFile(folder_ / "Grass.NEN", "the folder's grass");
    WriteWholeFile(folder_ / "map1.map", "the folder's map");
  }

  // Must stay declared before folder_, whose initialiser calls scratch_.path(); members are
  // initialised in declaration order.
  testing_support::ScratchFolder scratch_{"live_files_test"};
  const fs::path folder_ = scratch_.path();
  viewer::TileCodes codes_{};
  assets::Tile grass_, water_;
};

TEST_F(LiveFilesTest, ConvertedFilesComeFirstAndTheFolderGivesTheRest) {
  LiveSources sources;
  sources.folder = folder_.string();
  sources.map = (folder_ / "level.tmx").string();
  assets::Warnings warnings;
  auto files = ConvertSources(sources, warnings);
  EXPECT_EQ(Read(*files, "MAP1.MAP"), assets::MapFileText(codes_));
  EXPECT_EQ(Read(*files, "grass.nen"), "the folder's grass");
  pc::FileStatus status;
  // With only the map converted, neither source has water.nen, so the open itself must fail.
  EXPECT_EQ(Read(*files, "water.nen", &status), "");
  EXPECT_EQ(status, pc::FileStatus::kFileNotFound);

  // Once a tileset is named too, the converted grass must hide the folder's Grass.NEN.
  sources.tiles = (folder_ / "tiles.png").string();
  files = ConvertSources(sources, warnings);
  EXPECT_EQ(Read(*files, "grass.nen"), assets::TileFile(grass_));
  EXPECT_EQ(Read(*files, "water.nen"), assets::TileFile(water_));
  // Two files open at once, one from each file system, keep their own handles.
  const pc::FileResult map = files->OpenRead({}, "map1.map", pc::ShareMode::kCompatibility);
  // Without the tileset, grass.nen comes from the folder again while map1.map is still a converted
  // file, so one object now serves both kinds.
  sources.tiles.clear();
  const auto partly = ConvertSources(sources, warnings);
  const pc::FileResult from_memory =
      partly->OpenRead({}, "map1.map", pc::ShareMode::kCompatibility);
  const pc::FileResult from_folder =
      partly->OpenRead({}, "grass.nen", pc::ShareMode::kCompatibility);
  ASSERT_TRUE(map.ok() && from_memory.ok() && from_folder.ok());
  EXPECT_NE(from_memory.handle, from_folder.handle);
  uint8_t byte[1];
  // The byte must be the first letter of "the folder's grass", which shows that the handle leads
  // back to the folder's file.
  EXPECT_EQ(partly->Read(from_folder.handle, byte).count, 1u);
  EXPECT_EQ(byte[0], 't');
  EXPECT_TRUE(partly->Close(from_memory.handle).ok());
  EXPECT_TRUE(partly->Close(from_folder.handle).ok());
  EXPECT_FALSE(partly->Close(from_folder.handle).ok()) << "closed twice";
  EXPECT_TRUE(files->Close(map.handle).ok());
}

TEST_F(LiveFilesTest, AConversionErrorNamesItsFile) {
  WriteWholeFile(folder_ / "bad.tmx", "<map width=\"7\"");
  // Each row fills in one of the two sources: a malformed or missing map, then a map given as the
  // tileset, or a missing tileset.
  const struct {
    const char* map;
    const char* tiles;
  } cases[] = {{"bad.tmx", ""}, {"missing.tmx", ""}, {"", "level.tmx"}, {"", "missing.png"}};
  for (const auto& c : cases) {
    LiveSources sources;
    sources.folder = folder_.string();
    const std::string named = *c.map ? c.map : c.tiles;
    SCOPED_TRACE(named);
    (*c.map ? sources.map : sources.tiles) = (folder_ / named).string();
    assets::Warnings warnings;
    try {
      ConvertSources(sources, warnings);
      ADD_FAILURE() << "converted";
    } catch (const assets::Error& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
}

TEST_F(LiveFilesTest, TheWatchFollowsWhatTheProgramReadsAndWhatIsConverted) {
  LiveSources sources;
  sources.folder = "dir";
  // Nothing is opened here, so these paths need not exist.
  EXPECT_EQ(WatchedText(sources), "map1.map, grass.nen, water.nen in dir");
  EXPECT_EQ(WatchedFiles(sources).size(), 3u);
  sources.map = "maps/level.tmx";
  sources.tiles = "tiles.png";
  const std::vector<host::FileWatch::File> files = WatchedFiles(sources);
  // With both sources named, they replace all three files of the folder in the watch.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].folder, "maps");
  EXPECT_EQ(files[0].name, "level.tmx");
  EXPECT_FALSE(files[0].any_case);
  // A path without a directory part gives an empty folder, not "dir".
  EXPECT_EQ(files[1].folder, "");
  EXPECT_EQ(WatchedText(sources), "maps/level.tmx, tiles.png");
}

}  // namespace
}  // namespace apps

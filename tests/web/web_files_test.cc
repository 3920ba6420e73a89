// The page's files: only the program's three names, in any case, stand in for the samples; no
// other name and no folder reaches the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/web/page_files.h"
#include "viewer/file_names.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A match returns the program's own lower-case spelling, not the one that was dropped. The whole
// name has to match: a folder in front, a further extension or a trailing space is not stripped
// but makes the name a different one.
TEST(ProgramFileNameTest, TakesTheThreeNamesInAnyCaseAndNothingElse) {
  const struct {
    const char* dropped;
    const char* taken;  // nullptr: not taken
  } cases[] = {
      {"map1.map", "map1.map"},   {"MAP1.MAP", "map1.map"},
      {"Grass.Nen", "grass.nen"}, {"WATER.nen", "water.nen"},
      {"map2.map", nullptr},      {"map1.map.txt", nullptr},
      {"../map1.map", nullptr},   {"dir/grass.nen", nullptr},
      {"grass.nen ", nullptr},    {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> name = host::ProgramFileName(c.dropped, viewer::kFileNames);
    if (c.taken) {
      EXPECT_EQ(name, std::optional<std::string>(c.taken)) << c.dropped;
    } else {
      EXPECT_EQ(name, std::nullopt) << c.dropped;
    }
  }
}

// Reads a file through the same open, read and close calls the program's side uses, in pieces of
// `chunk` bytes. The chunk must be at least 1, since a read of 0 bytes is taken as the end.
Bytes ReadAll(host::PageFiles& files, const std::string& name, size_t chunk) {
  const pc::FileResult open = files.OpenRead({}, name, pc::ShareMode::kCompatibility);
  EXPECT_TRUE(open.ok()) << name;
  Bytes all, part(chunk);
  for (;;) {
    const pc::FileResult r = files.Read(open.handle, part);
    EXPECT_TRUE(r.ok());
    if (r.count == 0) break;
    // The last piece may be shorter than the buffer, whose tail still holds older bytes, so just
    // r.count of them are taken.
    all.insert(all.end(), part.begin(), part.begin() + r.count);
  }
  EXPECT_TRUE(files.Close(open.handle).ok());
  return all;
}

TEST(PageFilesTest, TheSamplesAreTheFilesOfData) {
  const std::shared_ptr<host::PageFiles> files = host::SamplePageFiles(viewer::kFileNames);
  for (const std::string_view name : viewer::kFileNames) {
    std::ifstream in(std::filesystem::path(TILEDEMO_SOURCE_DIR) / "data" / name, std::ios::binary);
    const Bytes expected{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened reads as empty here; stopping at once keeps that from being
    // mistaken for a difference in the samples.
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(ReadAll(*files, std::string(name), 100), expected) << name;
    EXPECT_FALSE(files->IsUsers(name));
  }
}

TEST(PageFilesTest, ADroppedFileStandsInForItsNameOnly) {
  const std::shared_ptr<host::PageFiles> files = host::SamplePageFiles(viewer::kFileNames);
  EXPECT_TRUE(files->Put("MAP1.MAP", "MAP1.MAP", Bytes{'1', ',', '2'}));
  // Put refuses a name that is not one of the three, and the open further down confirms that
  // nothing was stored under it.
  EXPECT_FALSE(files->Put("autoexec.bat", "autoexec.bat", Bytes{'x'}));

  // Three bytes in pieces of 2 take a full read, a short one and the empty one that ends the loop.
  EXPECT_EQ(ReadAll(*files, "Map1.Map", 2), (Bytes{'1', ',', '2'}));
  EXPECT_TRUE(files->IsUsers("map1.map"));
  EXPECT_FALSE(files->IsUsers("grass.nen"));
  // Messages name the file as the user had it.
  EXPECT_EQ(files->OpenRead({}, "map1.map", pc::ShareMode::kCompatibility).host_name, "MAP1.MAP");
  EXPECT_EQ(files->OpenRead({}, "autoexec.bat", pc::ShareMode::kCompatibility).status,
            pc::FileStatus::kFileNotFound);
  // The name exists, but a folder in the path is enough to fail, and with a status of its own.
  EXPECT_EQ(files->OpenRead({"data"}, "map1.map", pc::ShareMode::kCompatibility).status,
            pc::FileStatus::kPathNotFound);
}

TEST(PageFilesTest, HandlesAreTheirOwn) {
  const std::shared_ptr<host::PageFiles> files = host::SamplePageFiles(viewer::kFileNames);
  const pc::FileResult a = files->OpenRead({}, "grass.nen", pc::ShareMode::kCompatibility);
  const pc::FileResult b = files->OpenRead({}, "grass.nen", pc::ShareMode::kCompatibility);
  ASSERT_NE(a.handle, b.handle);
  uint8_t first[1], second[1];
  // Two reads move a's position to 2. If the handles shared one position, b would get the third
  // byte instead of the first.
  files->Read(a.handle, first);
  files->Read(a.handle, first);
  files->Read(b.handle, second);
  EXPECT_EQ(second[0], 0xFD) << "b reads from its own start";
  EXPECT_TRUE(files->Close(a.handle).ok());
  // A closed handle is refused for a second close and for a read alike.
  EXPECT_EQ(files->Close(a.handle).status, pc::FileStatus::kInvalidHandle);
  EXPECT_EQ(files->Read(a.handle, first).status, pc::FileStatus::kInvalidHandle);
}

}  // namespace

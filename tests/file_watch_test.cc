// Following the program's files as they are saved: each way an editor saves is seen, other
// names are not, DOS's names match in any case, and a change counts only once it has settled.
#include "host/headless/file_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/run_program.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing_support::WriteWholeFile;

// In nanoseconds, so 100 ms. The tests hand Settled() times of their own choosing instead of
// sleeping, so this length costs no real waiting.
constexpr uint64_t kSettle = 100'000'000;

class FileWatchTest : public ::testing::Test {
 protected:
  FileWatchTest() {
    folder_ = fs::temp_directory_path() / ("file_watch_test_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would bring its files along, so it is
    // emptied first. map1.map is then written before a watch is opened, so that each test starts
    // from a file that already exists.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    WriteWholeFile(folder_ / "map1.map", "old");
  }
  ~FileWatchTest() override { fs::remove_all(folder_); }

  // Watches a single name in folder_. A refusal is recorded here with its reason and gives null,
  // so callers must assert the result before using it.
  std::unique_ptr<FileWatch> Watch(const std::string& name, bool any_case) {
    std::string why;
    std::unique_ptr<FileWatch> watch =
        FileWatch::Open({{folder_.string(), name, any_case}}, kSettle, why);
    EXPECT_TRUE(watch) << why;
    return watch;
  }

  fs::path folder_;
};

TEST_F(FileWatchTest, EachWayOfSavingIsSeenAndOtherNamesAreNot) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> save;
    bool seen;
  } cases[] = {
      {"written in place", [](const fs::path& d) { WriteWholeFile(d / "map1.map", "new"); }, true},
      {"a new file renamed over it",
       [](const fs::path& d) {
         WriteWholeFile(d / ".map1.map.swp", "new");
         // The rename is the only step that touches the watched name; the write before it goes to
         // a name that does not match.
         fs::rename(d / ".map1.map.swp", d / "map1.map");
       },
       true},
      {"removed", [](const fs::path& d) { fs::remove(d / "map1.map"); }, true},
      {"made again after it was gone",
       [](const fs::path& d) {
         fs::remove(d / "map1.map");
         WriteWholeFile(d / "map1.map", "new");
       },
       true},
      {"in another case, as DOS finds it",
       [](const fs::path& d) { WriteWholeFile(d / "MAP1.MAP", "x"); }, true},
      {"its mode changed",
       [](const fs::path& d) { fs::permissions(d / "map1.map", fs::perms::owner_read); }, true},
      {"another file", [](const fs::path& d) { WriteWholeFile(d / "map2.map", "x"); }, false},
      {"a name that only begins the same",
       [](const fs::path& d) { WriteWholeFile(d / "map1.map.bak", "x"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened anew for each case, after the previous case's files were put back, so that the
    // restoring is not taken for a save.
    std::unique_ptr<FileWatch> watch = Watch("map1.map", true);
    ASSERT_TRUE(watch);
    c.save(folder_);
    // A change is timed from when its events are taken.
    const uint64_t now = FileWatch::NowNs();
    // This call takes the events and starts the settle time at now, so it is false even for a
    // change that counts; the next one, kSettle later, tells the cases apart.
    EXPECT_FALSE(watch->Settled(now));
    EXPECT_EQ(watch->Settled(now + kSettle), c.seen);
    // The file must exist before its mode is set, because fs::permissions throws on a missing one.
    if (!fs::exists(folder_ / "map1.map")) WriteWholeFile(folder_ / "map1.map", "old");
    fs::permissions(folder_ / "map1.map", fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(folder_ / "MAP1.MAP");
  }
}

TEST_F(FileWatchTest, ANameOutsideDosMatchesOnlyInItsOwnCase) {
  std::unique_ptr<FileWatch> watch = Watch("Level.tmx", false);
  ASSERT_TRUE(watch);
  WriteWholeFile(folder_ / "level.tmx", "x");
  const uint64_t now = FileWatch::NowNs();
  EXPECT_FALSE(watch->Settled(now));
  EXPECT_FALSE(watch->Settled(now + kSettle));
  WriteWholeFile(folder_ / "Level.tmx", "x");
  // The write to Level.tmx is first taken by this call, so its time starts at now + kSettle and
  // ends at now + 2 * kSettle.
  EXPECT_FALSE(watch->Settled(now + kSettle));
  EXPECT_TRUE(watch->Settled(now + 2 * kSettle));
  EXPECT_EQ(watch->changed(), std::vector<std::string>{"Level.tmx"});
}

TEST_F(FileWatchTest, AChangeCountsOnceItHasSettled) {
  std::unique_ptr<FileWatch> watch = Watch("map1.map", true);
  ASSERT_TRUE(watch);
  WriteWholeFile(folder_ / "map1.map", "half");
  const uint64_t first = FileWatch::NowNs();
  EXPECT_FALSE(watch->Settled(first)) << "at once";
  // More of the save, later: the settle time runs from it.
  WriteWholeFile(folder_ / "map1.map", "whole");
  const uint64_t second = first + kSettle / 2;
  EXPECT_FALSE(watch->Settled(second));
  // With first as 0, second is 50 ms and this call falls 1 ns short of 150 ms: more than kSettle
  // after the first write was taken, but not after the second.
  EXPECT_FALSE(watch->Settled(second + kSettle - 1));
  EXPECT_TRUE(watch->Settled(second + kSettle));
  EXPECT_EQ(watch->changed_at_ns(), second);
  EXPECT_FALSE(watch->Settled(second + 2 * kSettle)) << "one change counts once";
}

TEST_F(FileWatchTest, AFolderThatCannotBeWatchedIsRefused) {
  std::string why;
  EXPECT_FALSE(FileWatch::Open({{(folder_ / "missing").string(), "map1.map", true}}, kSettle, why));
  EXPECT_NE(why.find("missing"), std::string::npos) << why;
  // Here the path exists but is a regular file, not a folder.
  EXPECT_FALSE(FileWatch::Open({{(folder_ / "map1.map").string(), "x", true}}, kSettle, why));
}

}  // namespace
}  // namespace host

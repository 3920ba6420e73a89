// Following the program's files as they are saved: each way an editor saves is seen, other
// names are not, DOS's names match in any case, a change counts only once it has settled, a
// folder that goes is watched again when it is back, and links are followed to their targets.
#include "host/headless/file_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
  FileWatchTest() { WriteWholeFile(folder_ / "map1.map", "old"); }

  // A watch of `name` in `folder` (the test's own by default).
  std::unique_ptr<FileWatch> Watch(const std::string& name, bool any_case,
                                   const fs::path& folder = {}) {
    std::string why;
    std::unique_ptr<FileWatch> watch = FileWatch::Open(
        {{(folder.empty() ? folder_ : folder).string(), name, any_case}}, kSettle, why);
    EXPECT_TRUE(watch) << why;
    return watch;
  }

  testing_support::ScratchFolder scratch_{"file_watch_test"};
  const fs::path folder_ = scratch_.path();
};

TEST_F(FileWatchTest, EachWayOfSavingIsSeenAndOtherNamesAreNot) {
  // `at_once`: the save says it is complete, and counts without the settle time.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> save;
    bool seen, at_once;
  } cases[] = {
      {"written in place and closed",
       [](const fs::path& d) { WriteWholeFile(d / "map1.map", "new"); }, true, true},
      {"a new file renamed over it",
       [](const fs::path& d) {
         WriteWholeFile(d / ".map1.map.swp", "new");
         fs::rename(d / ".map1.map.swp", d / "map1.map");
       },
       true, true},
      {"removed", [](const fs::path& d) { fs::remove(d / "map1.map"); }, true, false},
      {"made again after it was gone",
       [](const fs::path& d) {
         fs::remove(d / "map1.map");
         WriteWholeFile(d / "map1.map", "new");
       },
       true, true},
      {"in another case, as DOS finds it",
       [](const fs::path& d) { WriteWholeFile(d / "MAP1.MAP", "x"); }, true, true},
      {"its mode changed",
       [](const fs::path& d) { fs::permissions(d / "map1.map", fs::perms::owner_read); }, true,
       true},
      {"another file", [](const fs::path& d) { WriteWholeFile(d / "map2.map", "x"); }, false,
       false},
      {"a name that only begins the same",
       [](const fs::path& d) { WriteWholeFile(d / "map1.map.bak", "x"); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FileWatch> watch = Watch("map1.map", true);
    ASSERT_TRUE(watch);
    c.save(folder_);
    // A change is timed from when its events are taken.
    const uint64_t now = FileWatch::NowNs();
    EXPECT_EQ(watch->Settled(now), c.at_once);
    EXPECT_EQ(watch->Settled(now + kSettle), c.seen && !c.at_once);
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
  EXPECT_TRUE(watch->Settled(now + kSettle));
  EXPECT_EQ(watch->changed(), std::vector<std::string>{"Level.tmx"});
}

TEST_F(FileWatchTest, AFileBeingWrittenCountsOnceItHasSettledOrIsClosed) {
  std::unique_ptr<FileWatch> watch = Watch("map1.map", true);
  ASSERT_TRUE(watch);
  // Written in pieces with pauses, and held open between them: no piece counts alone.
  std::ofstream out(folder_ / "map1.map", std::ios::binary | std::ios::trunc);
  out << "half" << std::flush;
  const uint64_t first = FileWatch::NowNs();
  EXPECT_FALSE(watch->Settled(first)) << "at once";
  // More of the save, later: the settle time runs from it.
  out << "whole" << std::flush;
  const uint64_t second = first + kSettle / 2;
  EXPECT_FALSE(watch->Settled(second));
  EXPECT_FALSE(watch->Settled(second + kSettle - 1));
  // Closed: complete, so it counts then, whatever the settle time says.
  out.close();
  const uint64_t closed = second + kSettle - 1;
  EXPECT_TRUE(watch->Settled(closed));
  EXPECT_EQ(watch->changed_at_ns(), closed);
  EXPECT_FALSE(watch->Settled(closed + 2 * kSettle)) << "one change counts once";
  // A writer that pauses longer than the settle time without closing: each piece counts, and
  // the last one is what the watch leaves the files at.
  std::ofstream slow(folder_ / "map1.map", std::ios::binary | std::ios::app);
  slow << "more" << std::flush;
  const uint64_t third = closed + 3 * kSettle;
  EXPECT_FALSE(watch->Settled(third));
  EXPECT_TRUE(watch->Settled(third + kSettle));
}

TEST_F(FileWatchTest, AFolderThatCannotBeWatchedIsRefused) {
  std::string why;
  EXPECT_FALSE(FileWatch::Open({{(folder_ / "missing").string(), "map1.map", true}}, kSettle, why));
  EXPECT_NE(why.find("missing"), std::string::npos) << why;
  // Here the path exists but is a regular file, not a folder.
  EXPECT_FALSE(FileWatch::Open({{(folder_ / "map1.map").string(), "x", true}}, kSettle, why));
}

// Whether `watch` reports a change, at once or once it has settled, taking the events at `now`.
bool SeesChange(FileWatch& watch, uint64_t& now) {
  now += kSettle;
  const bool at_once = watch.Settled(now);
  now += kSettle;
  return watch.Settled(now) || at_once;
}

TEST_F(FileWatchTest, AFolderRemovedOrRenamedAwayIsWatchedAgainWhenItIsBack) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> take_away;
  } cases[] = {
      {"removed", [](const fs::path& w) { fs::remove_all(w); }},
      {"renamed away", [](const fs::path& w) { fs::rename(w, w.string() + ".old"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path w = folder_ / "w";
    fs::remove_all(w);
    fs::remove_all(w.string() + ".old");
    fs::create_directory(w);
    WriteWholeFile(w / "map1.map", "old");
    std::unique_ptr<FileWatch> watch = Watch("map1.map", true, w);
    ASSERT_TRUE(watch);
    uint64_t now = FileWatch::NowNs();
    c.take_away(w);
    EXPECT_TRUE(SeesChange(*watch, now)) << "the folder went";
    EXPECT_EQ(watch->missing(), std::vector<std::string>{w.string()});
    // Made again, as a checkout makes it: seen, and so is every later save in it.
    fs::create_directory(w);
    WriteWholeFile(w / "map1.map", "new");
    EXPECT_TRUE(SeesChange(*watch, now)) << "the folder came back";
    EXPECT_TRUE(watch->missing().empty());
    for (int save = 0; save < 2; ++save) {
      WriteWholeFile(w / "map1.map", "saved " + std::to_string(save));
      EXPECT_TRUE(SeesChange(*watch, now)) << "save " << save;
    }
    // What was renamed away is no longer the path's.
    if (fs::exists(w.string() + ".old")) {
      WriteWholeFile(fs::path(w.string() + ".old") / "map1.map", "elsewhere");
      EXPECT_FALSE(SeesChange(*watch, now));
    }
  }
}

TEST_F(FileWatchTest, AnotherFolderAtThePathIsWatchedInsteadOfTheOldOne) {
  // The path given is a/w, where a is a folder or a link to one. Each case puts another folder
  // at a/w without a/w itself being removed or renamed (so no event of its own says so): saves
  // in the new folder are seen, saves in the old one no longer count.
  const fs::path a = folder_ / "a";
  const struct {
    const char* name;
    bool link;                          // a is a link to p1
    std::function<fs::path()> replace;  // puts another a/w in place; the old one's path now
  } cases[] = {
      {"the folder above renamed away, and made again", false,
       [&] {
         fs::rename(a, folder_ / "a.old");
         fs::create_directories(a / "w");
         return folder_ / "a.old" / "w";
       }},
      {"a link on the way pointed at another folder", true,
       [&] {
         fs::remove(a);
         fs::create_directories(folder_ / "p2" / "w");
         fs::create_directory_symlink("p2", a);
         return folder_ / "p1" / "w";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* d : {"a", "a.old", "p1", "p2"}) fs::remove_all(folder_ / d);
    if (c.link) {
      fs::create_directories(folder_ / "p1" / "w");
      fs::create_directory_symlink("p1", a);
    } else {
      fs::create_directories(a / "w");
    }
    WriteWholeFile(a / "w" / "map1.map", "old");
    std::unique_ptr<FileWatch> watch = Watch("map1.map", true, a / "w");
    ASSERT_TRUE(watch);
    uint64_t now = FileWatch::NowNs();
    const fs::path old = c.replace();
    EXPECT_TRUE(SeesChange(*watch, now)) << "another folder at the path";
    WriteWholeFile(a / "w" / "map1.map", "new");
    EXPECT_TRUE(SeesChange(*watch, now)) << "a save in the new folder";
    WriteWholeFile(old / "map1.map", "elsewhere");
    EXPECT_FALSE(SeesChange(*watch, now)) << "a save in the old one";
  }
  fs::remove_all(a);
}

TEST_F(FileWatchTest, ARelativeLinkIsTakenFromItsFolderAsItReallyIs) {
  // lnk -> deep/sub, and lnk/map1.map -> ../maps/map1.map: the target is deep/maps/map1.map,
  // not maps/map1.map beside lnk.
  fs::create_directories(folder_ / "deep" / "sub");
  fs::create_directories(folder_ / "deep" / "maps");
  fs::create_directories(folder_ / "maps");
  fs::create_directory_symlink("deep/sub", folder_ / "lnk");
  WriteWholeFile(folder_ / "deep" / "maps" / "map1.map", "old");
  WriteWholeFile(folder_ / "maps" / "map1.map", "decoy");
  fs::create_symlink("../maps/map1.map", folder_ / "deep" / "sub" / "map1.map");
  std::unique_ptr<FileWatch> watch = Watch("map1.map", true, folder_ / "lnk");
  ASSERT_TRUE(watch);
  uint64_t now = FileWatch::NowNs();
  WriteWholeFile(folder_ / "maps" / "map1.map", "decoy saved");
  EXPECT_FALSE(SeesChange(*watch, now)) << "the decoy";
  WriteWholeFile(folder_ / "deep" / "maps" / "map1.map", "saved");
  EXPECT_TRUE(SeesChange(*watch, now)) << "the real target";
}

TEST_F(FileWatchTest, AFileThatIsALinkIsFollowedToItsTarget) {
  // w/map1.map -> ../real/map1.map, through a second link in real/ for a chain.
  const fs::path w = folder_ / "w", real = folder_ / "real", other = folder_ / "other";
  for (const fs::path& d : {w, real, other}) fs::create_directory(d);
  WriteWholeFile(real / "target.map", "old");
  fs::create_symlink("target.map", real / "map1.map");
  fs::create_symlink("../real/map1.map", w / "MAP1.MAP");
  WriteWholeFile(other / "map1.map", "other");
  std::unique_ptr<FileWatch> watch = Watch("map1.map", true, w);
  ASSERT_TRUE(watch);
  uint64_t now = FileWatch::NowNs();
  EXPECT_FALSE(SeesChange(*watch, now)) << "nothing yet";
  WriteWholeFile(real / "target.map", "written in place");
  EXPECT_TRUE(SeesChange(*watch, now)) << "the target at the end of the chain";
  WriteWholeFile(real / ".target.swp", "renamed over");
  fs::rename(real / ".target.swp", real / "target.map");
  EXPECT_TRUE(SeesChange(*watch, now)) << "a new target renamed over the old";
  WriteWholeFile(real / "unrelated.map", "x");
  EXPECT_FALSE(SeesChange(*watch, now)) << "another file beside the target";
  // The link pointed elsewhere: a change, and from then on the new target counts, not the old.
  fs::remove(w / "MAP1.MAP");
  fs::create_symlink("../other/map1.map", w / "MAP1.MAP");
  EXPECT_TRUE(SeesChange(*watch, now)) << "the link itself";
  WriteWholeFile(other / "map1.map", "saved");
  EXPECT_TRUE(SeesChange(*watch, now)) << "the new target";
  WriteWholeFile(real / "target.map", "no longer the map");
  EXPECT_FALSE(SeesChange(*watch, now)) << "the old target";
}

TEST(FileWatchErrors, ASystemLimitSaysWhichAndHowToRaiseIt) {
  EXPECT_NE(WatchError(ENOSPC).find("fs.inotify.max_user_watches"), std::string::npos);
  EXPECT_NE(WatchError(EMFILE).find("fs.inotify.max_user_instances"), std::string::npos);
  EXPECT_NE(WatchError(EACCES).find("ermission"), std::string::npos);
}

}  // namespace
}  // namespace host

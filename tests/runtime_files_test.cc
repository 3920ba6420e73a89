// Every way an open, a read or a close of the map or a tile file can fail, and the message the
// program stops with: DOS refusals by error and extended error, and critical errors through the
// program's own INT 24h handler. Every file opened is closed again whatever failed, and short or
// interrupted host reads change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_fixture.h"

namespace {

using pc::FileResult;
using pc::FileStatus;
using testing_support::ProgramFixture;

enum class Op { kOpen, kRead, kClose };

struct Fault {
  std::string name;
  FileResult result;
  std::string message;
  int dos_major = 5;
};

std::vector<Fault> Faults() {
  return {
      {"path not found", FileResult::Fail(FileStatus::kPathNotFound), "Path not found"},
      {"sharing violation", FileResult::Fail(FileStatus::kSharingViolation), "Permission denied"},
      {"lock violation", FileResult::Fail(FileStatus::kLockViolation), "Permission denied"},
      {"access denied", FileResult::Fail(FileStatus::kAccessDenied), "Path/File access error"},
      {"sharing under DOS 2", FileResult::Fail(FileStatus::kSharingViolation),
       "Path/File access error", 2},
      {"file not found", FileResult::Fail(FileStatus::kFileNotFound), "File not found"},
      {"too many open files", FileResult::Fail(FileStatus::kTooManyOpenFiles), "File not found"},
      {"critical sharing", FileResult::Critical(pc::kCriticalSharingViolation),
       "Permission denied"},
      {"critical lock", FileResult::Critical(pc::kCriticalLockViolation), "Permission denied"},
      {"write protected", FileResult::Critical(pc::kCriticalWriteProtect), "Permission denied"},
      {"unknown unit", FileResult::Critical(pc::kCriticalUnknownUnit), "Device unavailable"},
      {"out of paper", FileResult::Critical(pc::kCriticalOutOfPaper), "Out of paper"},
      {"write fault", FileResult::Critical(pc::kCriticalWriteFault), "Device fault"},
      {"drive not ready", FileResult::Critical(pc::kCriticalNotReady), "Disk not ready"},
      {"device not ready", FileResult::Critical(pc::kCriticalNotReady, true), "Device timeout"},
      {"unknown media", FileResult::Critical(pc::kCriticalUnknownMedia), "Disk-media error"},
      {"crc error", FileResult::Critical(pc::kCriticalCrc), "Device I/O error"},
      {"read fault", FileResult::Critical(pc::kCriticalReadFault), "Device I/O error"},
  };
}

// What a refusal of a read or close (no critical error) reports: only the sharing kinds are
// told apart; everything else is an access error.
std::string ReadOrCloseMessage(const Fault& f) {
  if (f.result.status == FileStatus::kCritical) return f.message;
  const bool sharing = f.result.status == FileStatus::kSharingViolation ||
                       f.result.status == FileStatus::kLockViolation;
  return sharing && f.dos_major >= 3 ? "Permission denied" : "Path/File access error";
}

// How the host hands the files over: a host read may give fewer bytes than asked for before the
// end of the file, and a signal may interrupt an open or a read. DOS absorbs both, so the program
// sees the same files and the same failures in every mode.
struct HostMode {
  const char* name;
  size_t read_cap;
  bool interrupt_calls;
};
constexpr HostMode kHostModes[] = {
    {"whole reads", 0, false},
    {"reads of 1 byte", 1, false},
    {"reads of 7 bytes", 7, false},
    {"interrupted calls", 0, true},
};

void SetMode(ProgramFixture& f, const HostMode& mode) {
  f.fs->read_cap = mode.read_cap;
  f.fs->interrupt_calls = mode.interrupt_calls;
}

TEST(FileFailures, EveryRowForEveryOperationOnEveryFile) {
  for (const HostMode& mode : kHostModes) {
    for (const char* file : {"map1.map", "grass.nen", "water.nen"}) {
      for (Op op : {Op::kOpen, Op::kRead, Op::kClose}) {
        for (const Fault& fault : Faults()) {
          const std::string trace = std::string(mode.name) + ", " + file + " " +
                                    (op == Op::kOpen   ? "open"
                                     : op == Op::kRead ? "read"
                                                       : "close") +
                                    ": " + fault.name;
          SCOPED_TRACE(trace);
          ProgramFixture f;
          SetMode(f, mode);
          f.config.dos_major = static_cast<uint8_t>(fault.dos_major);
          f.config.dos_minor = 10;
          f.fs->Add("map1.map", testing_support::MapText([](int, int) { return 1; }));
          f.fs->Add("grass.nen", testing_support::SolidTile(2));
          f.fs->Add("water.nen", testing_support::SolidTile(1));
          auto fault_on = [&](const std::string& name) {
            return name == file ? fault.result : FileResult{};
          };
          if (op == Op::kOpen) f.fs->open_fault = fault_on;
          if (op == Op::kRead)
            f.fs->read_fault = [&](const std::string& name, uint64_t) { return fault_on(name); };
          if (op == Op::kClose) f.fs->close_fault = fault_on;

          const auto run = f.RunScript("");
          const std::string want = op == Op::kOpen ? fault.message : ReadOrCloseMessage(fault);
          EXPECT_EQ(run.output.rfind("\r\n" + want + " in module TILEDEMO at address ", 0), 0u)
              << run.output;
          EXPECT_EQ(run.exit_code, 1);
          EXPECT_EQ(f.fs->open_count(), 0) << "a file was left open";
        }
      }
    }
  }
}

TEST(FileFailures, EveryHostModeLoadsTheSameFiles) {
  // A map whose every item spans reads of 7 bytes, and tiles whose 267 bytes do not divide
  // into them; a short tile is still a short tile.
  const std::string map = testing_support::MapText([](int c, int r) { return (c * 7 + r) % 3; });
  std::vector<uint8_t> pixels(256);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5 + 1);
  const std::string grass = testing_support::TileFile(16, 16, pixels);
  const std::string water = testing_support::SolidTile(9) + "\x1A";
  std::vector<uint8_t> first_screen;
  for (const HostMode& mode : kHostModes) {
    SCOPED_TRACE(mode.name);
    ProgramFixture f;
    SetMode(f, mode);
    f.fs->Add("map1.map", map);
    f.fs->Add("grass.nen", grass);
    f.fs->Add("water.nen", water);
    f.StartToFirstFrame();
    EXPECT_EQ(f.output, "");
    const std::vector<uint8_t> screen = f.Screen();
    if (first_screen.empty()) first_screen = screen;
    EXPECT_EQ(screen, first_screen);

    ProgramFixture short_tile;
    SetMode(short_tile, mode);
    short_tile.fs->Add("map1.map", map);
    short_tile.fs->Add("grass.nen", grass.substr(0, grass.size() - 1));
    short_tile.fs->Add("water.nen", water);
    const auto run = short_tile.RunScript("");
    EXPECT_EQ(run.output.rfind("\r\nBad file mode in module TILEDEMO at address ", 0), 0u)
        << run.output;
  }
  // The pictures really are there: grass in cells of code 1, the water's colour in code 2.
  EXPECT_NE(std::count(first_screen.begin(), first_screen.end(), 9), 0);
  EXPECT_NE(std::count(first_screen.begin(), first_screen.end(), 6), 0);
}

TEST(FileFailures, EachFailingOperationHasItsOwnAddress) {
  auto address_of = [](const std::function<void(ProgramFixture&)>& set_up) {
    ProgramFixture f;
    f.fs->Add("map1.map", testing_support::MapText([](int, int) { return 1; }));
    f.fs->Add("grass.nen", testing_support::SolidTile(2));
    f.fs->Add("water.nen", testing_support::SolidTile(1));
    set_up(f);
    const std::string out = f.RunScript("").output;
    return out.substr(out.size() - 11, 9);
  };
  const FileResult denied = FileResult::Fail(FileStatus::kAccessDenied);
  auto on = [](const char* which, FileResult r) {
    return [=](const std::string& name) { return name == which ? r : FileResult{}; };
  };
  const std::string map_open =
      address_of([&](ProgramFixture& f) { f.fs->open_fault = on("map1.map", denied); });
  const std::string map_read = address_of([&](ProgramFixture& f) {
    f.fs->read_fault = [&](const std::string& n, uint64_t) { return on("map1.map", denied)(n); };
  });
  const std::string map_close =
      address_of([&](ProgramFixture& f) { f.fs->close_fault = on("map1.map", denied); });
  const std::string tile_open =
      address_of([&](ProgramFixture& f) { f.fs->open_fault = on("water.nen", denied); });
  const std::string tile_close =
      address_of([&](ProgramFixture& f) { f.fs->close_fault = on("grass.nen", denied); });
  const std::set<std::string> all = {map_open, map_read, map_close, tile_open, tile_close};
  EXPECT_EQ(all.size(), 5u) << map_open << " " << map_read << " " << map_close << " " << tile_open
                            << " " << tile_close;
  EXPECT_EQ(map_open,
            address_of([&](ProgramFixture& f) { f.fs->open_fault = on("map1.map", denied); }));
}

}  // namespace

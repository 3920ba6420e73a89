// DOS services on the host's files: names matched without regard to case, host errors turned
// into DOS errors with their extended error, and the memory block and device information.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "pc/emulator/dos/dos.h"
#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/services.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a scratch folder that the fixture makes the process's current folder, so host
// calls and the fixture's machine meet the same files there. A test writes files, puts a path or
// buffer address in registers, raises INT 21h on the machine, and judges the result by AX, the
// carry flag and then the extended error. The static helpers take the machine as an argument, so a
// second one with its own configuration can be driven the same way.
class DosFiles : public ::testing::Test {
 protected:
  DosFiles() {
    dir_ = fs::temp_directory_path() / ("dos_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~DosFiles() override {
    // The process leaves the folder before it is deleted; a later test would otherwise start in a
    // current folder that no longer exists.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& data) {
    // The temporary stream closes at the end of this statement, so the data is in the file before
    // a following Open looks for it.
    std::ofstream(name, std::ios::binary) << data;
  }
  // INT 21h 3Dh on `path`; returns AX, and CF in `failed`.
  uint16_t Open(const std::string& path, bool& failed, uint8_t mode = 0) {
    return OpenOn(machine, path, failed, mode);
  }
  static uint16_t OpenOn(pc::EmulatedPc& machine, const std::string& path, bool& failed,
                         uint8_t mode = 0) {
    // The loop runs one step past the last character to write the terminating zero: "AB" puts 41h,
    // 42h, 00h at 3000:0000. Without it, the rest of an earlier, longer path would be read as part
    // of this one.
    for (size_t i = 0; i <= path.size(); ++i)
      machine.memory().Write8(0x3000, static_cast<uint16_t>(i), i < path.size() ? path[i] : 0);
    pc::Registers regs = pc::Registers::Call(pc::DosFunction::kOpen, mode);
    regs.ds = 0x3000;
    regs.dx = 0;
    machine.Interrupt(pc::vectors::kDos, regs);
    failed = regs.carry;
    return regs.ax;
  }
  // DOS keeps only the latest error, so this has to be asked right after the failed call, before
  // another service is called.
  uint16_t ExtendedError() {
    pc::Registers regs = pc::Registers::Call(pc::DosFunction::kExtendedError);
    machine.Interrupt(pc::vectors::kDos, regs);
    return regs.ax;
  }
  std::string ReadAll(uint16_t handle) { return ReadAllOn(machine, handle); }
  // Makes a single read of at most 100 bytes, so a longer file would come back cut. The buffer
  // lies in a segment of its own, away from the path that OpenOn writes.
  static std::string ReadAllOn(pc::EmulatedPc& machine, uint16_t handle) {
    pc::Registers regs = pc::Registers::Call(pc::DosFunction::kRead);
    regs.bx = handle;
    regs.cx = 100;
    regs.ds = 0x4000;
    regs.dx = 0;
    machine.Interrupt(pc::vectors::kDos, regs);
    // An ASSERT would not compile here: it returns without a value, and this function returns a
    // string.
    EXPECT_FALSE(regs.carry);
    std::string s;
    for (uint16_t i = 0; i < regs.ax; ++i)
      s.push_back(static_cast<char>(machine.memory().Read8(0x4000, i)));
    return s;
  }

  fs::path dir_, previous_;
  // Members are built before the constructor's body runs, so this machine exists before the
  // current folder changes. The tests therefore depend on it looking up the current folder when a
  // file is opened, not when it is built.
  pc::EmulatedPc machine;
};

TEST_F(DosFiles, NamesMatchWithoutRegardToCaseAndLowerCaseWins) {
  Write("MAP1.MAP", "upper");
  bool failed;
  uint16_t h = Open("C:\\MAP1.MAP", failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(ReadAll(h), "upper");
  Write("map1.map", "lower");
  Write("Map1.Map", "mixed");
  h = Open("C:\\MAP1.MAP", failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(ReadAll(h), "lower");
}

TEST_F(DosFiles, RefusalsBecomeDosErrors) {
  fs::create_directory("grass.nen");
  ASSERT_EQ(::mkfifo("pipe.map", 0600), 0);     // would block an open for reading for ever
  fs::create_symlink("/dev/zero", "zero.map");  // would never end
  fs::create_symlink("loop.map", "loop.map");
  struct Case {
    const char* path;
    uint16_t error, extended;
  } cases[] = {
      {"C:\\NOFILE.TXT", pc::kErrorFileNotFound, 0x02},
      {"C:\\NODIR\\X.TXT", pc::kErrorPathNotFound, 0x03},
      {"C:\\GRASS.NEN", pc::kErrorAccessDenied, 0x05},  // a folder where a file should be
      {"C:\\PIPE.MAP", pc::kErrorAccessDenied, 0x05},   // only regular files are files
      {"C:\\ZERO.MAP", pc::kErrorAccessDenied, 0x05},
      {"C:\\LOOP.MAP", pc::kErrorFileNotFound, 0x02},  // not a disk failure
  };
  for (const Case& c : cases) {
    bool failed;
    EXPECT_EQ(Open(c.path, failed), c.error) << c.path;
    EXPECT_TRUE(failed);
    EXPECT_EQ(ExtendedError(), c.extended) << c.path;
  }
}

TEST_F(DosFiles, AFifoOrADeviceUnderAFileNameIsNeverOpened) {
  // A FIFO, and a terminal of this test's own as the device, so that no other process opens it.
  ASSERT_EQ(::mkfifo("map1.map", 0600), 0);
  int master = -1, slave = -1;
  char device[256] = {};
  // openpty opens the slave side itself, which is why the watches are added only afterwards: that
  // open must not count.
  ASSERT_EQ(::openpty(&master, &slave, device, nullptr, nullptr), 0);
  fs::create_symlink(device, "grass.nen");
  // Every open of either, by anyone, is an event here.
  const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(::inotify_add_watch(opens, "map1.map", IN_OPEN), 0);
  ASSERT_GE(::inotify_add_watch(opens, device, IN_OPEN), 0);

  for (const char* path : {"C:\\MAP1.MAP", "C:\\GRASS.NEN"}) {
    bool failed;
    EXPECT_EQ(Open(path, failed), pc::kErrorAccessDenied) << path;
    EXPECT_TRUE(failed);
  }
  alignas(inotify_event) char events[4096];
  // With no event queued, a non-blocking read gives -1 and EAGAIN; an open would have left an
  // event and a positive count.
  EXPECT_EQ(::read(opens, events, sizeof events), -1) << "opened";
  EXPECT_EQ(errno, EAGAIN);
  ::close(opens);
  ::close(slave);
  ::close(master);
}

TEST_F(DosFiles, AReadThatRunsPastTheEndOfItsSegmentGoesOnAtItsStart) {
  std::string data;
  for (int i = 0; i < 100; ++i) data.push_back(static_cast<char>('A' + i % 26));
  Write("map1.map", data);
  bool failed;
  const uint16_t h = Open("C:\\MAP1.MAP", failed);
  ASSERT_FALSE(failed);
  pc::Registers regs = pc::Registers::Call(pc::DosFunction::kRead);
  regs.bx = h;
  regs.cx = 200;
  regs.ds = 0x4000;
  // From FFC0h there are 64 bytes to the end of the segment, so of the file's 100 bytes the last
  // 36 land at offsets 0 to 35.
  regs.dx = 0xFFC0;
  machine.Interrupt(pc::vectors::kDos, regs);
  ASSERT_FALSE(regs.carry);
  EXPECT_EQ(regs.ax, 100);
  std::string got;
  for (int i = 0; i < 100; ++i)
    got.push_back(
        static_cast<char>(machine.memory().Read8(0x4000, static_cast<uint16_t>(0xFFC0 + i))));
  EXPECT_EQ(got, data);
  // 5000:0000 is the byte just after segment 4000h, where a copy that did not wrap would have put
  // the 65th byte.
  EXPECT_EQ(machine.memory().Read8(0x5000, 0), 0) << "written past the segment";
}

TEST_F(DosFiles, AFolderThatIsGoneAndAPathTooLongForDosAreNotFound) {
  const std::string name(124, 'x');  // "C:\\" and this name are the 127 characters DOS takes
  Write(name, "long");
  fs::create_directory("gone");
  struct Case {
    std::string path;
    uint16_t error;  // 0: opens
  } cases[] = {
      {"C:\\" + name, 0},
      {"C:\\.\\" + name, pc::kErrorPathNotFound},
      {"C:\\" + name + "\\..\\" + name, pc::kErrorPathNotFound},
  };
  // The limit applies to the path as given, not as resolved: the second has 129 characters and the
  // third 255, though both come down to the name that opens in the first.
  for (const Case& c : cases) {
    bool failed;
    const uint16_t ax = Open(c.path, failed);
    EXPECT_EQ(failed, c.error != 0) << c.path.size() << " characters";
    if (c.error) {
      EXPECT_EQ(ax, c.error) << c.path.size() << " characters";
      EXPECT_EQ(ExtendedError(), c.error);
    }
  }

  // The current folder deleted while the program runs: DOS would not find its path, so neither
  // a file in it nor a folder below it is there.
  Write("gone/map1.map", "map");
  fs::current_path("gone");
  // Absolute paths are needed from here on, as the process now stands inside the folder being
  // deleted.
  fs::remove(dir_ / "gone" / "map1.map");
  fs::remove(dir_ / "gone");
  for (const char* path : {"C:\\MAP1.MAP", "MAP1.MAP", "C:\\SUB\\MAP1.MAP"}) {
    bool failed;
    EXPECT_EQ(Open(path, failed), pc::kErrorPathNotFound) << path;
    EXPECT_TRUE(failed);
    EXPECT_EQ(ExtendedError(), pc::kErrorPathNotFound) << path;
  }
}

TEST_F(DosFiles, AWriteLockHeldElsewhereIsASharingViolation) {
  Write("water.nen", "data");
  const int fd = ::open("water.nen", O_RDWR);
  ASSERT_GE(fd, 0);
  // Zero start and length, counted from the beginning, lock the whole file.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // An open file description lock conflicts even within one process; an ordinary process lock
  // would not stop this process's own machine.
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock),
            0);  // held by another open file, as another process would
  bool failed;
  // Mode 20h reads and denies writing to others. AX carries the plain access error, and only the
  // extended error tells of the sharing violation.
  EXPECT_EQ(Open("C:\\WATER.NEN", failed, 0x20), pc::kErrorAccessDenied);
  EXPECT_TRUE(failed);
  EXPECT_EQ(ExtendedError(), pc::kErrorSharingViolation);
  ::close(fd);
  Open("C:\\WATER.NEN", failed, 0x20);
  EXPECT_FALSE(failed);
}

TEST_F(DosFiles, AGivenFolderIsTheRootAndTheProcessStaysInItsOwn) {
  fs::create_directories("root/Sub");
  Write("root/Map1.Map", "rooted");
  Write("root/Sub/water.nen", "water");
  Write("map1.map", "current");
  Write("grass.nen", "current");
  pc::Config config;
  config.file_system = pc::MakeHostFileSystem("root");
  pc::EmulatedPc rooted(config);
  bool failed;
  uint16_t h = OpenOn(rooted, "C:\\MAP1.MAP", failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(ReadAllOn(rooted, h), "rooted");
  h = OpenOn(rooted, "Sub\\WATER.NEN", failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(ReadAllOn(rooted, h), "water");
  // Only what is under the root: the current folder's file is not found, nor reached by "..".
  for (const char* path : {"GRASS.NEN", "..\\GRASS.NEN"}) {
    EXPECT_EQ(OpenOn(rooted, path, failed), pc::kErrorFileNotFound) << path;
    EXPECT_TRUE(failed);
  }
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_));
  // Checked with ASSERT because the next line dereferences it.
  ASSERT_TRUE(rooted.dos().first_file_failure());
  EXPECT_EQ(rooted.dos().first_file_failure()->folder, fs::canonical(dir_ / "root").string());
  // The machine of the current folder is where it was.
  h = Open("MAP1.MAP", failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(ReadAll(h), "current");
}

TEST_F(DosFiles, AFolderToRootTheFilesAtMustBeOneThatCanBeEntered) {
  fs::create_directory("folder");
  Write("file", "");
  struct Case {
    std::string folder;
    std::errc error;  // {}: fine
  } const cases[] = {
      {"folder", std::errc{}},
      {".", std::errc{}},
      {dir_.string() + "/folder", std::errc{}},
      {"missing", std::errc::no_such_file_or_directory},
      {"file", std::errc::not_a_directory},
      {"file/below", std::errc::not_a_directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::error_code error = pc::CheckHostFolder(c.folder);
    if (c.error == std::errc{})
      EXPECT_FALSE(error) << error.message();
    else
      EXPECT_EQ(error, std::make_error_code(c.error)) << error.message();
  }
}

TEST(Dos, VersionMemoryBlockAndDeviceInformation) {
  pc::Config config;
  config.dos_major = 3;
  config.dos_minor = 30;
  config.free_memory = 70080;
  config.console = true;
  pc::EmulatedPc machine(config);
  pc::Registers regs = pc::Registers::Call(pc::DosFunction::kVersion);
  machine.Interrupt(pc::vectors::kDos, regs);
  EXPECT_EQ(regs.al(), 3);
  EXPECT_EQ(regs.ah(), 30);

  regs = pc::Registers::Call(pc::DosFunction::kResizeBlock);
  regs.es = machine.dos().psp_segment();
  // FFFFh paragraphs is more than the machine can have, so the call must fail and leave in BX the
  // largest size it could give.
  regs.bx = 0xFFFF;
  machine.Interrupt(pc::vectors::kDos, regs);
  EXPECT_TRUE(regs.carry);
  EXPECT_EQ(regs.ax, pc::kErrorNotEnoughMemory);
  const uint16_t offered = regs.bx;
  regs = pc::Registers::Call(pc::DosFunction::kResizeBlock);
  regs.es = machine.dos().psp_segment();
  // Asking for exactly the offered size must succeed, which shows that the offer was not too high.
  regs.bx = offered;
  machine.Interrupt(pc::vectors::kDos, regs);
  EXPECT_FALSE(regs.carry);
  EXPECT_EQ(machine.dos().block_paragraphs(), offered);

  regs = pc::Registers::Call(pc::DosFunction::kIoctl, pc::Ioctl::kDeviceInformation);
  // Handle 1 is standard output.
  regs.bx = 1;
  machine.Interrupt(pc::vectors::kDos, regs);
  // 83h is bit 7, a character device, with bits 1 and 0, console output and input.
  EXPECT_EQ(regs.dx & 0x83, 0x83);  // a character device, the console
}

}  // namespace

// Every file the programs write, under every condition its name can be in: a link, a dangling
// link, a full file system, a read-only folder, a folder, a FIFO with and without a reader, a
// device, an existing file, standard output. Each writer runs as a user runs it; the output
// helper's temporaries are checked on their own; killed runs and broken pipes; and outputs that
// would write over what a command reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }
const std::string kAssets = Quoted(TILEDEMO_ASSETS_PATH);
const std::string kReplay = Quoted(TILEDEMO_REPLAY_PATH);
const std::string kGfxDemo = Quoted(TILEDEMO_GFX_DEMO_PATH);

// A command line and what it reads on standard input.
struct Command {
  std::string line;
  std::string input;
};

struct Writer {
  std::string name;
  std::string file;  // the output's name in the case's folder
  // The command that writes the output at `out`, a path as given on its command line.
  std::function<Command(const std::string& out)> command;
  bool takes_standard_output = true;
  // What the bytes are when they go to a stream rather than a file, if that changes them.
  std::function<std::string(std::string)> as_stream = [](std::string s) { return s; };
};

Command Line(const std::string& line) { return {line, ""}; }
// The replay reading `line` as its script from standard input.
Command ReplayScript(const std::string& line) { return {kReplay + " -", line}; }

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"png2nen", "out.nen", [](auto out) { return Line(kAssets + " png2nen tile.png " + out); }},
      {"nen2png", "out.png", [](auto out) { return Line(kAssets + " nen2png grass.nen " + out); }},
      {"csv2map", "out.map", [](auto out) { return Line(kAssets + " csv2map map.csv " + out); }},
      {"map2csv", "out.csv", [](auto out) { return Line(kAssets + " map2csv map1.map " + out); }},
      {"tmx2map", "out.map", [](auto out) { return Line(kAssets + " tmx2map map.tmx " + out); }},
      {"map2tmx", "out.tmx", [](auto out) { return Line(kAssets + " map2tmx map1.map " + out); },
       true,
       // A stream has no folder for the tileset: it goes to the current one, named after IN.
       [](std::string tmx) {
         const size_t at = tmx.find("out-tiles.png");
         return at == std::string::npos ? tmx : tmx.replace(at, 13, "map1-tiles.png");
       }},
      {"map2tmx tileset", "out-tiles.png",
       [](const std::string& out) {
         return Line(kAssets + " map2tmx map1.map " + out.substr(0, out.size() - 10) + ".tmx");
       },
       false},
      {"replay shot", "out.png", [](auto out) { return ReplayScript("shot " + out); }},
      {"replay palette", "out.pal", [](auto out) { return ReplayScript("palette " + out); }},
      {"replay --map-out", "out.txt", [](auto out) { return Line(kReplay + " --map-out " + out); }},
      {"replay --record", "out.gif", [](auto out) { return Line(kReplay + " --record " + out); }},
      {"gfx-demo", "out.png", [](auto out) { return Line(kGfxDemo + " " + out); }},
  };
  return writers;
}

bool IsRoot() { return ::geteuid() == 0; }

// The names in `folder`, sorted.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

fs::file_type TypeAt(const fs::path& path) { return fs::symlink_status(path).type(); }

class OutputCase {
 public:
  OutputCase(const fs::path& folder, const Writer& writer) : dir(folder), writer(writer) {
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(Inputs()))
      fs::copy(entry.path(), dir / entry.path().filename());
  }

  // Starts the writer with its output at `out`; `wrap` turns the command line into the one run.
  testing_support::RunningProgram Start(
      const std::string& out, const std::function<std::string(std::string)>& wrap = nullptr) {
    const Command c = writer.command(out);
    WriteWholeFile(dir / "stdin.txt", c.input + "\n");
    return testing_support::StartProgram(dir, wrap ? wrap(c.line) : c.line,
                                         (dir / "stdin.txt").string());
  }
  ProgramResult Run(const std::string& out,
                    const std::function<std::string(std::string)>& wrap = nullptr) {
    return Start(out, wrap).Wait();
  }
  std::string Read(const std::string& name) const { return ReadWholeFile(dir / name); }
  void Write(const std::string& name, const std::string& s) const { WriteWholeFile(dir / name, s); }
  // Whether the folder holds a name the run left behind: its temporaries start with a dot.
  bool LeftTemporaries(const fs::path& folder) const {
    for (const std::string& name : Names(folder))
      if (name.front() == '.') return true;
    return false;
  }

  // What the writer writes to a free name, made once for each writer.
  std::string Reference() {
    static std::map<std::string, std::string> made;
    if (!made.count(writer.name)) {
      OutputCase fresh(dir.string() + "-reference", writer);
      const ProgramResult r = fresh.Run(writer.file);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      made[writer.name] = fresh.Read(writer.file);
      fs::remove_all(fresh.dir);
    }
    return made[writer.name];
  }

  const fs::path dir;
  const Writer& writer;

 private:
  // The files the writers read, made once by the programs themselves and removed at the end.
  struct InputFolder {
    InputFolder()
        : path(fs::temp_directory_path() / ("output_files_inputs_" + std::to_string(::getpid()))) {
      fs::create_directories(path);
      for (const char* name : {"map1.map", "grass.nen", "water.nen"})
        fs::copy_file(fs::path(TILEDEMO_SOURCE_DIR) / "data" / name, path / name);
      for (const char* args : {" nen2png grass.nen tile.png", " map2csv map1.map map.csv",
                               " map2tmx map1.map map.tmx"})
        EXPECT_EQ(testing_support::RunProgram(path, kAssets + args).exit_code, 0) << args;
    }
    ~InputFolder() { fs::remove_all(path); }
    const fs::path path;
  };
  static const fs::path& Inputs() {
    static const InputFolder inputs;
    return inputs.path;
  }
};

// One condition at the output's name, set up and checked for one writer.
struct Condition {
  std::string name;
  std::function<void(OutputCase&)> check;
  friend void PrintTo(const Condition& c, std::ostream* os) { *os << c.name; }
};

void ExistingFile(OutputCase& c) {
  const std::string& f = c.writer.file;
  c.Write(f, "before");
  const ProgramResult r = c.Run(f);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(c.Read(f), c.Reference());
  EXPECT_FALSE(c.LeftTemporaries(c.dir));
}

void Link(OutputCase& c) {
  const std::string& f = c.writer.file;
  c.Write("victim", "precious");
  fs::create_symlink("victim", c.dir / f);
  const ProgramResult r = c.Run(f);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(c.Read("victim"), "precious");
  EXPECT_EQ(TypeAt(c.dir / f), fs::file_type::regular);
  EXPECT_EQ(c.Read(f), c.Reference());
}

void DanglingLink(OutputCase& c) {
  const std::string& f = c.writer.file;
  fs::create_symlink("nowhere", c.dir / f);
  const ProgramResult r = c.Run(f);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(c.dir / "nowhere"));
  EXPECT_EQ(TypeAt(c.dir / f), fs::file_type::regular);
  EXPECT_EQ(c.Read(f), c.Reference());
}

void FullFileSystem(OutputCase& c) {
  // A file system of its own for the run: a 64 KiB tmpfs in a mount namespace, filled up after
  // the old file is in it, and looked at before the namespace goes.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace to put a small file system in";
  fs::create_directory(c.dir / "full");
  const std::string f = "full/" + c.writer.file;
  const ProgramResult r = c.Run(f, [&](const std::string& line) {
    return "unshare -rm sh -c \"mount -t tmpfs -o size=64k tmpfs full && printf before > " + f +
           " && { cat /dev/zero > full/fill 2>/dev/null; true; } && " + line + "; rc=\\$?; cat " +
           f + " > after.txt; ls -A full > list.txt; exit \\$rc\"";
  });
  EXPECT_EQ(r.exit_code, 74) << r.err;
  EXPECT_NE(r.err.find("full/"), std::string::npos) << r.err;
  EXPECT_EQ(c.Read("after.txt"), "before");
  EXPECT_EQ(c.Read("list.txt"), "fill\n" + c.writer.file + "\n");
}

void ReadOnlyFolder(OutputCase& c) {
  fs::create_directory(c.dir / "ro");
  const std::string f = "ro/" + c.writer.file;
  c.Write(f, "before");
  fs::permissions(c.dir / "ro",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Root writes in any folder; the run is an ordinary user's.
  const ProgramResult r = c.Run(f, [](const std::string& line) {
    return IsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " + line : line;
  });
  fs::permissions(c.dir / "ro", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(r.exit_code, 74) << r.err;
  EXPECT_NE(r.err.find("ro/"), std::string::npos) << r.err;
  EXPECT_EQ(c.Read(f), "before");
  EXPECT_EQ(Names(c.dir / "ro"), std::set<std::string>{c.writer.file});
}

void Folder(OutputCase& c) {
  const std::string& f = c.writer.file;
  fs::create_directory(c.dir / f);
  c.Write(f + "/keep", "kept");
  const ProgramResult r = c.Run(f);
  EXPECT_EQ(r.exit_code, 74) << r.err;
  EXPECT_NE(r.err.find(f), std::string::npos) << r.err;
  EXPECT_EQ(c.Read(f + "/keep"), "kept");
  EXPECT_FALSE(c.LeftTemporaries(c.dir));
}

void FifoWithReader(OutputCase& c) {
  const std::string& f = c.writer.file;
  ASSERT_EQ(::mkfifo((c.dir / f).c_str(), 0666), 0);
  // The reader is in place before the writer starts. Until a writer comes, and after it has
  // gone, a read finds nothing, so the reading goes on until the run has ended.
  const int fd = ::open((c.dir / f).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  testing_support::RunningProgram run = c.Start(f);
  std::string got;
  for (char buffer[65536];;) {
    const bool last = run.Ended();
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
    } else if (last) {
      break;
    } else {
      ::usleep(1000);
    }
  }
  const ProgramResult r = run.Wait();
  ::close(fd);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(TypeAt(c.dir / f), fs::file_type::fifo);
  EXPECT_TRUE(got == c.writer.as_stream(c.Reference())) << got.size() << " bytes";
}

void FifoWithoutReader(OutputCase& c) {
  const std::string& f = c.writer.file;
  ASSERT_EQ(::mkfifo((c.dir / f).c_str(), 0666), 0);
  // A run that waited for a reader would end by the timeout, with 124.
  const ProgramResult r = c.Run(f, [](const std::string& line) { return "timeout 60 " + line; });
  EXPECT_EQ(r.exit_code, 74) << r.err;
  EXPECT_NE(r.err.find(f), std::string::npos) << r.err;
  EXPECT_EQ(TypeAt(c.dir / f), fs::file_type::fifo);
}

// The null device at the output's name: a node of its own where the test may make one, else a
// link to the system's.
void Device(OutputCase& c) {
  const std::string& f = c.writer.file;
  const bool node =
      std::system(("mknod '" + (c.dir / f).string() + "' c 1 3 2>/dev/null").c_str()) == 0;
  if (!node) fs::create_symlink("/dev/null", c.dir / f);
  const ProgramResult r = c.Run(f);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(TypeAt(c.dir / f), node ? fs::file_type::character : fs::file_type::symlink);
  EXPECT_EQ(fs::status(c.dir / f).type(), fs::file_type::character);
  EXPECT_FALSE(c.LeftTemporaries(c.dir));
}

void FullDevice(OutputCase& c) {
  const std::string& f = c.writer.file;
  fs::create_symlink("/dev/full", c.dir / f);
  const ProgramResult r = c.Run(f);
  EXPECT_EQ(r.exit_code, 74) << r.err;
  EXPECT_NE(r.err.find(f), std::string::npos) << r.err;
  EXPECT_EQ(TypeAt(c.dir / f), fs::file_type::symlink);
}

void StandardOutput(OutputCase& c) {
  if (!c.writer.takes_standard_output) return;  // its name comes from another output's
  const ProgramResult r = c.Run("-");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out == c.writer.as_stream(c.Reference())) << r.out.size() << " bytes";
  EXPECT_FALSE(fs::exists(c.dir / "-"));
}

// As /dev/stdout is on Linux.
void LinkToStandardOutput(OutputCase& c) {
  const std::string& f = c.writer.file;
  fs::create_symlink("/proc/self/fd/1", c.dir / f);
  const ProgramResult r = c.Run(f);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out == c.writer.as_stream(c.Reference())) << r.out.size() << " bytes";
  EXPECT_EQ(TypeAt(c.dir / f), fs::file_type::symlink);
}

const Condition kConditions[] = {
    {"ExistingFile", ExistingFile},
    {"Link", Link},
    {"DanglingLink", DanglingLink},
    {"FullFileSystem", FullFileSystem},
    {"ReadOnlyFolder", ReadOnlyFolder},
    {"Folder", Folder},
    {"FifoWithReader", FifoWithReader},
    {"FifoWithoutReader", FifoWithoutReader},
    {"Device", Device},
    {"FullDevice", FullDevice},
    {"StandardOutput", StandardOutput},
    {"LinkToStandardOutput", LinkToStandardOutput},
};

class EveryWriterTest : public ::testing::TestWithParam<Condition> {
 protected:
  EveryWriterTest()
      : base_(fs::temp_directory_path() /
              ("output_files_test_" + std::to_string(::getpid()) + "_" + GetParam().name)) {}
  ~EveryWriterTest() override { fs::remove_all(base_); }
  const fs::path base_;
};

TEST_P(EveryWriterTest, ItsOutputUnderThisCondition) {
  int n = 0;
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    OutputCase c(base_ / std::to_string(n++), writer);
    GetParam().check(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, EveryWriterTest, ::testing::ValuesIn(kConditions),
                         [](const auto& info) { return info.param.name; });

// A folder of the test's own with the viewer's files, for the tests below.
class OutputFolderTest : public ::testing::Test {
 protected:
  OutputFolderTest()
      : dir_(fs::temp_directory_path() /
             ("output_folder_test_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir_);
    for (const char* name : {"map1.map", "grass.nen", "water.nen"})
      fs::copy_file(fs::path(TILEDEMO_SOURCE_DIR) / "data" / name, dir_ / name);
  }
  ~OutputFolderTest() override { fs::remove_all(dir_); }
  ProgramResult Run(const std::string& line) { return testing_support::RunProgram(dir_, line); }
  // Whether a new file can be made here without a name (O_TMPFILE).
  bool HasUnnamedFiles() const {
    const int fd = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  const fs::path dir_;
};

TEST_F(OutputFolderTest, AKilledRecordingLeavesNothingBehind) {
  if (!HasUnnamedFiles()) GTEST_SKIP() << "the file system has no unnamed files";
  WriteWholeFile(dir_ / "long.txt", "press Right\nrun 100000000\n");
  WriteWholeFile(dir_ / "rec.gif", "before");
  const std::set<std::string> before = Names(dir_);
  // (SIGPIPE is a write error, and SIGINT, SIGTERM and SIGHUP stop the program as Esc does.)
  for (const char* signal : {"KILL", "USR1", "ALRM"}) {
    SCOPED_TRACE(signal);
    const ProgramResult r =
        Run("{ " + kReplay + " --record rec.gif long.txt & pid=$!; sleep 1; kill -" + signal +
            " $pid; wait $pid; }");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(Names(dir_), before);
    EXPECT_EQ(ReadWholeFile(dir_ / "rec.gif"), "before");
  }
}

TEST_F(OutputFolderTest, AShotAtADeviceOrFifoIsAPngWhateverItsName) {
  const struct {
    const char* shot;  // the shot line's file
    int exit_code;
    const char* png;  // where the PNG is then, "" for nowhere to look
  } cases[] = {
      {"/dev/null", 0, ""},
      {"/dev/stdout", 0, "out"},
      {"pipe", 0, "got.png"},  // a FIFO that cat reads
      {"frame", 64, ""},       // a file of no known ending
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot);
    fs::remove(dir_ / "pipe");
    fs::remove(dir_ / "got.png");
    WriteWholeFile(dir_ / "shot.txt", std::string("shot ") + c.shot + "\n");
    const std::string replay = kReplay + " shot.txt";
    const ProgramResult r =
        Run(std::string(c.shot) == "pipe" ? "mkfifo pipe && { cat pipe > got.png & " + replay +
                                                "; code=$?; wait; exit $code; }"
                                          : replay);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    const std::string png = std::string(c.png) == "out" ? r.out : ReadWholeFile(dir_ / c.png);
    if (*c.png) {
      EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "frame"));
}

TEST_F(OutputFolderTest, ABrokenPipeIsAWriteErrorWithAMessage) {
  fs::create_directory(dir_ / "empty");
  const struct {
    std::string folder, line;
  } cases[] = {
      {".", kReplay + " --map-out -"},
      {".", "echo 'shot -' | " + kReplay + " -"},
      {".", kReplay + " --record -"},
      // The program's own report on standard output: no map1.map there.
      {"empty", kReplay},
      {".", kAssets + " map2csv map1.map -"},
      {".", kAssets + " map2csv map1.map out.csv"},  // its report of what it wrote
      {".", kGfxDemo + " -"},
  };
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0666), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Standard output is a pipe whose only reader has gone before the program starts.
    const ProgramResult r = testing_support::RunProgram(
        dir_ / c.folder, "( exec 3<>'" + (dir_ / "pipe").string() + "' 1>'" +
                             (dir_ / "pipe").string() + "' 3>&-; exec " + c.line + " )");
    EXPECT_EQ(r.exit_code, 74) << r.err;
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Names(dir_ / "empty").empty());
}

TEST_F(OutputFolderTest, AnOutputThatACommandReadsIsRefused) {
  fs::create_directory(dir_ / "sub");
  for (const char* args : {" nen2png grass.nen tile.png", " map2csv map1.map map.csv",
                           " map2tmx map1.map map.tmx", " map2csv map1.map sub/map.csv"})
    ASSERT_EQ(Run(kAssets + args).exit_code, 0) << args;
  fs::create_symlink("map.csv", dir_ / "link.map");
  const std::set<std::string> files = {"map1.map", "grass.nen", "water.nen",    "tile.png",
                                       "map.csv",  "map.tmx",   "map-tiles.png"};
  std::map<std::string, std::string> before;
  for (const std::string& name : files) before[name] = ReadWholeFile(dir_ / name);
  for (const char* args : {
           " map2tmx map1.map map1.map",
           " map2tmx map1.map grass.nen",
           " map2tmx map1.map ./WATER.NEN",
           " map2csv map1.map Grass.nen",
           " map2csv map1.map map1.map",
           " nen2png grass.nen map1.map",
           " nen2png grass.nen grass.nen",
           " csv2map map.csv map.csv",
           " csv2map map.csv link.map",
           " tmx2map map.tmx map.tmx",
           " png2nen tile.png tile.png",
       }) {
    SCOPED_TRACE(args);
    const ProgramResult r = Run(kAssets + args);
    EXPECT_EQ(r.exit_code, 64) << r.err;
    EXPECT_NE(r.err.find("would write over"), std::string::npos) << r.err;
  }
  for (const std::string& name : files)
    EXPECT_TRUE(ReadWholeFile(dir_ / name) == before[name]) << name << " was written over";
  // Making the viewer's files is what these commands are for.
  for (const char* args : {" csv2map map.csv map1.map", " tmx2map map.tmx sub/map1.map",
                           " png2nen tile.png grass.nen", " map2csv map1.map sub/grass.nen"})
    EXPECT_EQ(Run(kAssets + args).exit_code, 0) << args;
}

// The helper's own new files, with and without a name of their own.
TEST_F(OutputFolderTest, AnUnfinishedOutputLeavesWhatWasThere) {
  using Temporary = host::OutputFile::Temporary;
  for (const Temporary temporary : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
    const bool unnamed = temporary == Temporary::kUnnamedWherePossible && HasUnnamedFiles();
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const fs::path path = dir_ / "out.bin";
    WriteWholeFile(path, "before");
    fs::create_symlink("out.bin", dir_ / "link.bin");
    const std::set<std::string> names = Names(dir_);
    std::string error;
    {
      host::OutputFile file;
      ASSERT_TRUE(file.Open(path.string(), error, temporary)) << error;
      ASSERT_TRUE(file.Write("after", error)) << error;
      // Until it is finished, an unnamed file is nowhere in the folder, so a process killed now
      // leaves nothing.
      EXPECT_EQ(Names(dir_).size(), names.size() + (unnamed ? 0 : 1));
    }  // abandoned
    EXPECT_EQ(Names(dir_), names);
    EXPECT_EQ(ReadWholeFile(path), "before");

    host::OutputFile file;
    ASSERT_TRUE(file.Open((dir_ / "link.bin").string(), error, temporary)) << error;
    ASSERT_TRUE(file.Write("after", error)) << error;
    ASSERT_TRUE(file.Finish(error)) << error;
    EXPECT_EQ(ReadWholeFile(path), "before");
    EXPECT_EQ(TypeAt(dir_ / "link.bin"), fs::file_type::regular);
    EXPECT_EQ(ReadWholeFile(dir_ / "link.bin"), "after");
    EXPECT_EQ(fs::status(dir_ / "link.bin").permissions() & fs::perms::owner_write,
              fs::perms::owner_write);
    EXPECT_EQ(Names(dir_), names);
    fs::remove(dir_ / "link.bin");
  }
}

}  // namespace

// tiledemo: the viewer on the emulated PC, shown in a window on the host's desktop. The window is
// the PC's console: the error report is drawn in it and its prompt waits for a key there.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "apps/command_line.h"
#include "apps/explain.h"
#include "apps/simd_choice.h"
#include "apps/stop_signals.h"
#include "host/headless/screen_dump.h"
#include "host/sdl/picture.h"
#include "host/sdl/window.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/clock.h"
#include "viewer/program.h"

namespace {

constexpr apps::ProgramInfo kProgram{
    "tiledemo", "tiledemo [--fullscreen] [DIR]",
    "Shows map1.map with the tiles grass.nen and water.nen from DIR (default: the current\n"
    "folder) in a window; the arrow keys scroll the map, Esc ends the program.\n"
    "\n"
    "  --fullscreen  start fullscreen (Alt+Enter switches either way)\n"
    "  -h, --help    show this help\n"
    "  -V, --version show the version\n"
    "  --            what follows is the folder, even if it begins with -\n"
    "\n"
    "Keys of the window, never the program's: F5 starts the program again with the same files,\n"
    "F12 saves the screen as tiledemo-NNNN.png in the folder tiledemo was started from,\n"
    "Alt+Enter switches fullscreen.\n"
    "\n"
    "Exit code: 0 after Esc, 1 after an error report, 128 + the signal's number after SIGINT,\n"
    "SIGTERM or SIGHUP; 64 for a bad command line or TILEDEMO_SIMD, 66 when DIR cannot be\n"
    "entered.\n"
    "\n"
    "TILEDEMO_SIMD=portable|sse2|avx512|neon in the environment picks the drawing's and the\n"
    "window's SIMD code (default: the best this processor has).\n"};

// F12: the screen as tiledemo-NNNN.png in `folder` (the one tiledemo was started from, whatever
// DIR is), the next number not yet taken.
void SaveScreenshot(const pc::EmulatedPc& machine, const std::filesystem::path& folder) {
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "tiledemo-%04d.png", n);
    const std::filesystem::path path = folder / name;
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::not_found)
      continue;
    std::string why;
    if (host::WriteScreenPng(machine, path.string(), why)) {
      std::fprintf(stderr, "tiledemo: wrote %s\n", name);
    } else {
      std::fprintf(stderr, "tiledemo: cannot write the screenshot: %s\n", why.c_str());
    }
    return;
  }
  std::fprintf(stderr, "tiledemo: tiledemo-0001.png to tiledemo-9999.png are all taken\n");
}

// Where an installed tiledemo finds its sample files: beside its own folder, as installed
// (PREFIX/bin/tiledemo, PREFIX/share/tiledemo); empty when this one is not installed so.
std::string InstalledSamples() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path samples =
      (exe.parent_path() / TILEDEMO_SAMPLES_FROM_BIN).lexically_normal();
  if (!std::filesystem::is_regular_file(samples / "map1.map", error)) return {};
  return samples.string();
}

// The plain line after a report: which file, where it was looked for, and where files can come
// from instead.
std::string Explanation(pc::EmulatedPc& machine) {
  std::string where =
      "tiledemo reads map1.map, grass.nen and water.nen from its folder; give the folder as an "
      "argument";
  if (const std::string samples = InstalledSamples(); !samples.empty())
    where += ", as in: tiledemo " + samples + " for the samples";
  return apps::ExplainReport(machine.dos(), "tiledemo", where);
}

}  // namespace

int main(int argc, char** argv) {
  bool fullscreen = false;
  std::string folder;
  apps::Arguments args(argc, argv, 1);
  while (args.Next()) {
    const std::string& arg = args.text();
    if (!args.is_option()) {
      if (!folder.empty()) return apps::UsageError(kProgram, "one folder at most");
      folder = arg;
      continue;
    }
    if (std::optional<int> done = apps::StandardOption(kProgram, arg)) return *done;
    if (arg != "--fullscreen") return apps::UsageError(kProgram, "unknown option " + arg);
    if (args.has_attached_value()) return apps::UsageError(kProgram, arg + " takes no value");
    fullscreen = true;
  }
  const std::optional<gfx::SimdLevel> simd = apps::UseSimdFromEnvironment(kProgram);
  if (!simd) return apps::kUsageError;
  host::UseConversion(host::ConversionForLevel(gfx::SimdLevelName(*simd)));
  // F12 saves where the user started tiledemo, not in DIR, which the program reads from.
  std::error_code error;
  const std::filesystem::path started_in = std::filesystem::current_path(error);
  if (!folder.empty()) {
    error = pc::CheckHostFolder(folder);
    if (error) {
      std::fprintf(stderr, "tiledemo: %s: %s\n", folder.c_str(), error.message().c_str());
      return apps::kNoInput;
    }
  }

  apps::InstallStopSignals();
  std::string why;
  std::unique_ptr<host::SdlWindow> window = host::SdlWindow::Open("tiledemo", fullscreen, why);
  if (!window) {
    std::fprintf(stderr,
                 "tiledemo: cannot open a window (%s); tiledemo-replay runs the program without "
                 "one\n",
                 why.c_str());
    return 1;
  }
  window->set_screenshot([&started_in](const pc::EmulatedPc& machine) {
    if (started_in.empty()) {
      std::fprintf(stderr,
                   "tiledemo: cannot write the screenshot: the folder tiledemo was "
                   "started from has no name any more\n");
      return;
    }
    SaveScreenshot(machine, started_in);
  });

  int exit_code = 0;
  do {
    pc::Config config;
    // The window is the console, whatever the host's standard streams are, so a program started
    // from a file manager still shows its report and waits for its key.
    config.console = true;
    config.clock = std::make_shared<pc::HostClock>();
    config.stop_flag = apps::StopFlag();
    config.file_system = pc::MakeHostFileSystem(folder);

    pc::EmulatedPc machine(config);
    // The line goes out as soon as the report is on screen, and stays in the title while the
    // prompt waits, so that a user who sees the window knows which file to look at.
    bool explained = false;
    window->set_key_wait([&window, &explained](pc::EmulatedPc& waiting) {
      const std::string line = Explanation(waiting);
      if (line.empty()) return;
      std::fprintf(stderr, "%s\n", line.c_str());
      window->SetTitle(line);
      explained = true;
    });
    window->BeginRun("tiledemo");
    machine.set_host(window.get());
    exit_code = viewer::RunProgram(machine);
    if (exit_code == 1 && !explained) {
      const std::string line = Explanation(machine);
      if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    }
  } while (window->restart_requested() && *apps::StopFlag() == 0);
  window.reset();  // the window closes with the program
  return apps::ExitCode(exit_code);
}

// tiledemo: the viewer on the emulated PC, shown in a window on the host's desktop. The window is
// the PC's console: the error report is drawn in it and its prompt waits for a key there.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "apps/command_line.h"
#include "apps/explain.h"
#include "apps/stop_signals.h"
#include "host/headless/screen_dump.h"
#include "host/sdl/window.h"
#include "pc/emulator/clock.h"
#include "pc/emulator/dos.h"
#include "pc/emulator/emulated_pc.h"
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
    "Exit code: 0 after Esc, 1 after an error report, 128 + the signal's number after SIGINT,\n"
    "SIGTERM or SIGHUP; 64 for a bad command line, 66 when DIR cannot be entered.\n"};

// F12: the screen as tiledemo-NNNN.png in the current folder, the next number not yet taken.
void SaveScreenshot(const pc::EmulatedPc& machine) {
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "tiledemo-%04d.png", n);
    std::error_code error;
    if (std::filesystem::symlink_status(name, error).type() !=
        std::filesystem::file_type::not_found)
      continue;
    std::string why;
    if (host::WriteScreenPng(machine, name, why)) {
      std::fprintf(stderr, "tiledemo: wrote %s\n", name);
    } else {
      std::fprintf(stderr, "tiledemo: cannot write the screenshot: %s\n", why.c_str());
    }
    return;
  }
  std::fprintf(stderr, "tiledemo: tiledemo-0001.png to tiledemo-9999.png are all taken\n");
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
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::current_path(folder, error);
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

  pc::Config config;
  // The window is the console, whatever the host's standard streams are, so a program started
  // from a file manager still shows its report and waits for its key.
  config.console = true;
  config.clock = std::make_shared<pc::HostClock>();
  config.stop_flag = apps::StopFlag();

  pc::EmulatedPc machine(config);
  window->set_screenshot(SaveScreenshot);
  machine.set_host(window.get());
  const int exit_code = viewer::RunProgram(machine);
  window.reset();  // the window closes with the program
  if (exit_code == 1) {
    const std::string line = apps::ExplainReport(
        machine.dos(), "tiledemo",
        "tiledemo reads map1.map, grass.nen and water.nen from its folder; give the folder as an "
        "argument");
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
  }
  return apps::ExitCode(exit_code);
}

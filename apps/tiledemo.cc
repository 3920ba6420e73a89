// tiledemo: the viewer on the emulated PC, shown in a window on the host's desktop. The window is
// the PC's console: the error report is drawn in it and its prompt waits for a key there.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "apps/command_line.h"
#include "apps/explain.h"
#include "apps/live_files.h"
#include "apps/program_files.h"
#include "apps/simd_choice.h"
#include "apps/stop_signals.h"
#include "host/common/session_recorder.h"
#include "host/files/output_file.h"
#include "host/headless/screen_dump.h"
#include "host/sdl/picture.h"
#include "host/sdl/window.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/dos/memory_file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/clock.h"
#include "viewer/program.h"

namespace {

// The usage line, what --help says before the window's keys, and after them.
constexpr const char* kUsage =
    "tiledemo [--fullscreen] [--watch] [--map FILE [--grass G] [--water W]] [--tiles FILE] [DIR]";
constexpr const char* kOptions =
    "Shows {map} with the tiles {grass} and {water} from DIR (default: the current\n"
    "folder) in a window; the arrow keys scroll the map, Esc ends the program.\n"
    "\n"
    "  --fullscreen  start fullscreen (Alt+Enter switches either way)\n"
    "  --watch       follow the files as they are saved: a changed file starts the program\n"
    "                again on it and brings it back to the same view by playing the session's\n"
    "                keys back unseen; closing the window ends the watch\n"
    "  --map FILE    a Tiled map (.tmx or .tmj) in place of map1.map, converted as\n"
    "                tiledemo-assets tmx2map converts it; --grass and --water give the tile\n"
    "                ids of grass and water (default 1 and 2, map2tmx's tileset)\n"
    "  --tiles FILE  a 32 x 16 tileset PNG, grass then water as map2tmx writes it, in place\n"
    "                of grass.nen and water.nen, each converted as png2nen converts a tile\n"
    "  -h, --help    show this help\n"
    "  -V, --version show the version\n"
    "  --            what follows is the folder, even if it begins with -\n"
    "\n";
constexpr const char* kAfterKeys =
    "\n"
    "Exit code: 0 after Esc, 1 after an error report, 128 + the signal's number after SIGINT,\n"
    "SIGTERM or SIGHUP; 64 for a bad command line or TILEDEMO_SIMD, 65 when --map or --tiles\n"
    "cannot be converted (without --watch), 66 when DIR cannot be entered or watched.\n"
    "\n"
    "TILEDEMO_SIMD=portable|sse2|avx512|neon in the environment picks the drawing's and the\n"
    "window's SIMD code (default: the best this processor has).\n";

const apps::ProgramInfo& Program() {
  static const std::string help = std::string(kOptions) + host::SdlWindow::KeysText() + kAfterKeys;
  static const apps::ProgramInfo program{"tiledemo", kUsage, help.c_str()};
  return program;
}

// How long the watched files must stay unchanged before the program starts again on them: an
// editor's save of a new file, its rename and its mode come as separate events.
constexpr uint64_t kSettleNs = 100'000'000;

constexpr int kDataError = 65;

// F12 and F6: a file tiledemo-NNNN.EXT in `folder` (the one tiledemo was started from, whatever
// DIR is), the next number not yet taken for that ending, written by `write`. Returns what the
// window's title then says, which standard error says too.
std::string SaveNumbered(
    const std::filesystem::path& folder, const char* extension, const char* what,
    const std::function<bool(const std::string& path, std::string& why)>& write) {
  auto tell = [](const std::string& words) {
    std::fprintf(stderr, "%s\n", words.c_str());
    return words;
  };
  const std::string cannot = std::string("tiledemo: cannot write ") + what + ": ";
  if (folder.empty())
    return tell(cannot + "the folder tiledemo was started from has no name any more");
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "tiledemo-%04d.%s", n, extension);
    const std::filesystem::path path = folder / name;
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::not_found)
      continue;
    std::string why;
    if (!write(path.string(), why)) return tell(cannot + why);
    return tell(std::string("tiledemo: saved ") + name);
  }
  return tell(cannot + "tiledemo-0001." + extension + " to tiledemo-9999." + extension +
              " are all taken");
}

// Where an installed tiledemo finds its sample files: beside its own folder, as installed
// (PREFIX/bin/tiledemo, PREFIX/share/tiledemo); empty when this one is not installed so.
std::string InstalledSamples() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path samples =
      (exe.parent_path() / TILEDEMO_SAMPLES_FROM_BIN).lexically_normal();
  if (!std::filesystem::is_regular_file(samples / viewer::kMapFileName, error)) return {};
  return samples.string();
}

// The plain line after a report: which file, where it was looked for, and where files can come
// from instead. `folder` is DIR as given, empty without one.
std::string Explanation(pc::EmulatedPc& machine, const std::string& folder) {
  std::string where = "tiledemo reads " + apps::ProgramFilesText();
  where += folder.empty() ? " from its folder; give the folder as an argument"
                          : " from the folder it is given";
  if (const std::string samples = InstalledSamples(); !samples.empty())
    where += std::string(folder.empty() ? "," : ";") + " as in: tiledemo " + samples +
             " for the samples";
  return apps::ExplainReport(machine.dos(), "tiledemo", where, folder);
}

// The conversion's warnings and error on standard error; what the title says of them: the error,
// or else the first warning.
std::string TellConversion(const assets::Warnings& warnings, const std::string& error) {
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "tiledemo: %s\n", warning.c_str());
  if (!error.empty()) std::fprintf(stderr, "tiledemo: %s\n", error.c_str());
  if (!error.empty()) return error;
  if (!warnings.empty()) return warnings.front();
  return {};
}

struct Options {
  bool fullscreen = false;
  bool watch = false;
  apps::LiveSources sources;
};

// The command line into `options`; an exit code when it ends the program there.
std::optional<int> ReadOptions(int argc, char** argv, Options& options) {
  apps::Arguments args(argc, argv, 1);
  bool has_folder = false, has_ids = false;
  while (args.Next()) {
    const std::string& arg = args.text();
    if (!args.is_option()) {
      if (has_folder) return apps::UsageError(Program(), "one folder at most");
      options.sources.folder = arg;
      has_folder = true;
      continue;
    }
    if (std::optional<int> done = apps::StandardOption(Program(), arg)) return *done;
    if (arg == "--fullscreen" || arg == "--watch") {
      if (args.has_attached_value()) return apps::UsageError(Program(), arg + " takes no value");
      (arg == "--watch" ? options.watch : options.fullscreen) = true;
      continue;
    }
    std::string value;
    if (arg != "--map" && arg != "--tiles" && arg != "--grass" && arg != "--water")
      return apps::UsageError(Program(), "unknown option " + arg);
    if (!args.Value(value) || value.empty())
      return apps::UsageError(Program(), arg + " takes a value");
    if (arg == "--map") {
      options.sources.map = value;
    } else if (arg == "--tiles") {
      options.sources.tiles = value;
    } else {
      uint32_t id = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
      if (ec != std::errc() || end != value.data() + value.size() || id == 0 ||
          (id & assets::kGidFlags) != 0)
        return apps::UsageError(Program(), arg + " takes a tile id from 1 to 268435455");
      (arg == "--grass" ? options.sources.ids.grass : options.sources.ids.water) = id;
      has_ids = true;
    }
  }
  if (has_ids && options.sources.map.empty())
    return apps::UsageError(Program(), "--grass and --water go with --map");
  return std::nullopt;
}

// What the watch adds to the program's runs in the window.
class Watch {
 public:
  Watch(const apps::LiveSources& sources, std::unique_ptr<host::FileWatch> files)
      : sources_(sources), files_(std::move(files)) {}

  // True when the files have changed and converted (or need no conversion); a conversion's
  // error leaves the run as it is, with the error in the title.
  bool Changed(host::SdlWindow& window) {
    const bool settled = files_->Settled(host::FileWatch::NowNs());
    // While a watched folder is gone, the title says the watch waits for it; its return is a
    // change like any other.
    const std::vector<std::string> missing = files_->missing();
    if (missing != missing_) {
      missing_ = missing;
      if (!missing.empty()) {
        std::fprintf(stderr, "tiledemo: %s is gone; waiting for it\n", missing.front().c_str());
        window.SetTitle("tiledemo: waiting for " + missing.front());
      }
    }
    if (!settled || !missing.empty()) return false;
    changed_at_ns_ = files_->changed_at_ns();
    std::fprintf(stderr, "tiledemo: %s\n", apps::ChangedText(files_->changed()).c_str());
    if (!Convert()) {
      window.SetTitle(Title());
      return false;
    }
    return true;
  }

  // Converts the sources for the next run; false, with the error told, when they cannot be.
  bool Convert() {
    assets::Warnings warnings;
    std::string error;
    try {
      files_system_ = apps::ConvertSources(sources_, warnings);
    } catch (const assets::Error& e) {
      error = e.what();
    }
    note_ = TellConversion(warnings, error);
    failed_ = !error.empty();
    // Nothing good to keep yet: the program runs on no files at all, and stops at the first,
    // rather than on what the folder holds under the converted files' names.
    if (failed_ && !files_system_) files_system_ = std::make_shared<pc::MemoryFileSystem>();
    return !failed_;
  }

  std::shared_ptr<pc::FileSystem> file_system() const { return files_system_; }
  // The last conversion failed: its error, not the program's report, is what the title says.
  bool failed() const { return failed_; }
  // The title a run starts with: what is watched and the conversion's warning, or its error.
  std::string Title() const {
    if (failed_) return "tiledemo: " + note_;
    std::string title = "tiledemo";
    if (files_) title += ": watching " + apps::WatchedText(sources_);
    if (!note_.empty()) title += (files_ ? "; " : ": ") + note_;
    return title;
  }
  uint64_t changed_at_ns() const { return changed_at_ns_; }
  int fd() const { return files_ ? files_->fd() : -1; }

 private:
  apps::LiveSources sources_;
  std::unique_ptr<host::FileWatch> files_;
  std::shared_ptr<pc::FileSystem> files_system_;
  std::string note_;
  bool failed_ = false;
  uint64_t changed_at_ns_ = 0;
  std::vector<std::string> missing_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::optional<int> done = ReadOptions(argc, argv, options)) return *done;
  const std::string& folder = options.sources.folder;
  const std::optional<gfx::SimdLevel> simd = apps::UseSimdFromEnvironment(Program());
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
  const bool converts = !options.sources.map.empty() || !options.sources.tiles.empty();
  std::unique_ptr<Watch> watch;
  std::string why;
  if (options.watch || converts) {
    std::unique_ptr<host::FileWatch> files;
    if (options.watch) {
      files = host::FileWatch::Open(apps::WatchedFiles(options.sources), kSettleNs, why);
      if (!files) {
        std::fprintf(stderr, "tiledemo: cannot watch %s\n", why.c_str());
        return apps::kNoInput;
      }
    }
    watch = std::make_unique<Watch>(options.sources, std::move(files));
    // Without --watch there is no later save to wait for: a map that does not convert ends it.
    if (!watch->Convert() && !options.watch) return kDataError;
  }

  apps::InstallStopSignals();
  std::unique_ptr<host::SdlWindow> window =
      host::SdlWindow::Open("tiledemo", options.fullscreen, why);
  if (!window) {
    std::fprintf(stderr,
                 "tiledemo: cannot open a window (%s); tiledemo-replay runs the program without "
                 "one\n",
                 why.c_str());
    return 1;
  }
  window->set_screenshot([&started_in](const pc::EmulatedPc& machine) {
    return SaveNumbered(started_in, "png", "the screenshot",
                        [&machine](const std::string& path, std::string& why) {
                          return host::WriteScreenPng(machine, path, why);
                        });
  });
  window->set_save_script([&started_in](const host::SessionRecorder& keys) {
    return SaveNumbered(
        started_in, "txt", "the key script", [&keys](const std::string& path, std::string& why) {
          const std::string name = std::filesystem::path(path).filename();
          return host::WriteOutputFile(path, keys.Script(host::ScriptHeader(name)), why);
        });
  });
  if (options.watch) {
    window->set_watch([&watch, &window] { return watch->Changed(*window); });
    window->set_watch_fd(watch->fd());
    window->set_caught_up([&watch](const host::LiveLoop::CatchUpTimes& times) {
      std::fprintf(stderr,
                   "tiledemo: caught up %" PRIu64 " passes (%" PRIu64
                   " made, the rest changed nothing) in %s; %s from the save to the frame\n",
                   times.passes, times.played, apps::DurationText(times.catch_up_ns).c_str(),
                   apps::DurationText(times.shown_at_ns - watch->changed_at_ns()).c_str());
    });
  }

  int exit_code = 0;
  bool catch_up = false;
  do {
    pc::Config config;
    // The window is the console, whatever the host's standard streams are, so a program started
    // from a file manager still shows its report and waits for its key.
    config.console = true;
    config.clock = std::make_shared<pc::HostClock>();
    config.stop_flag = apps::StopFlag();
    config.file_system =
        watch && watch->file_system() ? watch->file_system() : pc::MakeHostFileSystem(folder);

    pc::EmulatedPc machine(config);
    // The line goes out as soon as the report is on screen, and stays in the title while the
    // prompt waits, so that a user who sees the window knows which file to look at.
    bool explained = false;
    window->set_key_wait([&window, &explained, &watch, &folder](pc::EmulatedPc& waiting) {
      if (watch && watch->failed()) return;
      const std::string line = Explanation(waiting, folder);
      if (line.empty()) return;
      std::fprintf(stderr, "%s\n", line.c_str());
      window->SetTitle(line);
      explained = true;
    });
    // A save brings the new run back to where the session was; F5 starts from the first view.
    if (catch_up) {
      window->CatchUpWith(window->TakeSession());
    } else {
      window->TakeSession();
    }
    window->BeginRun(watch ? watch->Title() : "tiledemo", catch_up);
    machine.set_host(window.get());
    exit_code = viewer::RunProgram(machine);
    if (exit_code == 1 && !explained) {
      const std::string line = Explanation(machine, folder);
      if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    }
    catch_up = window->files_changed();
  } while ((window->restart_requested() || window->files_changed()) && *apps::StopFlag() == 0);
  window.reset();  // the window closes with the program
  return apps::ExitCode(exit_code);
}

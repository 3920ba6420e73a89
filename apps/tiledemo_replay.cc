// tiledemo-replay: runs the viewer headless on the emulated PC from a key script, in the current
// directory. Exits with the program's exit code, 64 for a bad option or script line, 66 when the
// script cannot be read, 74 when an output file cannot be written.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/command_line.h"
#include "apps/explain.h"
#include "apps/live_files.h"
#include "apps/program_files.h"
#include "apps/simd_choice.h"
#include "apps/stop_signals.h"
#include "host/common/key_session.h"
#include "host/common/screen_capture.h"
#include "host/files/output_file.h"
#include "host/headless/file_watch.h"
#include "host/headless/gif_recorder.h"
#include "host/headless/replay.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/file_names.h"
#include "viewer/program.h"

namespace {

using apps::kNoInput;
using apps::kOutputError;
using apps::kUsageError;

// The usage line, what --help says before the script's lines, and after them.
constexpr const char* kUsage =
    "tiledemo-replay [--map-out FILE] [--record OUT.gif [--record-rate N]] [--console] "
    "[--dos-version X.Y] [--free-memory N] [--no-vga] [--watch] [--] [SCRIPT|-]";
constexpr const char* kOptions =
    "Runs the viewer headless on the map and tiles of the current folder, driven by a key script\n"
    "(a file, or - for standard input); without SCRIPT, Esc is pressed after the first frame.\n"
    "\n"
    "  --map-out FILE     once the map has loaded, write its 2,500 codes to FILE: 50 lines of\n"
    "                     50 codes, line r holding columns 0..49 of map row r\n"
    "  --record OUT.gif   write what the program shows as an animated GIF, a pass of the\n"
    "                     main loop being one frame at 70 frames a second: the picture as it\n"
    "                     stands 50 times a second, each frame at least 2/100 s\n"
    "  --record-rate N    N pictures a second instead of 50 (1 to 50), for a smaller file\n"
    "  --console          standard input and output count as the console\n"
    "  --dos-version X.Y  the DOS version the PC reports (default 5.00)\n"
    "  --free-memory N    bytes of conventional memory free for the program's arrays\n"
    "  --no-vga           the PC has no adapter with mode 13h\n"
    "  --watch            follow the program's files as they are saved: at the interrupt point\n"
    "                     after a change, the run waits for the files to settle, starts the\n"
    "                     program again on them, brings it back to the same pass by playing\n"
    "                     the script's keys so far back unseen, and goes on with the script;\n"
    "                     saved files that stop the program with a report make the script\n"
    "                     wait, unread, for the save that mends them\n"
    "  -h, --help, -V, --version\n"
    "  --                 what follows is SCRIPT, even if it begins with -\n"
    "  An option's value may also follow it after =: --map-out=FILE.\n"
    "\n";
constexpr const char* kScriptLines =
    "Script lines, read one at a time as the run needs them, at most 4,096 bytes each (blank\n"
    "lines and text after # are ignored; a bad line stops the run where it comes):\n";
constexpr const char* kAfterScript =
    "\n"
    "Exit code: the program's (0 after Esc, 1 after an error report), 64 for a bad option,\n"
    "script line or TILEDEMO_SIMD, 66 when the script cannot be read, 74 when an output file\n"
    "cannot be written.\n"
    "\n"
    "TILEDEMO_SIMD=portable|sse2|avx512|neon in the environment picks the drawing's SIMD code\n"
    "(default: the best this processor has); every level draws the same frames.\n"
    "\n"
    "An output named - goes to standard output; a device or FIFO at an output's name is\n"
    "written to, any other name replaced whole once the file is complete.\n";

const apps::ProgramInfo& Program() {
  static const std::string help =
      std::string(kOptions) + kScriptLines + host::ScriptVerbsText() + kAfterScript;
  static const apps::ProgramInfo program{"tiledemo-replay", kUsage, help.c_str()};
  return program;
}

int Usage(const std::string& why) { return apps::UsageError(Program(), why); }

// How long the files must stay unchanged before the program starts again on them, as in the
// window.
constexpr uint64_t kSettleNs = 100'000'000;

// The script's lines as the replay takes them, its key bytes recorded in the session at the
// interrupt point they are sent at.
class RecordedScript : public host::ScriptSource {
 public:
  RecordedScript(std::unique_ptr<host::ScriptSource> script, host::KeySession& session,
                 const bool& recording)
      : script_(std::move(script)), session_(session), recording_(recording) {}
  std::optional<host::ScriptLine> Next() override {
    std::optional<host::ScriptLine> line = script_->Next();
    if (!line && script_->error() != host::ScriptError::kNone)
      Fail(script_->error(), script_->error_text());
    if (line && line->verb && line->verb->watch == host::WatchRecord::kKeys && recording_)
      session_.Record(line->bytes);
    return line;
  }
  bool Exhausted() const override { return script_->Exhausted(); }

 private:
  std::unique_ptr<host::ScriptSource> script_;
  host::KeySession& session_;
  const bool& recording_;
};

// The line that says which file a run's report is about, on standard error.
void ExplainRunReport(pc::EmulatedPc& machine) {
  const std::string line = apps::ExplainReport(
      machine.dos(), "tiledemo-replay",
      "tiledemo-replay reads " + apps::ProgramFilesText() + " from the current folder");
  if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}

// --watch: the replay host behind a watch of the program's files. A settled change stops the
// run at an interrupt point the replay has not yet seen; the next run is brought back to it by
// the session's keys, unseen, and the replay goes on from there as if nothing had happened.
class WatchedReplay : public pc::Host {
 public:
  // All four are borrowed and must outlive this object; main declares them before it.
  WatchedReplay(host::ReplayHost& replay, host::FileWatch& watch, host::KeySession& session,
                bool& recording)
      : replay_(replay), watch_(watch), session_(session), recording_(recording) {}

  void OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) override {
    if (point == pc::PollPoint::kBusy) return;  // inside a long read: nothing to do headless
    if (catch_up_.active()) {
      if (point == pc::PollPoint::kService) {
        // A report in place of the view: the session stays whole for the next save, which
        // the run waits for.
        catch_up_.Abandon();
        recording_ = false;
        broken_ = true;
        ExplainRunReport(machine);
        std::fprintf(stderr,
                     "tiledemo-replay: the saved files stop the program; the script waits for "
                     "the save that mends them\n");
      } else {
        if (catch_up_.passes_done() == 0) started_ns_ = host::FileWatch::NowNs();
        if (const std::vector<uint8_t>* bytes = catch_up_.Next(bytes_))
          machine.keyboard().Send(*bytes);
        if (catch_up_.active()) return;
        recording_ = true;
        std::fprintf(stderr, "tiledemo-replay: caught up %llu passes in %s\n",
                     static_cast<unsigned long long>(session_.passes()),
                     apps::DurationText(host::FileWatch::NowNs() - started_ns_).c_str());
        replay_.OnPoll(machine, point);
        return;
      }
    }
    // The broken files' report is no part of the session: no script line is read for it, and
    // the next save that mends the files brings the session back as it was before them. A
    // stop signal ends the wait, and the run.
    if (broken_) {
      while (!Changed()) {
        if (*apps::StopFlag() != 0) {
          machine.RequestStop();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      files_changed_ = true;
      machine.RequestStop();
      return;
    }
    // The point is the session's before the change is looked for: the next run's catch-up ends
    // on it, and the replay takes it up there.
    if (point == pc::PollPoint::kProgram && recording_) session_.Pass();
    if (Changed()) {
      files_changed_ = true;
      machine.RequestStop();
      return;
    }
    replay_.OnPoll(machine, point);
  }
  bool MoreInputPossible() const override {
    return catch_up_.active() || replay_.MoreInputPossible();
  }

  // After a run that ended before it caught up (the saved files stopped the program, which
  // wrote its report): waits for the save that mends them, the session kept whole for it. True
  // when that save has come, false when a stop signal came first.
  bool WaitForMend() {
    catch_up_.Abandon();
    recording_ = false;
    std::fprintf(stderr,
                 "tiledemo-replay: the saved files stop the program; the script waits for the "
                 "save that mends them\n");
    while (!Changed()) {
      if (*apps::StopFlag() != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Whether the run ended while it was still catching up, or at a report in place of the view.
  bool ended_before_caught_up() const { return catch_up_.active() || broken_; }

  // The next run catches up with the session.
  void BeginRun(bool catch_up) {
    files_changed_ = false;
    broken_ = false;
    // The catch-up reads the session, which records nothing until it is over.
    if (catch_up) {
      catch_up_ = host::CatchUp(session_);
      recording_ = false;
    }
  }
  bool files_changed() const { return files_changed_; }

 private:
  // Headless, the run can wait: a change waits here for its files to settle.
  bool Changed() {
    uint64_t now = host::FileWatch::NowNs();
    if (watch_.Settled(now)) return announce();
    if (!watch_.pending()) return false;
    while (!watch_.Settled(now)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      now = host::FileWatch::NowNs();
    }
    return announce();
  }
  bool announce() {
    std::fprintf(stderr, "tiledemo-replay: %s\n", apps::ChangedText(watch_.changed()).c_str());
    return true;
  }

  host::ReplayHost& replay_;
  host::FileWatch& watch_;
  host::KeySession& session_;
  bool& recording_;
  host::CatchUp catch_up_;
  std::vector<uint8_t> bytes_;
  bool files_changed_ = false;
  bool broken_ = false;  // the caught-up run stopped at the report of the saved files
  uint64_t started_ns_ = 0;
};

// "2.10" is major 2, minor 10; "3.3" is 3.30; "5" is 5.00.
bool ParseDosVersion(const std::string& text, pc::Config& config) {
  const size_t dot = text.find('.');
  // Without a point dot is npos, and substr then gives the whole text as the major part. A text
  // ending in the point, such as "5.", leaves an empty minor part and is refused below.
  const std::string major = text.substr(0, dot);
  std::string minor = dot == std::string::npos ? "0" : text.substr(dot + 1);
  auto all_digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  // The length limits keep both stoi calls within int: at most 999 for the major part, which is
  // then held to 255, and 99 for the minor. config is untouched until every test has passed.
  if (!all_digits(major) || !all_digits(minor) || major.size() > 3 || minor.size() > 2)
    return false;
  // A single digit counts tenths, so "3" becomes "30"; the "0" given to a bare major version
  // becomes "00" and stays zero.
  if (minor.size() == 1) minor += "0";
  const int major_value = std::stoi(major);
  if (major_value > 255) return false;
  config.dos_major = static_cast<uint8_t>(major_value);
  config.dos_minor = static_cast<uint8_t>(std::stoi(minor));
  return true;
}

// The caller in main drops the result and relies on error, which it looks at after the last run.
bool WriteMap(const std::string& path, const viewer::TileCodes& codes, std::string& error) {
  return host::WriteOutputFile(path, viewer::RowsText(codes, ' '), error);
}

}  // namespace

int main(int argc, char** argv) {
  pc::Config config;
  std::string map_out;
  std::string record;
  int record_rate = host::GifRecorder::kMaxRate;
  std::string script_path;
  bool have_script = false;
  bool watch = false;
  apps::Arguments args(argc, argv, 1);
  while (args.Next()) {
    const std::string& arg = args.text();
    if (!args.is_option()) {
      if (have_script) return Usage("more than one script");
      script_path = arg;
      have_script = true;
      continue;
    }
    auto value = [&](std::string& out) { return args.Value(out); };
    std::string v;
    if (std::optional<int> done = apps::StandardOption(Program(), arg)) return *done;
    const bool flag = arg == "--console" || arg == "--no-vga" || arg == "--watch";
    if (flag && args.has_attached_value()) return Usage(arg + " takes no value");
    if (arg == "--map-out") {
      if (!value(map_out)) return Usage("--map-out needs a file name");
      if (host::IsProgramInput(map_out, apps::kProgramFiles))
        return Usage("--map-out " + map_out + " would write over a file the program reads");
    } else if (arg == "--record") {
      if (!value(record)) return Usage("--record needs a file name");
      if (host::IsProgramInput(record, apps::kProgramFiles))
        return Usage("--record " + record + " would write over a file the program reads");
    } else if (arg == "--record-rate") {
      if (!value(v) || v.empty() || v.size() > 2 ||
          v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
          std::stoi(v) > host::GifRecorder::kMaxRate)
        return Usage("--record-rate takes a number of pictures a second from 1 to 50");
      record_rate = std::stoi(v);
    } else if (arg == "--console") {
      config.console = true;
    } else if (arg == "--no-vga") {
      config.has_vga = false;
    } else if (arg == "--watch") {
      watch = true;
    } else if (arg == "--dos-version") {
      if (!value(v) || !ParseDosVersion(v, config)) return Usage("--dos-version takes X.Y");
    } else if (arg == "--free-memory") {
      if (!value(v) || v.empty() || v.size() > 9 ||
          v.find_first_not_of("0123456789") != std::string::npos)
        return Usage("--free-memory takes a number of bytes");
      config.free_memory = std::stoll(v);
    } else {
      return Usage("unknown option " + arg);
    }
  }

  if (!apps::UseSimdFromEnvironment(Program())) return kUsageError;
  // Without a script the run is the first frame and Esc.
  std::unique_ptr<host::ScriptSource> script = host::ScriptOf({});
  if (have_script) {
    std::string error;
    if (host::OpenScript(script_path, apps::kProgramFiles, script, error) !=
        host::ScriptError::kNone) {
      std::fprintf(stderr, "tiledemo-replay: cannot read script %s: %s\n", script_path.c_str(),
                   error.c_str());
      return kNoInput;
    }
  }

  apps::InstallStopSignals();
  apps::IgnoreBrokenPipe();
  config.stop_flag = apps::StopFlag();
  // Unbuffered, so a prompt is out before the program waits for its key; a failed write is
  // kept for the exit code.
  int output_errno = 0;
  config.standard_output = [&output_errno](uint8_t c) {
    if ((std::fputc(c, stdout) == EOF || std::fflush(stdout) != 0) && output_errno == 0)
      output_errno = errno;
  };
  host::KeySession session;
  bool recording = true;
  std::unique_ptr<host::FileWatch> files;
  if (watch) {
    std::string why;
    std::vector<host::FileWatch::File> watched;
    for (const std::string_view name : viewer::kFileNames)
      watched.push_back({"", std::string(name), true});
    files = host::FileWatch::Open(watched, kSettleNs, why);
    if (!files) {
      std::fprintf(stderr, "tiledemo-replay: cannot watch %s\n", why.c_str());
      return kNoInput;
    }
    script = std::make_unique<RecordedScript>(std::move(script), session, recording);
  }
  host::ReplayHost replay(std::move(script));
  std::unique_ptr<WatchedReplay> watched;
  if (files) watched = std::make_unique<WatchedReplay>(replay, *files, session, recording);
  host::GifRecorder recorder;
  recorder.set_rate(record_rate);
  if (!record.empty()) {
    std::string error;
    if (!recorder.Open(record, error)) {
      std::fprintf(stderr, "tiledemo-replay: cannot write %s\n", error.c_str());
      return kOutputError;
    }
    // A frame for each change of the picture; only mode 13h is the program's picture, so the
    // text mode at the end is not recorded.
    replay.set_frame_observer([&recorder, capture = host::ScreenCapture()](
                                  const pc::EmulatedPc& shown, uint64_t passes) mutable {
      if (capture.CaptureIfChanged(shown) && capture.graphics())
        recorder.Frame(capture.pixels(), capture.dac(), passes);
    });
  }
  std::string map_error;
  viewer::Observer observer;
  if (!map_out.empty()) {
    observer.map_loaded = [&](const viewer::TileCodes& codes) {
      WriteMap(map_out, codes, map_error);
    };
  }
  int exit_code = 0;
  std::unique_ptr<pc::EmulatedPc> machine;
  bool catch_up = false;
  do {
    machine = std::make_unique<pc::EmulatedPc>(config);
    if (watched) {
      watched->BeginRun(catch_up);
      machine->set_host(watched.get());
    } else {
      machine->set_host(&replay);
    }
    exit_code = viewer::RunProgram(*machine, observer);
    catch_up = watched && watched->files_changed();
    if (watched && !catch_up && exit_code == 1 && watched->ended_before_caught_up() &&
        *apps::StopFlag() == 0) {
      ExplainRunReport(*machine);
      catch_up = watched->WaitForMend();
    }
  } while (catch_up && *apps::StopFlag() == 0);
  std::fflush(stdout);
  // A bad line or a failed read met on the way stopped the program there.
  switch (replay.script_error()) {
    case host::ScriptError::kNone:
      break;
    case host::ScriptError::kUnreadable:
      std::fprintf(stderr, "tiledemo-replay: cannot read script %s: %s\n", script_path.c_str(),
                   replay.script_error_text().c_str());
      return kNoInput;
    case host::ScriptError::kBadLine:
      std::fprintf(stderr, "tiledemo-replay: %s: %s\n", script_path.c_str(),
                   replay.script_error_text().c_str());
      return kUsageError;
  }
  if (exit_code == 1) ExplainRunReport(*machine);
  std::string record_error;
  if (!record.empty()) recorder.Finish(replay.passes(), record_error);
  for (const std::string& e : {map_error, replay.output_error(), record_error}) {
    if (!e.empty()) {
      std::fprintf(stderr, "tiledemo-replay: cannot write %s\n", e.c_str());
      return kOutputError;
    }
  }
  if (!apps::StandardOutputWritten("tiledemo-replay", output_errno)) return kOutputError;
  return apps::ExitCode(exit_code);
}

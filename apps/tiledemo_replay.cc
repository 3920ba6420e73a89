// tiledemo-replay: runs the viewer headless on the emulated PC from a key script, in the current
// directory. Exits with the program's exit code, 64 for a bad option or script line, 66 when the
// script cannot be read, 74 when an output file cannot be written.
#include <cerrno>
#include <cstdio>
#include <string>

#include "apps/command_line.h"
#include "apps/explain.h"
#include "apps/simd_choice.h"
#include "apps/stop_signals.h"
#include "host/common/screen_capture.h"
#include "host/headless/gif_recorder.h"
#include "host/headless/output_file.h"
#include "host/headless/replay.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/program.h"

namespace {

using apps::kNoInput;
using apps::kOutputError;
using apps::kUsageError;

constexpr apps::ProgramInfo kProgram{
    "tiledemo-replay",
    "tiledemo-replay [--map-out FILE] [--record OUT.gif [--record-rate N]] [--console] "
    "[--dos-version X.Y] [--free-memory N] [--no-vga] [--] [SCRIPT|-]",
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
    "  -h, --help, -V, --version\n"
    "  --                 what follows is SCRIPT, even if it begins with -\n"
    "  An option's value may also follow it after =: --map-out=FILE.\n"
    "\n"
    "Script lines, read one at a time as the run needs them, at most 4,096 bytes each (blank\n"
    "lines and text after # are ignored; a bad line stops the run where it comes):\n"
    "  press KEY | release KEY   the bytes the keyboard sends for that key (Esc, Up, Down,\n"
    "                            Left, Right, KP2, A, Space, LShift, F1, Pause, ...)\n"
    "  bytes HH [HH ...]         raw keyboard bytes in hex, one interrupt each\n"
    "  run N                     let the main loop make N passes\n"
    "  shot FILE                 write the screen; the name's ending picks the form: .png in\n"
    "                            the DAC's colours, .raw the 64,000 bytes of video memory;\n"
    "                            - is a PNG on standard output\n"
    "  palette FILE              write the 768 DAC bytes\n"
    "\n"
    "Exit code: the program's (0 after Esc, 1 after an error report), 64 for a bad option,\n"
    "script line or TILEDEMO_SIMD, 66 when the script cannot be read, 74 when an output file\n"
    "cannot be written.\n"
    "\n"
    "TILEDEMO_SIMD=portable|sse2|avx512|neon in the environment picks the drawing's SIMD code\n"
    "(default: the best this processor has); every level draws the same frames.\n"
    "\n"
    "An output named - goes to standard output; a device or FIFO at an output's name is\n"
    "written to, any other name replaced whole once the file is complete.\n"};

int Usage(const std::string& why) { return apps::UsageError(kProgram, why); }

// "2.10" is major 2, minor 10; "3.3" is 3.30; "5" is 5.00.
bool ParseDosVersion(const std::string& text, pc::Config& config) {
  const size_t dot = text.find('.');
  const std::string major = text.substr(0, dot);
  std::string minor = dot == std::string::npos ? "0" : text.substr(dot + 1);
  auto all_digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!all_digits(major) || !all_digits(minor) || major.size() > 3 || minor.size() > 2)
    return false;
  if (minor.size() == 1) minor += "0";
  const int major_value = std::stoi(major);
  if (major_value > 255) return false;
  config.dos_major = static_cast<uint8_t>(major_value);
  config.dos_minor = static_cast<uint8_t>(std::stoi(minor));
  return true;
}

bool WriteMap(const std::string& path, const viewer::TileCodes& codes, std::string& error) {
  std::string text;
  for (int r = 0; r < viewer::kMapRows; ++r) {
    for (int c = 0; c < viewer::kMapColumns; ++c) {
      text += std::to_string(codes[c + viewer::kMapColumns * r]);
      text += c + 1 < viewer::kMapColumns ? ' ' : '\n';
    }
  }
  return host::WriteOutputFile(path, text, error);
}

}  // namespace

int main(int argc, char** argv) {
  pc::Config config;
  std::string map_out;
  std::string record;
  int record_rate = host::GifRecorder::kMaxRate;
  std::string script_path;
  bool have_script = false;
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
    if (std::optional<int> done = apps::StandardOption(kProgram, arg)) return *done;
    const bool flag = arg == "--console" || arg == "--no-vga";
    if (flag && args.has_attached_value()) return Usage(arg + " takes no value");
    if (arg == "--map-out") {
      if (!value(map_out)) return Usage("--map-out needs a file name");
      if (host::IsProgramInput(map_out))
        return Usage("--map-out " + map_out + " would write over a file the program reads");
    } else if (arg == "--record") {
      if (!value(record)) return Usage("--record needs a file name");
      if (host::IsProgramInput(record))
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

  if (!apps::UseSimdFromEnvironment(kProgram)) return kUsageError;
  // Without a script the run is the first frame and Esc.
  std::unique_ptr<host::ScriptSource> script = host::ScriptOf({});
  if (have_script) {
    std::string error;
    if (host::OpenScript(script_path, script, error) != host::ScriptError::kNone) {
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
  host::ReplayHost replay(std::move(script));
  pc::EmulatedPc machine(config);
  machine.set_host(&replay);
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
  const int exit_code = viewer::RunProgram(machine, observer);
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
  if (exit_code == 1) {
    const std::string line = apps::ExplainReport(
        machine.dos(), "tiledemo-replay",
        "tiledemo-replay reads map1.map, grass.nen and water.nen from the current folder");
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
  }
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

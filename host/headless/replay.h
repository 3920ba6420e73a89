// The replay driver: runs the program headless from a key script. Script lines (blank lines and
// text after # are ignored):
//   press KEY | release KEY   the bytes the keyboard sends for that key
//   bytes HH [HH ...]         raw keyboard bytes in hex, one interrupt each
//   run N                     let the main loop make N passes
//   shot FILE                 write the screen: FILE.png in the DAC's colours, FILE.raw as the
//                             64,000 bytes of video memory
//   palette FILE              write the 768 DAC bytes
// Key bytes are delivered before the next pass begins. The script starts at the first interrupt
// point (after the first frame); when it ends with the program running, Esc is pressed.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "pc/emulator/emulated_pc.h"

namespace host {

struct ScriptLine {
  enum class Kind { kBytes, kRun, kShot, kPalette };
  Kind kind = Kind::kBytes;
  std::vector<uint8_t> bytes;  // kBytes
  uint64_t passes = 0;         // kRun
  std::string file;            // kShot, kPalette
  int line_number = 0;
};

// Parses a whole script; on a bad line returns nothing and sets `error` to a one-line message.
// A word of the script quoted in the message is cut to 40 characters, its control bytes escaped.
std::optional<std::vector<ScriptLine>> ParseScript(std::istream& in, std::string& error);

enum class ScriptError { kNone, kUnreadable, kBadLine };
// Reads and parses the script at `path`, standard input for "-". A script that cannot be read
// (missing, a folder, a read error) is kUnreadable with the reason in `error`; a bad line is
// kBadLine with ParseScript's message.
ScriptError ReadScript(const std::string& path, std::vector<ScriptLine>& script,
                       std::string& error);

class ReplayHost : public pc::Host {
 public:
  explicit ReplayHost(std::vector<ScriptLine> script) : script_(std::move(script)) {}

  void OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) override;
  bool MoreInputPossible() const override { return !esc_pressed_ || next_ < script_.size(); }

  // Passes of the main loop seen so far.
  uint64_t passes() const { return passes_; }
  // The first failure to write an output file, if any.
  const std::string& output_error() const { return output_error_; }

  // Called at every interrupt point, before anything else, with the passes made before it: the
  // display shows there what the last pass drew (a recording takes its frames here).
  void set_frame_observer(std::function<void(const pc::EmulatedPc&, uint64_t passes)> observer) {
    frame_observer_ = std::move(observer);
  }

 private:
  // Runs script lines until one asks for passes (returns true) or the script ends.
  bool RunLines(pc::EmulatedPc& machine, bool in_service);
  void Shot(const pc::EmulatedPc& machine, const ScriptLine& line);

  std::vector<ScriptLine> script_;
  size_t next_ = 0;
  uint64_t passes_left_ = 0;
  uint64_t passes_ = 0;
  bool esc_pressed_ = false;
  std::string output_error_;
  std::function<void(const pc::EmulatedPc&, uint64_t)> frame_observer_;
};

}  // namespace host

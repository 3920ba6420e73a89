// The replay driver: runs the program headless from a key script, whose lines' verbs are the
// table ScriptVerbs (blank lines and text after # are ignored). Key bytes are delivered before
// the next pass begins. The script starts at the first interrupt point (after the first
// frame); when it ends with the program running, Esc is pressed.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/emulator/emulated_pc.h"

namespace host {

struct ScriptVerb;

struct ScriptLine {
  enum class Kind { kBytes, kRun, kShot, kPalette };
  Kind kind = Kind::kBytes;
  std::vector<uint8_t> bytes;  // kBytes
  uint64_t passes = 0;         // kRun
  std::string file;            // kShot, kPalette
  int line_number = 0;
  const ScriptVerb* verb = nullptr;  // the verb the line began with
};

// What a verb's line is to --watch, which plays the session back to a new run of the program:
// keys, whose bytes are the session's; passes, which the session counts as the program makes
// them; or output, which a catch-up does not write again.
enum class WatchRecord { kKeys, kPasses, kOutput };

// A verb of the script: one row of the table from which the parser, --help's list of script
// lines and what --watch records come.
struct ScriptVerb {
  const char* name;
  const char* arguments;  // as --help writes them
  // Its text in --help's list, lines after the first indented to the text's column; empty for
  // a verb listed on the line of the one before it ("press KEY | release KEY").
  const char* help;
  WatchRecord watch;
  // Fills `line` from the words after the verb (its name given, for verbs that share one
  // parser); false, with why in `why`, for a bad line.
  bool (*parse)(std::string_view verb, const std::vector<std::string>& args,
                std::span<const std::string_view> inputs, ScriptLine& line, std::string& why);
};
std::span<const ScriptVerb> ScriptVerbs();
// --help's list of the script's lines, from the table: each verb with its arguments, its text
// in a column of its own.
std::string ScriptVerbsText();

// The longest script line, its line end not counted; a longer one is a bad line, so that a
// script of any size is read in a fixed amount of memory.
inline constexpr size_t kMaxScriptLineBytes = 4096;

// Parses a whole script; on a bad line returns nothing and sets `error` to a one-line message.
// A word of the script quoted in the message is cut to 40 characters, its control bytes escaped.
// `inputs` are the names of the files the program reads, which no shot may write over.
std::optional<std::vector<ScriptLine>> ParseScript(std::istream& in,
                                                   std::span<const std::string_view> inputs,
                                                   std::string& error);

enum class ScriptError { kNone, kUnreadable, kBadLine };

// A script as the run asks for its lines, one at a time.
class ScriptSource {
 public:
  virtual ~ScriptSource() = default;
  // The next line that does something; nothing at the end of the script or at an error.
  virtual std::optional<ScriptLine> Next() = 0;
  // Whether the script is known to hold no more lines.
  virtual bool Exhausted() const = 0;
  // What stopped the script early, and a one-line message for it.
  ScriptError error() const { return error_; }
  const std::string& error_text() const { return error_text_; }

 protected:
  void Fail(ScriptError error, std::string text) {
    error_ = error;
    error_text_ = std::move(text);
  }

 private:
  ScriptError error_ = ScriptError::kNone;
  std::string error_text_;
};

// The lines of a script already parsed.
std::unique_ptr<ScriptSource> ScriptOf(std::vector<ScriptLine> lines);

// Opens the script at `path`, standard input for "-", to be read as the run goes, a line at a
// time. A script that cannot be opened, or is a folder, is kUnreadable with the reason in
// `error`; a read that fails later, or a bad line, is the source's error when the run meets it.
// `inputs` are as for ParseScript, and outlive the source.
ScriptError OpenScript(const std::string& path, std::span<const std::string_view> inputs,
                       std::unique_ptr<ScriptSource>& source, std::string& error);

class ReplayHost : public pc::Host {
 public:
  explicit ReplayHost(std::vector<ScriptLine> script);
  // A script read as the run goes: at a bad line or a failed read the program is asked to
  // stop, and script_error() says why.
  explicit ReplayHost(std::unique_ptr<ScriptSource> script) : script_(std::move(script)) {}

  void OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) override;
  bool MoreInputPossible() const override { return !esc_pressed_ || !script_->Exhausted(); }

  ScriptError script_error() const { return script_->error(); }
  const std::string& script_error_text() const { return script_->error_text(); }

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

  std::unique_ptr<ScriptSource> script_;
  uint64_t passes_left_ = 0;
  uint64_t passes_ = 0;
  bool esc_pressed_ = false;
  std::string output_error_;
  std::function<void(const pc::EmulatedPc&, uint64_t)> frame_observer_;
};

}  // namespace host

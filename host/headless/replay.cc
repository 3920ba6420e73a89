// Script parsing and the replay host.
#include "host/headless/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>
#include <string_view>

#include "host/files/output_file.h"
#include "host/files/quote.h"
#include "host/headless/screen_dump.h"
#include "pc/emulator/hardware/keymap.h"

namespace host {
namespace {

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ParseHexByte(const std::string& word, uint8_t& out) {
  if (word.empty() || word.size() > 2) return false;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), v, 16);
  if (ec != std::errc() || p != word.data() + word.size()) return false;
  out = static_cast<uint8_t>(v);
  return true;
}

// The verb's line from the words after it: `verb` is the table's row the line began with.
bool ParseKey(std::string_view verb, const std::vector<std::string>& args,
              std::span<const std::string_view>, ScriptLine& line, std::string& why) {
  if (args.size() != 1) {
    why = std::string(verb) + " takes one key name";
    return false;
  }
  const pc::Key* key = pc::FindKeyByName(args[0]);
  if (!key) {
    why = "unknown key " + Quote(args[0]);
    return false;
  }
  line.kind = ScriptLine::Kind::kBytes;
  line.bytes = verb == "press" ? pc::MakeBytes(*key) : pc::BreakBytes(*key);
  return true;
}

bool ParseBytes(std::string_view, const std::vector<std::string>& args,
                std::span<const std::string_view>, ScriptLine& line, std::string& why) {
  if (args.empty()) {
    why = "bytes takes one or more hex bytes";
    return false;
  }
  line.kind = ScriptLine::Kind::kBytes;
  for (const std::string& a : args) {
    uint8_t b;
    if (!ParseHexByte(a, b)) {
      why = Quote(a) + " is not a hex byte";
      return false;
    }
    line.bytes.push_back(b);
  }
  return true;
}

bool ParseRun(std::string_view, const std::vector<std::string>& args,
              std::span<const std::string_view>, ScriptLine& line, std::string& why) {
  uint64_t n = 0;
  if (args.size() != 1) {
    why = "run takes a number of passes";
    return false;
  }
  auto [p, ec] = std::from_chars(args[0].data(), args[0].data() + args[0].size(), n);
  if (ec != std::errc() || p != args[0].data() + args[0].size()) {
    why = Quote(args[0]) + " is not a number of passes";
    return false;
  }
  line.kind = ScriptLine::Kind::kRun;
  line.passes = n;
  return true;
}

bool ParseOutput(std::string_view verb, const std::vector<std::string>& args,
                 std::span<const std::string_view> inputs, ScriptLine& line, std::string& why) {
  if (args.size() != 1) {
    why = std::string(verb) + " takes one file name";
    return false;
  }
  const ScriptLine::Kind kind =
      verb == "shot" ? ScriptLine::Kind::kShot : ScriptLine::Kind::kPalette;
  line.kind = kind;
  line.file = args[0];
  // "-", standard output, has no ending, nor has a device or FIFO (/dev/null, a pipe someone
  // reads): a PNG goes there.
  if (kind == ScriptLine::Kind::kShot && line.file != "-" && !EndsWith(line.file, ".png") &&
      !EndsWith(line.file, ".raw") && !IsStream(line.file)) {
    why = "a shot file ends in .png or .raw, or is - for standard output, a device or a FIFO";
    return false;
  }
  if (IsProgramInput(line.file, inputs)) {
    why = Quote(line.file) + " would write over a file the program reads";
    return false;
  }
  return true;
}

constexpr ScriptVerb kVerbs[] = {
    {"press", "KEY", R"(the bytes the keyboard sends for that key (Esc, Up, Down,
Left, Right, KP2, A, Space, LShift, F1, Pause, ...))",
     WatchRecord::kKeys, ParseKey},
    {"release", "KEY", "", WatchRecord::kKeys, ParseKey},
    {"bytes", "HH [HH ...]", "raw keyboard bytes in hex, one interrupt each", WatchRecord::kKeys,
     ParseBytes},
    {"run", "N", "let the main loop make N passes", WatchRecord::kPasses, ParseRun},
    {"shot", "FILE", R"(write the screen; the name's ending picks the form: .png a
palette PNG, video memory's bytes under the DAC's colours,
.raw the 64,000 bytes of video memory; - (standard output), a
device or a FIFO is written a PNG)",
     WatchRecord::kOutput, ParseOutput},
    {"palette", "FILE", "write the 768 DAC bytes", WatchRecord::kOutput, ParseOutput},
};

// What one line of a script says: a line to run, nothing for a blank line or a comment, or an
// error.
enum class LineKind { kLine, kBlank, kBad };

LineKind ParseLine(std::string raw, int number, std::span<const std::string_view> inputs,
                   ScriptLine& line, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return LineKind::kBad;
  };
  if (raw.size() > kMaxScriptLineBytes)
    return fail("longer than " + std::to_string(kMaxScriptLineBytes) + " bytes");
  if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
  std::istringstream words(raw);
  std::string verb;
  if (!(words >> verb)) return LineKind::kBlank;
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  line = ScriptLine{};
  line.line_number = number;
  for (const ScriptVerb& v : kVerbs) {
    if (verb != v.name) continue;
    line.verb = &v;
    std::string why;
    if (!v.parse(v.name, args, inputs, line, why)) return fail(why);
    return LineKind::kLine;
  }
  return fail("unknown command " + Quote(verb));
}

}  // namespace

std::span<const ScriptVerb> ScriptVerbs() { return kVerbs; }

std::string ScriptVerbsText() {
  constexpr size_t kTextColumn = 28;
  std::string text;
  for (size_t i = 0; i < std::size(kVerbs); ++i) {
    const ScriptVerb& v = kVerbs[i];
    std::string line = std::string("  ") + v.name + " " + v.arguments;
    // The verbs listed on its line, each with its arguments.
    while (i + 1 < std::size(kVerbs) && *kVerbs[i + 1].help == '\0') {
      ++i;
      line += std::string(" | ") + kVerbs[i].name + " " + kVerbs[i].arguments;
    }
    line.resize(std::max(kTextColumn, line.size() + 2), ' ');
    std::string help = v.help;
    for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += kTextColumn + 1)
      help.insert(at + 1, kTextColumn, ' ');
    text += line + help + "\n";
  }
  return text;
}

namespace {

// The lines of a script already parsed.
class ParsedScript : public ScriptSource {
 public:
  explicit ParsedScript(std::vector<ScriptLine> lines) : lines_(std::move(lines)) {}
  std::optional<ScriptLine> Next() override {
    if (next_ == lines_.size()) return std::nullopt;
    return std::move(lines_[next_++]);
  }
  bool Exhausted() const override { return next_ == lines_.size(); }

 private:
  std::vector<ScriptLine> lines_;
  size_t next_ = 0;
};

// A script read from a file descriptor as the run asks for its lines: a read waits only for
// the line the run needs next, and no more than one buffer and one line are held.
class DescriptorScript : public ScriptSource {
 public:
  DescriptorScript(int fd, bool owned, std::span<const std::string_view> inputs)
      : fd_(fd), owned_(owned), inputs_(inputs) {}
  ~DescriptorScript() override {
    if (owned_) ::close(fd_);
  }

  std::optional<ScriptLine> Next() override {
    while (!done_) {
      ++number_;
      if (!ReadLine()) break;
      ScriptLine line;
      std::string error;
      switch (ParseLine(raw_, number_, inputs_, line, error)) {
        case LineKind::kLine:
          return line;
        case LineKind::kBlank:
          continue;
        case LineKind::kBad:
          Fail(ScriptError::kBadLine, error);
          done_ = true;
      }
    }
    return std::nullopt;
  }
  bool Exhausted() const override { return done_; }

 private:
  // The next line without its line feed into raw_; false at the end of the script, or when a
  // read fails or the line is longer than a line may be (then the script is done, with its
  // error).
  bool ReadLine() {
    raw_.clear();
    for (;;) {
      if (begin_ == end_) {
        if (end_of_file_ || !Fill()) {
          if (error() == ScriptError::kNone && !raw_.empty()) return true;  // no line end
          done_ = true;
          return false;
        }
      }
      const char* from = buffer_ + begin_;
      const auto* line_end = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
      const size_t take = line_end ? static_cast<size_t>(line_end - from) : end_ - begin_;
      if (raw_.size() + take > kMaxScriptLineBytes) {
        Fail(ScriptError::kBadLine, "line " + std::to_string(number_) + ": longer than " +
                                        std::to_string(kMaxScriptLineBytes) + " bytes");
        done_ = true;
        return false;
      }
      raw_.append(from, take);
      begin_ += take;
      if (line_end) {
        ++begin_;
        return true;
      }
    }
  }

  // More bytes into the buffer; false at the end of the file or on a failed read.
  bool Fill() {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n > 0) {
        begin_ = 0;
        end_ = static_cast<size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(ScriptError::kUnreadable, std::strerror(errno));
      end_of_file_ = true;
      return false;
    }
  }

  int fd_;
  bool owned_;
  std::span<const std::string_view> inputs_;
  char buffer_[4096];
  size_t begin_ = 0, end_ = 0;
  bool end_of_file_ = false;
  bool done_ = false;
  int number_ = 0;
  std::string raw_;
};

}  // namespace

std::optional<std::vector<ScriptLine>> ParseScript(std::istream& in,
                                                   std::span<const std::string_view> inputs,
                                                   std::string& error) {
  std::vector<ScriptLine> script;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    ScriptLine line;
    switch (ParseLine(raw, number, inputs, line, error)) {
      case LineKind::kLine:
        script.push_back(std::move(line));
        break;
      case LineKind::kBlank:
        break;
      case LineKind::kBad:
        return std::nullopt;
    }
  }
  return script;
}

ScriptError OpenScript(const std::string& path, std::span<const std::string_view> inputs,
                       std::unique_ptr<ScriptSource>& source, std::string& error) {
  const bool standard_input = path == "-";
  int fd = STDIN_FILENO;
  if (!standard_input) {
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error = std::strerror(errno);
      return ScriptError::kUnreadable;
    }
  }
  // A folder opens, and then every read fails (EISDIR), even one of no bytes: it is refused
  // here, before the program starts, with no wait for a pipe's first line.
  char none;
  if (::read(fd, &none, 0) < 0 && errno == EISDIR) {
    error = std::strerror(EISDIR);
    if (!standard_input) ::close(fd);
    return ScriptError::kUnreadable;
  }
  source = std::make_unique<DescriptorScript>(fd, !standard_input, inputs);
  return ScriptError::kNone;
}

std::unique_ptr<ScriptSource> ScriptOf(std::vector<ScriptLine> lines) {
  return std::make_unique<ParsedScript>(std::move(lines));
}

ReplayHost::ReplayHost(std::vector<ScriptLine> script) : script_(ScriptOf(std::move(script))) {}

void ReplayHost::OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) {
  // A service busy with a long read: headless, there is nothing to take meanwhile, and no
  // script line runs inside a read.
  if (point == pc::PollPoint::kBusy) return;
  if (frame_observer_) frame_observer_(machine, passes_);
  if (point == pc::PollPoint::kProgram) {
    ++passes_;
    if (passes_left_ > 0) {
      --passes_left_;
      return;
    }
  }
  if (RunLines(machine, point == pc::PollPoint::kService)) return;
  if (script_->error() != ScriptError::kNone) {
    machine.RequestStop();
    return;
  }
  if (!esc_pressed_) {
    esc_pressed_ = true;
    machine.keyboard().Send(pc::MakeBytes(*pc::FindKeyByName("Esc")));
  }
}

bool ReplayHost::RunLines(pc::EmulatedPc& machine, bool in_service) {
  while (std::optional<ScriptLine> next = script_->Next()) {
    const ScriptLine& line = *next;
    switch (line.kind) {
      case ScriptLine::Kind::kBytes:
        machine.keyboard().Send(line.bytes);
        // A waiting service takes its key before the script goes on.
        if (in_service) return true;
        break;
      case ScriptLine::Kind::kRun:
        // While a service waits, the main loop makes no passes.
        if (in_service || line.passes == 0) break;
        passes_left_ = line.passes - 1;  // this pass is the first of them
        return true;
      case ScriptLine::Kind::kShot:
      case ScriptLine::Kind::kPalette:
        Shot(machine, line);
        break;
    }
  }
  return false;
}

void ReplayHost::Shot(const pc::EmulatedPc& machine, const ScriptLine& line) {
  std::string error;
  bool ok;
  if (line.kind == ScriptLine::Kind::kPalette)
    ok = WritePalette(machine, line.file, error);
  else if (EndsWith(line.file, ".raw"))
    ok = WriteScreenRaw(machine, line.file, error);
  else
    ok = WriteScreenPng(machine, line.file, error);
  if (!ok && output_error_.empty()) output_error_ = error;
}

}  // namespace host

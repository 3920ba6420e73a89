// Script parsing and the replay host.
#include "host/headless/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string_view>

#include "host/headless/output_file.h"
#include "host/headless/screen_dump.h"
#include "pc/emulator/keymap.h"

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

// A word of the script as a message shows it, in quotes: at most 40 characters (never half of
// a UTF-8 character), with control bytes as \xHH, so that whatever the script holds the
// message is one short line that does nothing to the terminal.
std::string Quote(std::string_view word) {
  constexpr size_t kMostShown = 40;
  size_t shown = std::min(word.size(), kMostShown);
  while (shown > 0 && shown < word.size() && (static_cast<uint8_t>(word[shown]) & 0xC0) == 0x80)
    --shown;
  std::string quoted = "'";
  for (const char c : word.substr(0, shown)) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      quoted += c;
    }
  }
  quoted += shown < word.size() ? "'..." : "'";
  return quoted;
}

// The bytes of a file descriptor as a stream, asking again after a short or interrupted read,
// and keeping the error of a read that failed.
class DescriptorReader : public std::streambuf {
 public:
  explicit DescriptorReader(int fd) : fd_(fd) {}
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n > 0) {
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(buffer_[0]);
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      return traits_type::eof();
    }
  }

 private:
  int fd_;
  int error_ = 0;
  char buffer_[4096];
};

}  // namespace

std::optional<std::vector<ScriptLine>> ParseScript(std::istream& in, std::string& error) {
  std::vector<ScriptLine> script;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    std::string verb;
    if (!(words >> verb)) continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    ScriptLine line;
    line.kind = ScriptLine::Kind::kBytes;
    line.line_number = number;
    if (verb == "press" || verb == "release") {
      if (args.size() != 1) return fail(verb + " takes one key name");
      const pc::Key* key = pc::FindKeyByName(args[0]);
      if (!key) return fail("unknown key " + Quote(args[0]));
      line.bytes = verb == "press" ? pc::MakeBytes(*key) : pc::BreakBytes(*key);
    } else if (verb == "bytes") {
      if (args.empty()) return fail("bytes takes one or more hex bytes");
      for (const std::string& a : args) {
        uint8_t b;
        if (!ParseHexByte(a, b)) return fail(Quote(a) + " is not a hex byte");
        line.bytes.push_back(b);
      }
    } else if (verb == "run") {
      uint64_t n = 0;
      if (args.size() != 1) return fail("run takes a number of passes");
      auto [p, ec] = std::from_chars(args[0].data(), args[0].data() + args[0].size(), n);
      if (ec != std::errc() || p != args[0].data() + args[0].size())
        return fail(Quote(args[0]) + " is not a number of passes");
      line.kind = ScriptLine::Kind::kRun;
      line.passes = n;
    } else if (verb == "shot" || verb == "palette") {
      if (args.size() != 1) return fail(verb + " takes one file name");
      line.kind = verb == "shot" ? ScriptLine::Kind::kShot : ScriptLine::Kind::kPalette;
      line.file = args[0];
      // "-", standard output, has no ending: a PNG goes there.
      if (verb == "shot" && line.file != "-" && !EndsWith(line.file, ".png") &&
          !EndsWith(line.file, ".raw"))
        return fail("a shot file ends in .png or .raw, or is - for standard output");
      if (IsProgramInput(line.file))
        return fail(Quote(line.file) + " would write over a file the program reads");
    } else {
      return fail("unknown command " + Quote(verb));
    }
    script.push_back(std::move(line));
  }
  return script;
}

ScriptError ReadScript(const std::string& path, std::vector<ScriptLine>& script,
                       std::string& error) {
  const bool standard_input = path == "-";
  int fd = STDIN_FILENO;
  if (!standard_input) {
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  // A folder opens, and then its first read fails (EISDIR), as any unreadable script's does.
  const int open_error = fd < 0 ? errno : 0;
  ScriptError result = ScriptError::kNone;
  if (open_error) {
    error = std::strerror(open_error);
    result = ScriptError::kUnreadable;
  } else {
    DescriptorReader reader(fd);
    std::istream in(&reader);
    std::optional<std::vector<ScriptLine>> parsed = ParseScript(in, error);
    // A read that failed cut the script short, whatever the lines before it said.
    if (reader.error()) {
      error = std::strerror(reader.error());
      result = ScriptError::kUnreadable;
    } else if (!parsed) {
      result = ScriptError::kBadLine;
    } else {
      script = std::move(*parsed);
    }
  }
  if (!standard_input && fd >= 0) ::close(fd);
  return result;
}

void ReplayHost::OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) {
  if (frame_observer_) frame_observer_(machine, passes_);
  if (point == pc::PollPoint::kProgram) {
    ++passes_;
    if (passes_left_ > 0) {
      --passes_left_;
      return;
    }
  }
  if (RunLines(machine, point == pc::PollPoint::kService)) return;
  if (!esc_pressed_) {
    esc_pressed_ = true;
    machine.keyboard().Send(pc::MakeBytes(*pc::FindKeyByName("Esc")));
  }
}

bool ReplayHost::RunLines(pc::EmulatedPc& machine, bool in_service) {
  while (next_ < script_.size()) {
    const ScriptLine& line = script_[next_++];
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
  else if (line.file == "-" || EndsWith(line.file, ".png"))
    ok = WriteScreenPng(machine, line.file, error);
  else
    ok = WriteScreenRaw(machine, line.file, error);
  if (!ok && output_error_.empty()) output_error_ = error;
}

}  // namespace host

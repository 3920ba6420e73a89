// The keys of a session as the live loop records them, kept two ways from the one stream: as
// the KeySession a later run on new files catches up with, and as the key script that
// tiledemo-replay plays back to the same frames, each byte sent at the pass of the main loop it
// was sent before. The window saves the script with F6, the page with its button.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/key_session.h"

namespace host {

class SessionRecorder {
 public:
  // The main loop has reached its next interrupt point.
  void Pass() { keys_.Pass(); }
  // The pass after this interrupt point changes nothing (see KeySession::Idle).
  void Idle() { keys_.Idle(); }
  // Bytes sent at the current interrupt point; `in_service` when a DOS or BIOS service is
  // waiting for them, not the main loop. Returns the script lines they add, each ending in a
  // line feed.
  std::string_view Record(const std::vector<uint8_t>& bytes, bool in_service);

  const KeySession& keys() const { return keys_; }
  // The script's lines so far, each ending in a line feed, without the closing "run" line of
  // the passes since the last.
  const std::string& lines() const { return lines_; }
  uint64_t passes_since_last_line() const {
    return keys_.passes() > mark_ ? keys_.passes() - mark_ : 0;
  }
  // The whole script: `header` (comment lines, each ending in a line feed), the lines, and the
  // closing "run" line.
  std::string Script(const std::string& header = {}) const;
  // What the recording holds in memory, in bytes.
  size_t memory_bytes() const { return keys_.memory_bytes() + lines_.capacity(); }

 private:
  KeySession keys_;
  std::string lines_;  // an hour of a held key's repeats is some 36,000 short lines
  // The pass at which the script stands: a replay starts at the first interrupt point.
  uint64_t mark_ = 1;
};

// The comment a saved script begins with: how to play `file_name` back.
std::string ScriptHeader(const std::string& file_name);

}  // namespace host

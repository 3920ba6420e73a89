// The page's session written down as a key script that tiledemo-replay plays back to the same
// frames: each byte the keyboard delivered, at the pass of the main loop it was delivered before.
// The page keeps the lines it is given and adds the closing "run" line from the passes since.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

class SessionScript {
 public:
  // The main loop has reached its interrupt point again.
  void Pass() { ++passes_; }
  // Bytes the keyboard delivered at this interrupt point; `in_service` when a DOS or BIOS service
  // is waiting for them, not the main loop. Returns the script lines that say so.
  std::vector<std::string> Delivered(std::span<const uint8_t> bytes, bool in_service);
  // Passes made since the last line, which the script's closing "run" line gives.
  uint64_t passes_since_last_line() const { return passes_ > mark_ ? passes_ - mark_ : 0; }
  // Every line so far, for a run that goes on from this one's session.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  uint64_t passes_ = 0;
  // The pass at which the script stands: a replay starts at the first interrupt point.
  uint64_t mark_ = 1;
  std::vector<std::string> lines_;
};

}  // namespace host

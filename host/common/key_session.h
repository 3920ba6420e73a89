// The keys of a session: every byte sent to the emulated keyboard, with the pass of the main loop
// it was sent before. The program is deterministic, so a run on new files that is sent the same
// bytes before the same passes comes to the view the session has reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace host {

class KeySession {
 public:
  struct Keys {
    uint64_t pass = 0;  // the interrupt point of the main loop (1 the first) they came before
    std::vector<uint8_t> bytes;
  };

  // The main loop has reached its next interrupt point.
  void Pass() { ++passes_; }
  // Bytes sent at the current interrupt point.
  void Record(const std::vector<uint8_t>& bytes);
  // Interrupt points of the main loop reached so far.
  uint64_t passes() const { return passes_; }
  const std::vector<Keys>& keys() const { return keys_; }
  bool empty() const { return passes_ == 0 && keys_.empty(); }

 private:
  uint64_t passes_ = 0;
  std::vector<Keys> keys_;
};

// Plays a session's keys back into a new run of the program at full speed, pass by pass, until
// the run has reached as many interrupt points of the main loop as the session.
class CatchUp {
 public:
  CatchUp() = default;
  explicit CatchUp(KeySession session) : session_(std::move(session)) {}

  bool active() const { return next_pass_ <= session_.passes() && !session_.empty(); }
  // At the run's next interrupt point of the main loop: the bytes to send there. After the last
  // one, active() is false.
  const std::vector<uint8_t>* Next(std::vector<uint8_t>& scratch);
  uint64_t passes_done() const { return next_pass_ - 1; }
  uint64_t passes_total() const { return session_.passes(); }
  // Gives the session up where the run can no longer follow it (a report in place of the view):
  // it stays whole for the next run.
  KeySession Abandon();
  // The session as the run holds it now, once the catch-up is over.
  KeySession Finish() { return std::move(session_); }

 private:
  KeySession session_;
  uint64_t next_pass_ = 1;
  size_t next_keys_ = 0;
};

}  // namespace host

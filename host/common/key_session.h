// The keys of a session: every byte sent to the emulated keyboard, with the pass of the main loop
// it was sent before. The program is deterministic, so a run on new files that is sent the same
// bytes before the same passes comes to the view the session has reached.
//
// Passes that change nothing are marked so: a pass at whose interrupt point no byte was sent or
// waited, while no key was down. The program's main loop then finds every key it looks at up
// (a key's entry in its table is set by the key's make code and cleared by its break code, and
// every key pressed had its break delivered), redraws nothing and moves nothing, and no
// interrupt runs: the emulated PC is after the pass as it was before. A catch-up leaves such
// passes out, so a session that was mostly idle costs only its busy passes to catch up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

class KeySession {
 public:
  // The main loop has reached its next interrupt point.
  void Pass() { ++passes_; }
  // Bytes sent at the current interrupt point.
  void Record(const std::vector<uint8_t>& bytes);
  // The pass after the current interrupt point changes nothing (see above); ignored when bytes
  // were sent at it.
  void Idle();
  // Interrupt points of the main loop reached so far.
  uint64_t passes() const { return passes_; }
  bool empty() const { return passes_ == 0 && key_passes_.empty(); }

  // The keys, in the order sent: the interrupt point (1 the first) they came before, and the
  // bytes.
  size_t key_count() const { return key_passes_.size(); }
  uint64_t key_pass(size_t i) const { return key_passes_[i]; }
  std::span<const uint8_t> key_bytes(size_t i) const;
  // Whether the pass after interrupt point `pass` changes nothing; the first such pass at or
  // after `pass` that does not, or passes() + 1.
  bool idle(uint64_t pass) const;
  uint64_t NextBusy(uint64_t pass) const;
  uint64_t idle_passes() const;
  // What the session holds in memory, in bytes.
  size_t memory_bytes() const;

 private:
  struct IdleRun {
    uint64_t first, last;
  };
  uint64_t passes_ = 0;
  // The keys as three flat lists: a held key's typematic repeats cost a few bytes each.
  std::vector<uint64_t> key_passes_;
  std::vector<uint32_t> key_ends_;  // where each one's bytes end in bytes_
  std::vector<uint8_t> bytes_;
  std::vector<IdleRun> idle_;
};

// Plays a session's keys back into a new run of the program at full speed, pass by pass, until
// the run has reached as many interrupt points of the main loop as the session, leaving out the
// passes that change nothing. It plays the session as it stands when the catch-up begins; the
// session outlives the catch-up while it is active, and may grow once it is over.
class CatchUp {
 public:
  CatchUp() = default;
  explicit CatchUp(const KeySession& session);

  // Whether a pass of the session, or a key of it, is still to be played.
  bool active() const { return session_ && (next_pass_ <= passes_ || next_keys_ < key_count_); }
  // At the run's next interrupt point of the main loop: the bytes to send there. After the last
  // one, active() is false.
  const std::vector<uint8_t>* Next(std::vector<uint8_t>& scratch);
  // The session's interrupt points played or left out so far, and in all.
  uint64_t passes_done() const { return next_pass_ - 1; }
  uint64_t passes_total() const { return passes_; }
  // Gives the session up where the run can no longer follow it (a report in place of the view):
  // it stays whole for the next run, and the catch-up is no longer active.
  void Abandon() { session_ = nullptr; }

 private:
  const KeySession* session_ = nullptr;
  uint64_t passes_ = 0;  // the session's when the catch-up began
  size_t key_count_ = 0;
  uint64_t next_pass_ = 1;
  size_t next_keys_ = 0;
};

}  // namespace host

// Recording a session's keys and playing them back pass by pass.
#include "host/common/key_session.h"

#include <algorithm>

namespace host {

void KeySession::Record(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  // A pass marked idle is not, once bytes come at its interrupt point.
  if (!idle_.empty() && idle_.back().last == passes_) {
    if (idle_.back().first == passes_) {
      idle_.pop_back();
    } else {
      --idle_.back().last;
    }
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  if (!key_passes_.empty() && key_passes_.back() == passes_) {
    key_ends_.back() = static_cast<uint32_t>(bytes_.size());
    return;
  }
  key_passes_.push_back(passes_);
  key_ends_.push_back(static_cast<uint32_t>(bytes_.size()));
}

std::span<const uint8_t> KeySession::key_bytes(size_t i) const {
  const uint32_t begin = i == 0 ? 0 : key_ends_[i - 1];
  return {bytes_.data() + begin, key_ends_[i] - begin};
}

void KeySession::Idle() {
  if (passes_ == 0 || (!key_passes_.empty() && key_passes_.back() == passes_)) return;
  if (!idle_.empty() && idle_.back().last + 1 >= passes_) {
    idle_.back().last = std::max(idle_.back().last, passes_);
    return;
  }
  idle_.push_back({passes_, passes_});
}

bool KeySession::idle(uint64_t pass) const { return NextBusy(pass) != pass; }

uint64_t KeySession::NextBusy(uint64_t pass) const {
  // The run that ends at or after `pass`, if it starts at or before it.
  const auto run = std::lower_bound(idle_.begin(), idle_.end(), pass,
                                    [](const IdleRun& r, uint64_t p) { return r.last < p; });
  if (run == idle_.end() || run->first > pass) return pass;
  return run->last + 1;
}

uint64_t KeySession::idle_passes() const {
  uint64_t n = 0;
  for (const IdleRun& r : idle_) n += r.last - r.first + 1;
  return n;
}

size_t KeySession::memory_bytes() const {
  return sizeof(*this) + key_passes_.capacity() * sizeof(uint64_t) +
         key_ends_.capacity() * sizeof(uint32_t) + bytes_.capacity() +
         idle_.capacity() * sizeof(IdleRun);
}

CatchUp::CatchUp(const KeySession& session)
    : session_(&session), passes_(session.passes()), key_count_(session.key_count()) {
  next_pass_ = session_->NextBusy(1);
}

const std::vector<uint8_t>* CatchUp::Next(std::vector<uint8_t>& scratch) {
  const uint64_t pass = next_pass_;
  // The passes after this one that change nothing are left out: the run's next interrupt point
  // is the session's next busy one.
  next_pass_ = session_->NextBusy(pass + 1);
  scratch.clear();
  // Bytes sent before the first interrupt point reach the program before its first pass too.
  while (next_keys_ < key_count_ && session_->key_pass(next_keys_) <= pass) {
    const std::span<const uint8_t> bytes = session_->key_bytes(next_keys_);
    scratch.insert(scratch.end(), bytes.begin(), bytes.end());
    ++next_keys_;
  }
  return scratch.empty() ? nullptr : &scratch;
}

}  // namespace host

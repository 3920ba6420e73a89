// Recording a session's keys and playing them back pass by pass.
#include "host/common/key_session.h"

#include <utility>

namespace host {

void KeySession::Record(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  if (!keys_.empty() && keys_.back().pass == passes_) {
    keys_.back().bytes.insert(keys_.back().bytes.end(), bytes.begin(), bytes.end());
    return;
  }
  keys_.push_back({passes_, bytes});
}

const std::vector<uint8_t>* CatchUp::Next(std::vector<uint8_t>& scratch) {
  const uint64_t pass = next_pass_++;
  scratch.clear();
  const std::vector<KeySession::Keys>& keys = session_.keys();
  // Bytes sent before the first interrupt point reach the program before its first pass too.
  while (next_keys_ < keys.size() && keys[next_keys_].pass <= pass) {
    scratch.insert(scratch.end(), keys[next_keys_].bytes.begin(), keys[next_keys_].bytes.end());
    ++next_keys_;
  }
  return scratch.empty() ? nullptr : &scratch;
}

KeySession CatchUp::Abandon() {
  next_pass_ = session_.passes() + 1;
  return std::move(session_);
}

}  // namespace host

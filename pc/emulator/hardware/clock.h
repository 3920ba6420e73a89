// The emulated PC's clock. A headless machine runs on emulated time that moves only as the
// machine works (each access of the VGA status register takes a fixed time), so its runs are
// repeatable; a machine attached to a window follows the host's monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t Nanoseconds() = 0;
  // Time that one I/O access to the VGA takes; a stepped clock advances by it.
  virtual void IoAccess() {}
  // The CPU busy for `ns`: a stepped clock jumps ahead, the host clock sleeps.
  virtual void Busy(uint64_t ns) = 0;
};

class SteppedClock : public Clock {
 public:
  static constexpr uint64_t kIoAccessNs = 1000;  // an ISA-bus access takes about a microsecond
  uint64_t Nanoseconds() override { return now_; }
  void IoAccess() override { now_ += kIoAccessNs; }
  void Busy(uint64_t ns) override { now_ += ns; }

 private:
  uint64_t now_ = 0;
};

class HostClock : public Clock {
 public:
  uint64_t Nanoseconds() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
  }
  void Busy(uint64_t ns) override { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace pc

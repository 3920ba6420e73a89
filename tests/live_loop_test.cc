// The live loop's frame pacer: vsync left to pace itself where it works and found missing where
// it does not, the 70 Hz grid from the first frame without it, and the grid's rule for a late
// frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "host/common/frame_pacer.h"
#include "pc/emulator/hardware/vga.h"

namespace host {
namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kRefresh60 = 1'000'000'000ull / 60;
constexpr uint64_t kPeriod = pc::Vga::kFrameNs;

// Runs back-to-back frames, one for each entry of `work_ns`: the program's pass works that long,
// its present returns at present(t), and the next pass starts when the pacer says. Returns when
// each present returned.
std::vector<uint64_t> RunFrames(FramePacer& pacer, const std::vector<uint64_t>& work_ns,
                                const std::function<uint64_t(uint64_t)>& present) {
  std::vector<uint64_t> presents;
  uint64_t now = 0;
  for (size_t i = 0; i < work_ns.size(); ++i) {
    now = present(now + work_ns[i]);
    presents.push_back(now);
    const uint64_t next = pacer.AfterPresent(now, i > 0);
    if (next > now) now = next;
  }
  return presents;
}

std::vector<uint64_t> Frames(int count, uint64_t work_ns) {
  return std::vector<uint64_t>(static_cast<size_t>(count), work_ns);
}

uint64_t NextVblank(uint64_t t) { return (t / kRefresh60 + 1) * kRefresh60; }
uint64_t Immediate(uint64_t t) { return t; }

TEST(FramePacerTest, WorkingVsyncIsLeftAlone) {
  FramePacer pacer(true, 60);
  const auto presents = RunFrames(pacer, Frames(120, 2 * kMs), NextVblank);
  EXPECT_FALSE(pacer.timer_paced());
  // Every frame at its own refresh: the pacer added no wait of its own.
  for (size_t i = 1; i < presents.size(); ++i) EXPECT_EQ(presents[i] - presents[i - 1], kRefresh60);
}

TEST(FramePacerTest, IgnoredVsyncFallsBackTo70Hz) {
  FramePacer pacer(true, 60);
  // The first frame, three early ones that give the missing vsync away, the pass that waits
  // for the grid's first tick, then 70 more on the grid.
  const auto presents = RunFrames(pacer, Frames(1 + 3 + 1 + 70, 2 * kMs), Immediate);
  EXPECT_TRUE(pacer.timer_paced());
  EXPECT_EQ(presents[4] - presents[3], kPeriod + 2 * kMs);
  for (size_t i = 5; i < presents.size(); ++i) {
    EXPECT_EQ(presents[i] - presents[i - 1], kPeriod) << i;
  }
}

TEST(FramePacerTest, NoVsyncAtAllIsTimerPacedFromTheFirstFrame) {
  FramePacer pacer(false, 0);
  EXPECT_TRUE(pacer.timer_paced());
  const auto presents = RunFrames(pacer, Frames(8, 1 * kMs), Immediate);
  EXPECT_EQ(presents[0], 1 * kMs);  // the first frame goes out at once
  // Each pass starts on a tick, so each frame is shown its pass's work after it.
  EXPECT_EQ(presents[1] - presents[0], kPeriod + 1 * kMs);
  for (size_t i = 2; i < presents.size(); ++i) {
    EXPECT_EQ(presents[i] - presents[i - 1], kPeriod) << i;
  }
}

TEST(FramePacerTest, EarlyGapsAfterIdleSpellsAndSingleJittersKeepVsync) {
  FramePacer pacer(true, 60);
  // A key arrives 2 ms after a frame while the program was waiting for it: not back to back.
  uint64_t now = 0;
  for (int i = 0; i < 10; ++i) {
    now += 2 * kMs;
    EXPECT_EQ(pacer.AfterPresent(now, false), now);
  }
  // Back-to-back presents, one in three early: never three early in a row.
  for (int i = 0; i < 30; ++i) {
    now += (i % 3 == 0) ? 1 * kMs : kRefresh60;
    EXPECT_EQ(pacer.AfterPresent(now, true), now);
  }
  EXPECT_FALSE(pacer.timer_paced());
}

TEST(FramePacerTest, SlowFramesAreNotMadeUpWithABurst) {
  FramePacer pacer(false, 0);
  std::vector<uint64_t> work = Frames(20, 25 * kMs);  // each longer than a period
  const std::vector<uint64_t> fast = Frames(20, 1 * kMs);
  work.insert(work.end(), fast.begin(), fast.end());
  const auto presents = RunFrames(pacer, work, Immediate);
  for (size_t i = 1; i < presents.size(); ++i) {
    EXPECT_GE(presents[i] - presents[i - 1], kPeriod) << i;
  }
  EXPECT_EQ(presents.back() - presents[20], 19 * kPeriod);
}

TEST(FramePacerTest, LateFramesKeepTheGridAndAPauseStartsItAgain) {
  FramePacer pacer(false, 0);
  EXPECT_EQ(pacer.AfterPresent(1000, false), 1000 + kPeriod);
  // Shown a little late: the next tick is still on the grid.
  EXPECT_EQ(pacer.AfterPresent(1000 + kPeriod + 3 * kMs, true), 1000 + 2 * kPeriod);
  EXPECT_EQ(pacer.AfterPresent(1000 + 2 * kPeriod, true), 1000 + 3 * kPeriod);
  // After an idle spell the grid starts from the frame that ends it.
  const uint64_t later = 1000 + 10 * kPeriod + 5;
  EXPECT_EQ(pacer.AfterPresent(later, false), later + kPeriod);
}

}  // namespace
}  // namespace host

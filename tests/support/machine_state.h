// What the program must put back as it found it: the interrupt vectors, the 8259's mask, DOS's
// Ctrl+Break checking, the video mode and the text rows. A failure names the first vector that
// differs, and each other field that does, where comparing the tables would print 1,024 bytes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>

#include "pc/memory.h"

namespace testing_support {

struct MachineState {
  std::array<pc::FarAddress, 256> vectors{};
  uint8_t pic_mask = 0;
  bool break_checking = false;
  uint8_t video_mode = 0;
  uint8_t text_rows = 0;
};

// EXPECT_TRUE(SameMachineState(before, after)).
::testing::AssertionResult SameMachineState(const MachineState& expected,
                                            const MachineState& actual);

}  // namespace testing_support

namespace pc {

// Far addresses in failure messages as SSSS:OOOO rather than their bytes.
void PrintTo(const FarAddress& address, std::ostream* out);

}  // namespace pc

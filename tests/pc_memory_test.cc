// Real-mode addressing of the emulated memory: offsets wrap inside their segment, and the
// highest segment:offset stays inside the array.
#include <gtest/gtest.h>

#include <vector>

#include "pc/memory.h"

namespace {

TEST(Memory, WordsAndDwordsWrapInsideTheirSegment) {
  pc::Memory mem;
  mem.Write16(0x1000, 0xFFFF, 0xBEEF);
  EXPECT_EQ(mem.Read8(0x1000, 0xFFFF), 0xEF);
  EXPECT_EQ(mem.Read8(0x1000, 0x0000), 0xBE);
  EXPECT_EQ(mem.Read8(0x2000, 0x0000), 0x00);  // not carried into the next 64 KiB
  mem.Write32(0x1000, 0xFFFE, 0x11223344);
  EXPECT_EQ(mem.Read32(0x1000, 0xFFFE), 0x11223344u);
  EXPECT_EQ(mem.Read16(0x1000, 0x0000), 0x1122);
}

TEST(Memory, SegmentsOverlapAsInRealMode) {
  pc::Memory mem;
  mem.Write8(0x1234, 0x0010, 0x5A);
  EXPECT_EQ(mem.Read8(0x1235, 0x0000), 0x5A);
}

TEST(Memory, TheTopOfTheAddressSpaceIsInside) {
  pc::Memory mem;
  mem.Fill(0xFFFF, 0x0000, 0x10000, 0x77);
  EXPECT_EQ(mem.Read8(0xFFFF, 0xFFFF), 0x77);
  EXPECT_EQ(mem.Raw()[pc::kMemorySize - 1 - 0x10], 0x77);
}

TEST(Memory, BlockCopiesWrapWhereADirectSpanCannot) {
  pc::Memory mem;
  EXPECT_TRUE(mem.Span(0x1000, 0xFFF0, 0x20).empty());
  EXPECT_EQ(mem.Span(0x1000, 0x0000, 0x10000).size(), 0x10000u);
  const std::vector<uint8_t> data = {1, 2, 3, 4};
  mem.CopyIn(0x1000, 0xFFFE, data);
  std::vector<uint8_t> back(4);
  mem.CopyOut(0x1000, 0xFFFE, back);
  EXPECT_EQ(back, data);
  EXPECT_EQ(mem.Read8(0x1000, 0x0001), 4);
}

}  // namespace

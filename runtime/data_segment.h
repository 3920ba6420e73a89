// The program's memory block as its executable lays it out, and what lies where in its data
// segment. DOS loads the block right after the PSP; the runtime finds the PSP through DOS and
// everything else from here.
#pragma once

#include <array>
#include <cstdint>

namespace runtime {

// Paragraphs from the PSP: the module's code, the runtime's code, then the data segment.
inline constexpr uint16_t kModuleCodeParagraph = 0x0010;
inline constexpr uint16_t kRuntimeCodeParagraph = 0x0400;
inline constexpr uint16_t kDataParagraph = 0x0600;

// The runtime's interrupt handlers, at offsets in the runtime's code segment.
inline constexpr uint16_t kDivideHandler = 0x0010;
inline constexpr uint16_t kOverflowHandler = 0x0024;
inline constexpr uint16_t kCriticalHandler = 0x0038;

inline constexpr int kChannelCount = 4;
inline constexpr uint16_t kChannelBytes = 512;

// A buffer in the data segment.
struct DataArea {
  uint16_t offset;
  uint16_t bytes;
};

// clang-format off
inline constexpr DataArea kPathBuffer       {0x0100, 128};  // the full path of an open, ASCIIZ
inline constexpr DataArea kDirectoryBuffer  {0x0180, 64};   // INT 21h 47h: the current directory
inline constexpr DataArea kVideoInfoBuffer  {0x01C0, 64};   // INT 10h 1Bh: the video state
inline constexpr DataArea kPaletteTable     {0x0200, 768};  // the DAC block loaded with mode 13h
inline constexpr DataArea kChannelBuffers   {0x0600, kChannelBytes * kChannelCount};
// A memory-image file's header, right after the channel buffers.
inline constexpr DataArea kImageHeader      {kChannelBuffers.offset + kChannelBuffers.bytes, 7};
// clang-format on

inline constexpr std::array kDataAreas = {kPathBuffer,   kDirectoryBuffer, kVideoInfoBuffer,
                                          kPaletteTable, kChannelBuffers,  kImageHeader};

// The buffer of channel `number` (1 to kChannelCount).
constexpr uint16_t ChannelBuffer(int number) {
  return static_cast<uint16_t>(kChannelBuffers.offset + (number - 1) * kChannelBytes);
}

constexpr bool AreasInOrder() {
  for (size_t i = 1; i < kDataAreas.size(); ++i) {
    if (kDataAreas[i - 1].offset + kDataAreas[i - 1].bytes > kDataAreas[i].offset) return false;
  }
  return true;
}
static_assert(AreasInOrder(), "the data segment's areas overlap");

}  // namespace runtime

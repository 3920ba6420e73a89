// Where things lie in the emulated PC's first megabyte: the BIOS data area, the entry points
// of the BIOS and DOS routines, and the program's memory block.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace pc::layout {

// BIOS data area, segment 0040h.
inline constexpr uint16_t kBdaSegment = 0x0040;
inline constexpr uint16_t kBdaKeyboardFlags = 0x17;
inline constexpr uint16_t kBdaKeyboardHead = 0x1A;
inline constexpr uint16_t kBdaKeyboardTail = 0x1C;
inline constexpr uint16_t kBdaKeyboardBuffer = 0x1E;  // 16 words, up to 003Eh
inline constexpr uint16_t kBdaKeyboardBufferEnd = 0x3E;
inline constexpr uint16_t kBdaVideoMode = 0x49;
inline constexpr uint16_t kBdaColumns = 0x4A;
inline constexpr uint16_t kBdaCursorPositions = 0x50;  // 8 pages, column then row
inline constexpr uint16_t kBdaCursorShape = 0x60;
inline constexpr uint16_t kBdaActivePage = 0x62;
inline constexpr uint16_t kBdaRowsMinusOne = 0x84;
inline constexpr uint16_t kBdaCharHeight = 0x85;

// ROM BIOS entry points and tables, segment F000h.
inline constexpr uint16_t kBiosSegment = 0xF000;
inline constexpr FarAddress kBiosIret{kBiosSegment, 0xFF53};
inline constexpr FarAddress kBiosKeyboardInterrupt{kBiosSegment, 0xE987};
inline constexpr FarAddress kBiosVideo{kBiosSegment, 0xF065};
inline constexpr FarAddress kBiosKeyboardService{kBiosSegment, 0xE82E};
inline constexpr FarAddress kBiosTimer{kBiosSegment, 0xFEA5};
inline constexpr FarAddress kVideoStaticTable{0xC000, 0x0F60};

// DOS kernel entry points.
inline constexpr uint16_t kDosSegment = 0x0118;
inline constexpr FarAddress kDosFunctions{kDosSegment, 0x40EB};
inline constexpr FarAddress kDosCriticalError{kDosSegment, 0x4135};
inline constexpr FarAddress kDosCtrlBreak{kDosSegment, 0x4128};
inline constexpr FarAddress kDosDivideError{kDosSegment, 0x4120};

// The program's memory block: its PSP, then the program itself (code, data, stack), then the
// free memory that the program's arrays come from.
inline constexpr uint16_t kPspSegment = 0x0C6E;
inline constexpr uint16_t kProgramParagraphs = 0x1600;
inline constexpr uint16_t kHeapSegment = kPspSegment + kProgramParagraphs;

}  // namespace pc::layout

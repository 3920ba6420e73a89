// Where the emulated PC puts things in its first megabyte: the entry points of the BIOS and DOS
// routines, and the program's memory block. (The BIOS data area is in pc/services.h: programs
// read it too.)
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace pc::layout {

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

// The program's memory block: its PSP, then the program itself (code, data, stack) as DOS loads
// it, the size its executable's header gives; the free memory the program's arrays come from
// follows. The program learns both from DOS: the PSP from function 51h, the block's end from the
// PSP.
inline constexpr uint16_t kPspSegment = 0x0C6E;
inline constexpr uint16_t kProgramParagraphs = 0x1600;
inline constexpr uint16_t kHeapSegment = kPspSegment + kProgramParagraphs;

}  // namespace pc::layout

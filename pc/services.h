// The numbers of the PC's interface: I/O ports, interrupt numbers, the DOS (INT 21h), video BIOS
// (INT 10h) and keyboard BIOS (INT 16h) function numbers, DOS error codes and the extended-error
// class, action and locus values, the critical-error (INT 24h) codes and answers, and the device
// information bits. The emulated DOS and BIOS dispatch on them and the program calls them, so
// both sides name the same number the same way.
#pragma once

#include <cstdint>

namespace pc {

// I/O ports, and the values and bits written to and read from them.
namespace ports {
// The 8259 interrupt controller: commands (end of interrupt) and the interrupt mask.
inline constexpr uint16_t kPicCommand = 0x20;
inline constexpr uint16_t kPicMask = 0x21;
inline constexpr uint8_t kNonSpecificEoi = 0x20;
inline constexpr uint8_t kTimerMaskBit = 0x01;  // IRQ0
// The keyboard controller: the received byte, system control port B (bit 7 acknowledges the
// keyboard), and the status register.
inline constexpr uint16_t kKeyboardData = 0x60;
inline constexpr uint16_t kSystemControlB = 0x61;
inline constexpr uint16_t kKeyboardStatus = 0x64;
// The VGA's DAC: an index written to 3C7h (for reads) or 3C8h (for writes) selects a colour;
// each access of 3C9h then passes one component, red, green, blue. Input status register 1:
// bit 3 is set while the vertical retrace is in progress.
inline constexpr uint16_t kDacReadIndex = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kInputStatus1 = 0x3DA;
inline constexpr uint8_t kRetraceBit = 0x08;
}  // namespace ports

// Interrupt numbers.
namespace vectors {
inline constexpr uint8_t kDivideError = 0x00;
inline constexpr uint8_t kOverflow = 0x04;
inline constexpr uint8_t kTimer = 0x08;     // IRQ0
inline constexpr uint8_t kKeyboard = 0x09;  // IRQ1
inline constexpr uint8_t kVideo = 0x10;
inline constexpr uint8_t kKeyboardServices = 0x16;
inline constexpr uint8_t kUserTimer = 0x1C;
inline constexpr uint8_t kProgramTerminate = 0x20;
inline constexpr uint8_t kDos = 0x21;
inline constexpr uint8_t kCtrlBreak = 0x23;
inline constexpr uint8_t kCriticalError = 0x24;
// User vectors that hold copies of the start-up INT 9 and INT 8 vectors while the program runs.
inline constexpr uint8_t kUserKeyboardCopy = 0xEF;
inline constexpr uint8_t kUserTimerCopy = 0xF0;
}  // namespace vectors

// INT 21h functions (AH).
enum class DosFunction : uint8_t {
  kDirectConsoleIo = 0x06,  // DL = FFh reads a key, any other DL writes it
  kFlushAndInput = 0x0C,    // AL = the input function to run after the flush
  kDiskReset = 0x0D,
  kCurrentDrive = 0x19,
  kSetVector = 0x25,
  kVersion = 0x30,
  kBreakCheck = 0x33,  // AL: BreakCheck below
  kGetVector = 0x35,
  kOpen = 0x3D,  // AL: access and share mode
  kClose = 0x3E,
  kRead = 0x3F,
  kIoctl = 0x44,  // AL: Ioctl below
  kCurrentDirectory = 0x47,
  kResizeBlock = 0x4A,
  kTerminate = 0x4C,  // AL: exit code
  kGetPsp = 0x51,
  kExtendedError = 0x59,
};

// INT 21h function 33h subfunctions.
enum class BreakCheck : uint8_t { kGet = 0x00, kSet = 0x01, kExchange = 0x02 };
// INT 21h function 44h subfunctions.
enum class Ioctl : uint8_t { kDeviceInformation = 0x00 };
// INT 21h function 0Ch: the input functions it can run after the flush.
inline constexpr uint8_t kInputWithEcho = 0x01;
inline constexpr uint8_t kInputNoEcho = 0x07;
inline constexpr uint8_t kInputNoEchoBreak = 0x08;
inline constexpr uint8_t kDirectConsoleInput = 0xFF;  // DL of function 06h
// INT 21h function 3Dh: read-only access, with the compatibility share mode or denying others
// write access (DOS 3 on).
inline constexpr uint8_t kOpenReadOnly = 0x00;
inline constexpr uint8_t kOpenReadDenyWrite = 0x20;

// The program segment prefix (PSP) that DOS puts before a program it loads.
namespace psp {
// The segment just past the memory DOS gave the program at load.
inline constexpr uint16_t kMemoryTop = 0x02;
}  // namespace psp

// The device information word of function 44h/00h.
namespace device_info {
inline constexpr uint16_t kConsoleInput = 0x0001;
inline constexpr uint16_t kConsoleOutput = 0x0002;
inline constexpr uint16_t kCharacterDevice = 0x0080;
}  // namespace device_info

// DOS error codes, returned in AX with the carry flag set, and the extended error codes of
// function 59h.
enum DosError : uint16_t {
  kErrorInvalidFunction = 0x01,
  kErrorFileNotFound = 0x02,
  kErrorPathNotFound = 0x03,
  kErrorTooManyOpenFiles = 0x04,
  kErrorAccessDenied = 0x05,
  kErrorInvalidHandle = 0x06,
  kErrorArenaTrashed = 0x07,
  kErrorNotEnoughMemory = 0x08,
  kErrorInvalidBlock = 0x09,
  kErrorInvalidDrive = 0x0F,
  kErrorSharingViolation = 0x20,
  kErrorLockViolation = 0x21,
  kErrorFailOnInt24 = 0x53,
};
// A critical error's extended error code is this base plus its INT 24h code.
inline constexpr uint16_t kExtendedErrorCriticalBase = 0x13;

// Function 59h: BH, the error class.
enum class ErrorClass : uint8_t {
  kOutOfResource = 0x01,
  kAuthorization = 0x03,
  kApplication = 0x07,
  kNotFound = 0x08,
  kBadFormat = 0x09,
  kLocked = 0x0A,
  kMedia = 0x0B,
};
// Function 59h: BL, the suggested action.
enum class ErrorAction : uint8_t {
  kRetry = 0x02,
  kUser = 0x03,
  kAbort = 0x04,
  kImmediateExit = 0x05,
};
// Function 59h: CH, where the error happened.
enum class ErrorLocus : uint8_t {
  kUnknown = 0x01,
  kBlockDevice = 0x02,
  kMemory = 0x05,
};

// INT 24h error codes (the low byte of DI).
enum CriticalCode : uint8_t {
  kCriticalWriteProtect = 0x00,
  kCriticalUnknownUnit = 0x01,
  kCriticalNotReady = 0x02,
  kCriticalUnknownCommand = 0x03,
  kCriticalCrc = 0x04,
  kCriticalSeek = 0x06,
  kCriticalUnknownMedia = 0x07,
  kCriticalSectorNotFound = 0x08,
  kCriticalOutOfPaper = 0x09,
  kCriticalWriteFault = 0x0A,
  kCriticalReadFault = 0x0B,
  kCriticalGeneralFailure = 0x0C,
  kCriticalSharingViolation = 0x0D,  // extended error 20h
  kCriticalLockViolation = 0x0E,     // extended error 21h
};
// INT 24h: AH bit 7 set means the error happened on a character device.
inline constexpr uint8_t kCriticalOnCharacterDevice = 0x80;
// The handler's answer in AL.
enum class CriticalAnswer : uint8_t { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };

// INT 10h functions (AH).
enum class VideoFunction : uint8_t {
  kSetMode = 0x00,  // AL: mode, bit 7 set keeps the screen
  kSetCursorShape = 0x01,
  kSetCursorPosition = 0x02,
  kGetCursorPosition = 0x03,
  kSelectPage = 0x05,
  kTeletype = 0x0E,
  kGetMode = 0x0F,
  kPalette = 0x10,             // AL: PaletteFunction
  kCharacterGenerator = 0x11,  // AL: CharacterGenerator
  kAlternateSelect = 0x12,     // BL: AlternateSelect
  kFunctionality = 0x1B,       // BX = 0, ES:DI a 64-byte buffer
};
enum class PaletteFunction : uint8_t { kSetDacBlock = 0x12 };
// Function 11h: loads of a ROM font into a text mode (the 1xh forms also recompute the rows).
enum class CharacterGenerator : uint8_t {
  kLoad8x14 = 0x01,
  kLoad8x8 = 0x02,
  kLoad8x16 = 0x04,
  kLoad8x14Rows = 0x11,
  kLoad8x8Rows = 0x12,
  kLoad8x16Rows = 0x14,
};
// Function 12h, BL = 30h: the scan lines of the next text mode set (AL 0: 200, 1: 350, 2: 400).
enum class AlternateSelect : uint8_t { kScanLines = 0x30 };
enum class ScanLines : uint8_t { k200 = 0, k350 = 1, k400 = 2 };
// Video modes the program names.
inline constexpr uint8_t kModeText80x25 = 0x03;
inline constexpr uint8_t kMode13h = 0x13;
inline constexpr uint8_t kModeKeepScreen = 0x80;
// Function 1Bh's state buffer: the offset of the table of modes each bit names, and the byte
// and bit of mode 13h in it.
inline constexpr uint16_t kFunctionalityTablePointer = 0x00;
inline constexpr uint16_t kFunctionalityMode13Byte = 0x02;
inline constexpr uint8_t kFunctionalityMode13Bit = 0x08;

// The BIOS data area at 0040:0000, which the BIOS keeps and any program may read.
namespace bios_data {
inline constexpr uint16_t kSegment = 0x0040;
inline constexpr uint16_t kKeyboardFlags = 0x17;
inline constexpr uint16_t kKeyboardHead = 0x1A;
inline constexpr uint16_t kKeyboardTail = 0x1C;
inline constexpr uint16_t kKeyboardBuffer = 0x1E;  // 16 words, up to 003Eh
inline constexpr uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr uint16_t kVideoMode = 0x49;
inline constexpr uint16_t kColumns = 0x4A;
inline constexpr uint16_t kCursorPositions = 0x50;  // 8 pages, column then row
inline constexpr uint16_t kCursorShape = 0x60;
inline constexpr uint16_t kActivePage = 0x62;
inline constexpr uint16_t kRowsMinusOne = 0x84;
inline constexpr uint16_t kCharHeight = 0x85;
}  // namespace bios_data

// INT 16h functions (AH).
enum class KeyboardFunction : uint8_t {
  kRead = 0x00,
  kStatus = 0x01,
  kShiftFlags = 0x02,
  kExtendedRead = 0x10,
  kExtendedStatus = 0x11,
};

}  // namespace pc

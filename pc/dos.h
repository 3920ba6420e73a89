// DOS (INT 21h) as the program uses it: version, memory block, interrupt vectors, device
// information, Ctrl+Break checking, console output and key input, file open/read/close with
// extended error information and critical errors through INT 24h, and termination.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/file_system.h"
#include "pc/registers.h"

namespace pc {

class Machine;

// DOS error codes returned in AX with the carry flag set.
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

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();
  void Install();
  void Service(Registers& regs);

  // The program's memory block and how far it may grow.
  uint16_t psp_segment() const;
  uint16_t block_paragraphs() const { return block_paragraphs_; }
  // The memory chain: a test breaks it to see the program's start-up checks.
  enum class ArenaState { kIntact, kTrashed, kInvalidBlock };
  void set_arena_state(ArenaState s) { arena_ = s; }

  bool break_checking() const { return break_checking_; }

 private:
  struct OpenFile {
    int fs_handle = -1;
  };

  void Version(Registers& regs);
  void ResizeBlock(Registers& regs);
  void DeviceInformation(Registers& regs);
  void Open(Registers& regs);
  void Read(Registers& regs);
  void Close(Registers& regs);
  void ConsoleIo(Registers& regs);
  void FlushAndRead(Registers& regs);
  void ExtendedError(Registers& regs);
  void CurrentDirectory(Registers& regs);
  // Ends a file function: sets the carry flag, AX and the extended error from `result`, first
  // asking the critical-error handler for critical errors.
  bool Finish(Registers& regs, const FileResult& result);
  void SetError(Registers& regs, uint16_t code, uint16_t extended, uint8_t error_class,
                uint8_t action, uint8_t locus);
  std::optional<uint8_t> ReadKey();

  Machine& machine_;
  std::shared_ptr<FileSystem> fs_;
  uint16_t block_paragraphs_ = 0;
  uint16_t max_paragraphs_ = 0;
  ArenaState arena_ = ArenaState::kIntact;
  bool break_checking_ = true;
  std::array<std::optional<OpenFile>, 20> handles_{};
  uint16_t extended_error_ = 0;
  uint8_t error_class_ = 0, error_action_ = 0, error_locus_ = 0;
};

}  // namespace pc

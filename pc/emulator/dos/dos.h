// DOS (INT 21h) as the program uses it: version, memory block, interrupt vectors, device
// information, Ctrl+Break checking, console output and key input, file open/read/close with
// extended error information and critical errors through INT 24h, and termination.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/emulator/bios/keyboard_bios.h"
#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/hardware/board.h"
#include "pc/registers.h"
#include "pc/services.h"

namespace pc {

class Dos {
 public:
  // What the machine tells DOS when it starts.
  struct Settings {
    uint8_t dos_major = 5;
    uint8_t dos_minor = 0;
    // Bytes of conventional memory free beyond the program; below zero, all that is left.
    int64_t free_memory = -1;
    // Standard input and output are the console (not redirected).
    bool console = false;
    // Receives what the program writes to standard output.
    std::function<void(uint8_t)> standard_output;
    // Behind the file services; by default the host's current directory.
    std::shared_ptr<FileSystem> file_system;
  };

  // Keys are read through the keyboard BIOS, as DOS does.
  Dos(Board& board, ServiceContext& context, KeyboardBios& keyboard, Settings settings);
  ~Dos();
  void Install();
  void Service(Registers& regs);

  // The program's memory block and how far it may grow.
  uint16_t psp_segment() const;
  uint16_t block_paragraphs() const { return block_paragraphs_; }
  // Files the program has open through the file functions.
  int open_handle_count() const;
  // The memory chain: a test breaks it to see the program's start-up checks.
  enum class ArenaState { kIntact, kTrashed, kInvalidBlock };
  void set_arena_state(ArenaState s) { arena_ = s; }

  bool break_checking() const { return break_checking_; }

  // For a host that explains a report in its own terms: the first file call that failed, and
  // the last file opened, each with the name the program gave and the host folder it was
  // looked for in.
  struct FileRecord {
    std::string name;
    std::string folder;
    FileResult result;  // how the call ended
  };
  const std::optional<FileRecord>& first_file_failure() const { return first_failure_; }
  const std::optional<FileRecord>& last_file_opened() const { return last_opened_; }

 private:
  struct OpenFile {
    int fs_handle = -1;
    std::string name;  // for the records above
    std::string folder;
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
  // The same for a call on the named file, whose failure, if it is the first, is recorded.
  bool Finish(Registers& regs, const FileResult& result, const std::string& name,
              const std::string& folder);
  void SetError(Registers& regs, uint16_t code, uint16_t extended, ErrorClass error_class,
                ErrorAction action, ErrorLocus locus);
  void BreakChecking(Registers& regs);
  void GetVector(Registers& regs);
  void Terminate(Registers& regs);
  void WritePsp();
  std::optional<uint8_t> ReadKey();

  Board& board_;
  ServiceContext& context_;
  KeyboardBios& keyboard_;
  Settings settings_;
  std::shared_ptr<FileSystem> fs_;
  uint16_t block_paragraphs_ = 0;
  uint16_t max_paragraphs_ = 0;
  ArenaState arena_ = ArenaState::kIntact;
  bool break_checking_ = true;
  std::array<std::optional<OpenFile>, 20> handles_{};
  // Bytes read since the host was last polled from a read.
  static constexpr uint64_t kBusyPollBytes = 256 * 1024;
  uint64_t read_since_poll_ = 0;
  std::optional<FileRecord> first_failure_;
  std::optional<FileRecord> last_opened_;

  uint16_t extended_error_ = 0;
  ErrorClass error_class_{};
  ErrorAction error_action_{};
  ErrorLocus error_locus_{};
};

}  // namespace pc

// The program's runtime: the start-up checks and vector takeovers, the far-heap arrays, DOS file
// access with every refusal turned into an error of the operation, the critical-error handler,
// the error report and the termination sequence.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/memory.h"
#include "pc/registers.h"
#include "runtime/data_segment.h"
#include "runtime/errors.h"

namespace pc {
class Machine;
}

namespace runtime {

class Runtime {
 public:
  explicit Runtime(pc::Machine& machine);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  pc::Machine& machine() { return machine_; }
  uint16_t module_code_segment() const;
  uint16_t runtime_code_segment() const;
  uint16_t data_segment() const;
  pc::FarAddress At(CodeSite site) const { return {module_code_segment(), site.offset}; }
  [[noreturn]] void Fail(int error, CodeSite site) const { throw FatalError(error, At(site)); }

  // The start-up phase. Returns an exit code when a check ends the program at once (after
  // printing its message, without the termination), or nothing when the program may go on.
  std::optional<int> Start();

  // A zero-filled array of `bytes` in a paragraph-aligned block of its own, named by its
  // segment (element 0 at offset 0); "Out of memory" when the far heap has no room.
  uint16_t AllocateArray(uint32_t bytes, CodeSite site);

  // Records that the display was switched to another mode, so that the termination sets the
  // start-up mode again.
  void NoteModeSwitched() { mode_switched_ = true; }

  // DOS files. The name is made into a full path in the current directory, upper case.
  uint16_t OpenForReading(std::string_view name, uint8_t access, CodeSite site);
  // Reads up to `count` bytes to segment:offset; returns how many came.
  uint16_t Read(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count, CodeSite site);
  void Close(uint16_t handle, CodeSite site);
  // Closes every file the program has open, reporting nothing.
  void CloseAll();

  // Numbered file channels with a buffer of kChannelBytes each, for sequential input.
  struct Channel {
    bool open = false;
    uint16_t handle = 0;
    uint16_t count = 0;     // bytes in the buffer
    uint16_t position = 0;  // next byte to take
    bool at_end = false;
    uint32_t buffer_start = 0;  // where the buffer's first byte lies in the file
  };
  void OpenChannel(int number, std::string_view name, CodeSite site);
  void CloseChannel(int number, CodeSite site);
  // The next byte of the channel, or nothing at the end of the file (its physical end or the
  // first 1Ah byte, on which the position stays).
  std::optional<uint8_t> ReadChannelByte(int number, CodeSite site);
  // Returns the last byte read, so the next read yields it again.
  void PushBackChannelByte(int number);
  // Where in the file the channel's next byte lies, for tools that say where a file went wrong.
  uint32_t ChannelOffset(int number) const;

  // Reports `error` and runs the termination; returns the exit code.
  int ReportAndTerminate(const FatalError& error);
  // The termination after Esc; returns the exit code.
  int Terminate();

  uint8_t dos_major() const { return dos_major_; }
  bool redirected() const { return redirected_; }

 private:
  struct Critical {
    uint8_t code = 0;
    bool character_device = false;
    bool sharing = false;  // a sharing or lock violation (extended error 20h or 21h)
  };

  void WriteText(std::string_view text);
  // Prints a start-up check's message (if any) as a line of its own and returns to DOS.
  int EndAtStartup(std::string_view message);
  pc::FarAddress GetVector(uint8_t n);
  void SetVector(uint8_t n, pc::FarAddress to);
  [[noreturn]] void FailFileOperation(uint16_t dos_error, bool opening, CodeSite site);
  void TakeOverVectors();
  void RestoreVectors();
  int RunTermination(bool after_error);
  // The error of a refused open (`opening`) or of a refused read or close.
  int RefusalError(uint16_t dos_error, bool opening);
  int CriticalError(const Critical& c);
  // Whether DOS's extended error is a sharing or lock violation.
  bool SharingViolation();
  void RestoreVideoMode();
  void CriticalErrorHandler(pc::Registers& regs);
  void DosCall(pc::Registers& regs);
  void VideoCall(pc::Registers& regs);
  // Channels 1..kChannelCount; any other number is "Bad file name or number".
  Channel& ChannelAt(int number, CodeSite site);

  pc::Machine& machine_;
  uint16_t psp_ = 0;
  uint8_t dos_major_ = 0;
  uint8_t dos_minor_ = 0;
  uint16_t heap_next_ = 0;  // next free paragraph
  uint16_t heap_end_ = 0;
  bool started_ = false;
  bool mode_switched_ = false;
  bool redirected_ = true;
  uint8_t startup_mode_ = 3;
  uint8_t startup_rows_ = 25;
  bool startup_break_ = false;
  struct SavedVectors {
    pc::FarAddress int0, int4, int24, int9, int1c, intef, intf0;
  } saved_{};
  std::optional<Critical> critical_;
  std::array<Channel, kChannelCount> channels_{};
  std::array<bool, 20> open_handles_{};
};

}  // namespace runtime

// The program's runtime: its place in the program's memory block, the DOS
// calls and console output the rest is built on, the start-up phase, the far heap, DOS file
// access and the critical-error handler, the file channels, and the error report and
// termination.
#include "runtime/runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "pc/machine.h"
#include "pc/services.h"

namespace runtime {

using pc::DosFunction;
using pc::FarAddress;
using pc::Registers;
using pc::VideoFunction;

Runtime::Runtime(pc::Machine& machine) : machine_(machine) {
  // The PSP names the block; 51h rather than 62h, as it is there from DOS 2.0.
  Registers regs = Registers::Call(DosFunction::kGetPsp);
  DosCall(regs);
  psp_ = regs.bx;

  machine_.RegisterRoutine({runtime_code_segment(), kCriticalHandler},
                           [this](Registers& r) { CriticalErrorHandler(r); });
  machine_.RegisterRoutine({runtime_code_segment(), kDivideHandler}, [this](Registers&) {
    throw FatalError(kDivisionByZero, {runtime_code_segment(), kDivideHandler});
  });
  machine_.RegisterRoutine({runtime_code_segment(), kOverflowHandler}, [this](Registers&) {
    throw FatalError(kOverflow, {runtime_code_segment(), kOverflowHandler});
  });
}

Runtime::~Runtime() {
  machine_.UnregisterRoutine({runtime_code_segment(), kCriticalHandler});
  machine_.UnregisterRoutine({runtime_code_segment(), kDivideHandler});
  machine_.UnregisterRoutine({runtime_code_segment(), kOverflowHandler});
}

uint16_t Runtime::module_code_segment() const {
  return static_cast<uint16_t>(psp_ + kModuleCodeParagraph);
}
uint16_t Runtime::runtime_code_segment() const {
  return static_cast<uint16_t>(psp_ + kRuntimeCodeParagraph);
}
uint16_t Runtime::data_segment() const { return static_cast<uint16_t>(psp_ + kDataParagraph); }

void Runtime::DosCall(Registers& regs) { machine_.Interrupt(pc::vectors::kDos, regs); }
void Runtime::VideoCall(Registers& regs) { machine_.Interrupt(pc::vectors::kVideo, regs); }

void Runtime::WriteText(std::string_view text) {
  for (char c : text) {
    Registers regs = Registers::Call(DosFunction::kDirectConsoleIo);
    regs.set_dl(static_cast<uint8_t>(c));
    DosCall(regs);
  }
}

FarAddress Runtime::GetVector(uint8_t n) {
  Registers regs = Registers::Call(DosFunction::kGetVector, n);
  DosCall(regs);
  return FarAddress{regs.es, regs.bx};
}

void Runtime::SetVector(uint8_t n, FarAddress to) {
  Registers regs = Registers::Call(DosFunction::kSetVector, n);
  regs.ds = to.segment;
  regs.dx = to.offset;
  DosCall(regs);
}

// The start-up phase: the DOS version, the memory block grown to all free memory, the vectors
// taken over, the video mode and text rows of start-up, redirection and Ctrl+Break checking.

std::optional<int> Runtime::Start() {
  Registers regs = Registers::Call(DosFunction::kVersion);
  DosCall(regs);
  dos_major_ = regs.al();
  dos_minor_ = regs.ah();
  if (dos_major_ < 2) return EndAtStartup("");  // DOS 1 cannot even print the message
  if (dos_major_ == 2 && dos_minor_ < 10) return EndAtStartup("Requires DOS 2.10 or later");

  // The arrays go after the block DOS loaded the program into; grow the block to all free
  // memory: ask for everything, then take what DOS offers.
  const uint16_t loaded_end = machine_.memory().Read16(psp_, pc::psp::kMemoryTop);
  regs = Registers::Call(DosFunction::kResizeBlock);
  regs.es = psp_;
  regs.bx = 0xFFFF;
  DosCall(regs);
  uint16_t block = 0xFFFF;
  if (regs.carry && regs.ax == pc::kErrorNotEnoughMemory) {
    const uint16_t offered = regs.bx;
    block = offered;
    regs = Registers::Call(DosFunction::kResizeBlock);
    regs.es = psp_;
    regs.bx = offered;
    DosCall(regs);
  }
  if (regs.carry) {
    return EndAtStartup(regs.ax == pc::kErrorArenaTrashed ? "DOS memory-arena error"
                                                          : "Far heap corrupt");
  }
  heap_next_ = loaded_end;
  heap_end_ =
      static_cast<uint16_t>(std::min<uint32_t>(uint32_t{psp_} + block, pc::kConventionalTop));

  TakeOverVectors();

  regs = Registers::Call(pc::VideoFunction::kGetMode);
  VideoCall(regs);
  startup_mode_ = regs.al() & ~pc::kModeKeepScreen;
  startup_rows_ = static_cast<uint8_t>(
      machine_.memory().Read8(pc::bios_data::kSegment, pc::bios_data::kRowsMinusOne) + 1);

  // Redirected: a handle that is not a character device, or a device other than the console.
  redirected_ = false;
  for (uint16_t handle : {0, 1}) {
    regs = Registers::Call(DosFunction::kIoctl, pc::Ioctl::kDeviceInformation);
    regs.bx = handle;
    DosCall(regs);
    const uint16_t console_bit =
        handle == 0 ? pc::device_info::kConsoleInput : pc::device_info::kConsoleOutput;
    if (regs.carry || !(regs.dx & pc::device_info::kCharacterDevice) || !(regs.dx & console_bit))
      redirected_ = true;
  }

  regs = Registers::Call(DosFunction::kBreakCheck, pc::BreakCheck::kGet);
  DosCall(regs);
  startup_break_ = regs.dl() & 1;
  regs = Registers::Call(DosFunction::kBreakCheck, pc::BreakCheck::kSet);
  regs.set_dl(0);
  DosCall(regs);

  started_ = true;
  return std::nullopt;
}

int Runtime::EndAtStartup(std::string_view message) {
  if (!message.empty()) {
    WriteText("\r\n");
    WriteText(message);
    WriteText("\r\n");
  }
  // Like a failure later on, a check that ends the program is not a success. DOS 1 has no
  // function 4Ch and no exit codes; the PC this runs on answers 4Ch whatever version it reports,
  // which is how the code reaches whoever ran the program.
  constexpr int kExitCode = 1;
  Registers regs = Registers::Call(DosFunction::kTerminate, kExitCode);
  DosCall(regs);
  return kExitCode;
}

void Runtime::TakeOverVectors() {
  saved_.int0 = GetVector(pc::vectors::kDivideError);
  saved_.int4 = GetVector(pc::vectors::kOverflow);
  saved_.int24 = GetVector(pc::vectors::kCriticalError);
  SetVector(pc::vectors::kDivideError, {runtime_code_segment(), kDivideHandler});
  SetVector(pc::vectors::kOverflow, {runtime_code_segment(), kOverflowHandler});
  SetVector(pc::vectors::kCriticalError, {runtime_code_segment(), kCriticalHandler});
  saved_.intef = GetVector(pc::vectors::kUserKeyboardCopy);
  saved_.intf0 = GetVector(pc::vectors::kUserTimerCopy);
  saved_.int9 = GetVector(pc::vectors::kKeyboard);
  SetVector(pc::vectors::kUserKeyboardCopy, saved_.int9);
  SetVector(pc::vectors::kUserTimerCopy, GetVector(pc::vectors::kTimer));
  saved_.int1c = GetVector(pc::vectors::kUserTimer);
}

// The far heap: the program's arrays, each in a paragraph-aligned block of its own, taken in
// order from the free memory after the loaded program.

uint16_t Runtime::AllocateArray(uint32_t bytes, CodeSite site) {
  const uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs > uint32_t{heap_end_} - heap_next_) Fail(kOutOfMemory, site);
  const uint16_t segment = heap_next_;
  heap_next_ = static_cast<uint16_t>(heap_next_ + paragraphs);
  machine_.memory().Fill(segment, 0, paragraphs * 16, 0);
  return segment;
}

// DOS file access: open, read and close with every refusal turned into an error of the
// operation, and the critical-error handler that turns a disk failure into one too.

uint16_t Runtime::OpenForReading(std::string_view name, uint8_t access, CodeSite site) {
  pc::Memory& mem = machine_.memory();
  const uint16_t ds = data_segment();
  Registers regs = Registers::Call(DosFunction::kCurrentDrive);
  DosCall(regs);
  const char drive = static_cast<char>('A' + regs.al());
  regs = Registers::Call(DosFunction::kCurrentDirectory);
  regs.ds = ds;
  regs.si = kDirectoryBuffer.offset;
  regs.set_dl(0);  // the current drive
  DosCall(regs);
  std::string directory;
  for (uint16_t i = 0; i < kDirectoryBuffer.bytes; ++i) {
    const uint8_t c = mem.Read8(ds, static_cast<uint16_t>(kDirectoryBuffer.offset + i));
    if (c == 0) break;
    directory.push_back(static_cast<char>(c));
  }
  std::string path = std::string(1, drive) + ":\\" + directory;
  if (!directory.empty()) path += "\\";
  path += name;
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  path.resize(std::min<size_t>(path.size(), kPathBuffer.bytes - 1));
  for (size_t i = 0; i <= path.size(); ++i) {
    mem.Write8(ds, static_cast<uint16_t>(kPathBuffer.offset + i),
               i < path.size() ? static_cast<uint8_t>(path[i]) : 0);
  }

  critical_.reset();
  regs = Registers::Call(DosFunction::kOpen, access);
  regs.ds = ds;
  regs.dx = kPathBuffer.offset;
  DosCall(regs);
  if (regs.carry) FailFileOperation(regs.ax, true, site);
  if (regs.ax < open_handles_.size()) open_handles_[regs.ax] = true;
  return regs.ax;
}

uint16_t Runtime::Read(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count,
                       CodeSite site) {
  critical_.reset();
  Registers regs = Registers::Call(DosFunction::kRead);
  regs.bx = handle;
  regs.cx = count;
  regs.ds = segment;
  regs.dx = offset;
  DosCall(regs);
  if (regs.carry) FailFileOperation(regs.ax, false, site);
  return regs.ax;
}

void Runtime::Close(uint16_t handle, CodeSite site) {
  critical_.reset();
  Registers regs = Registers::Call(DosFunction::kClose);
  regs.bx = handle;
  DosCall(regs);
  if (handle < open_handles_.size()) open_handles_[handle] = false;
  if (regs.carry) FailFileOperation(regs.ax, false, site);
}

void Runtime::CloseAll() {
  for (Channel& c : channels_) c.open = false;
  for (uint16_t h = 0; h < open_handles_.size(); ++h) {
    if (!open_handles_[h]) continue;
    open_handles_[h] = false;
    Registers regs = Registers::Call(DosFunction::kClose);
    regs.bx = h;
    DosCall(regs);
  }
}

void Runtime::FailFileOperation(uint16_t dos_error, bool opening, CodeSite site) {
  Fail(critical_ ? CriticalError(*critical_) : RefusalError(dos_error, opening), site);
}

int Runtime::RefusalError(uint16_t dos_error, bool opening) {
  if (opening && dos_error == pc::kErrorPathNotFound) return kPathNotFound;
  if (opening && dos_error != pc::kErrorAccessDenied) return kFileNotFound;
  if (dos_major_ >= 3 && SharingViolation()) return kPermissionDenied;
  return kPathFileAccessError;
}

bool Runtime::SharingViolation() {
  Registers regs = Registers::Call(DosFunction::kExtendedError);
  DosCall(regs);
  return regs.ax == pc::kErrorSharingViolation || regs.ax == pc::kErrorLockViolation;
}

void Runtime::CriticalErrorHandler(Registers& regs) {
  // Never retried and never left to DOS's question: the operation fails, and the error it
  // stood for is kept for the failing call to report.
  critical_ = Critical{static_cast<uint8_t>(regs.di),
                       (regs.ah() & pc::kCriticalOnCharacterDevice) != 0, false};
  if (dos_major_ >= 3) critical_->sharing = SharingViolation();
  regs.set_al(static_cast<uint8_t>(pc::CriticalAnswer::kFail));
}

int Runtime::CriticalError(const Critical& c) {
  if (c.sharing) return kPermissionDenied;
  switch (c.code) {
    case pc::kCriticalWriteProtect: {
      Registers regs = Registers::Call(DosFunction::kDiskReset);
      DosCall(regs);
      return kPermissionDenied;
    }
    case pc::kCriticalUnknownUnit:
      return kDeviceUnavailable;
    case pc::kCriticalOutOfPaper:
      return kOutOfPaper;
    case pc::kCriticalWriteFault:
      return kDeviceFault;
    case pc::kCriticalNotReady:
      return c.character_device ? kDeviceTimeout : kDiskNotReady;
    case pc::kCriticalUnknownMedia:
      return c.character_device ? kDeviceIoError : kDiskMediaError;
    default:
      return kDeviceIoError;
  }
}

// Numbered file channels: sequential input through a buffer of its own for each, as the map
// reader uses them.

Runtime::Channel& Runtime::ChannelAt(int number, CodeSite site) {
  if (number < 1 || number > kChannelCount) Fail(kBadFileNameOrNumber, site);
  return channels_[static_cast<size_t>(number - 1)];
}

void Runtime::OpenChannel(int number, std::string_view name, CodeSite site) {
  CloseChannel(number, site);
  const uint16_t handle = OpenForReading(name, pc::kOpenReadOnly, site);
  ChannelAt(number, site) = Channel{.open = true, .handle = handle};
}

void Runtime::CloseChannel(int number, CodeSite site) {
  Channel& c = ChannelAt(number, site);
  if (!c.open) return;
  c.open = false;
  Close(c.handle, site);
}

std::optional<uint8_t> Runtime::ReadChannelByte(int number, CodeSite site) {
  Channel& c = ChannelAt(number, site);
  if (c.at_end) return std::nullopt;
  const uint16_t buffer = ChannelBuffer(number);
  if (c.position == c.count) {
    c.buffer_start += c.count;
    c.count = Read(c.handle, data_segment(), buffer, kChannelBytes, site);
    c.position = 0;
    if (c.count == 0) {
      c.at_end = true;
      return std::nullopt;
    }
  }
  const uint8_t b =
      machine_.memory().Read8(data_segment(), static_cast<uint16_t>(buffer + c.position));
  // Ctrl+Z ends a text file; the position stays on it, so every later read ends there too.
  if (b == 0x1A) {
    c.at_end = true;
    return std::nullopt;
  }
  ++c.position;
  return b;
}

void Runtime::PushBackChannelByte(int number) {
  Channel& c = ChannelAt(number, {0});  // only after a read of the same channel succeeded
  if (c.position > 0) --c.position;
}

uint32_t Runtime::ChannelOffset(int number) const {
  if (number < 1 || number > kChannelCount) return 0;
  const Channel& c = channels_[static_cast<size_t>(number - 1)];
  return c.buffer_start + c.position;
}

// The error report and the termination sequence that follows it, or Esc.

namespace {

constexpr char kModuleName[] = "TILEDEMO";
// The pause before the key of the error prompt: 200 x 1000 passes of an empty loop, at about a
// microsecond a pass.
constexpr uint64_t kPromptPausePasses = 200 * 1000;
constexpr uint64_t kLoopPassNs = 1000;

}  // namespace

int Runtime::ReportAndTerminate(const FatalError& error) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", error.where().segment, error.where().offset);
  WriteText("\r\n");
  WriteText(ErrorMessage(error.error()));
  WriteText(" in module ");
  WriteText(kModuleName);
  WriteText(" at address ");
  WriteText(address);
  WriteText("\r\n");
  return RunTermination(true);
}

int Runtime::Terminate() { return RunTermination(false); }

int Runtime::RunTermination(bool after_error) {
  CloseAll();
  if (!started_) return after_error ? 1 : 0;       // nothing was taken over
  SetVector(pc::vectors::kKeyboard, saved_.int9);  // the BIOS has the keyboard again

  if (after_error && !redirected_) {
    WriteText("\r\nHit any key to return to system");
    machine_.Busy(kPromptPausePasses * kLoopPassNs);
    Registers regs = Registers::Call(DosFunction::kFlushAndInput, pc::kInputNoEcho);
    DosCall(regs);
    WriteText("\r\n");
  }

  if (mode_switched_) RestoreVideoMode();
  RestoreVectors();

  // A failure ends with exit code 1 so that whoever ran the program can tell it from Esc.
  const int exit_code = after_error ? 1 : 0;
  Registers regs = Registers::Call(DosFunction::kTerminate, exit_code);
  DosCall(regs);
  return exit_code;
}

void Runtime::RestoreVideoMode() {
  // 43 rows are the 8x8 font on 350 scan lines, 50 rows on 400: the scan lines are chosen
  // before the mode is set, the font after.
  const bool tall = startup_rows_ == 43 || startup_rows_ == 50;
  Registers regs;
  if (tall) {
    regs = Registers::Call(VideoFunction::kAlternateSelect,
                           startup_rows_ == 43 ? pc::ScanLines::k350 : pc::ScanLines::k400);
    regs.set_bl(static_cast<uint8_t>(pc::AlternateSelect::kScanLines));
    VideoCall(regs);
  }
  regs = Registers::Call(VideoFunction::kSetMode, startup_mode_);
  VideoCall(regs);
  if (tall) {
    regs =
        Registers::Call(VideoFunction::kCharacterGenerator, pc::CharacterGenerator::kLoad8x8Rows);
    regs.bx = 0;  // character block 0
    VideoCall(regs);
  }
}

void Runtime::RestoreVectors() {
  // The timer stays masked while INT 1Ch and the copies of INT 9 and INT 8 go back.
  const uint8_t mask = machine_.In(pc::ports::kPicMask);
  machine_.Out(pc::ports::kPicMask, mask | pc::ports::kTimerMaskBit);
  SetVector(pc::vectors::kUserTimer, saved_.int1c);
  SetVector(pc::vectors::kUserKeyboardCopy, saved_.intef);
  SetVector(pc::vectors::kUserTimerCopy, saved_.intf0);
  machine_.Out(pc::ports::kPicMask, mask);
  Registers regs = Registers::Call(DosFunction::kBreakCheck, pc::BreakCheck::kSet);
  regs.set_dl(startup_break_);
  DosCall(regs);
  SetVector(pc::vectors::kDivideError, saved_.int0);
  SetVector(pc::vectors::kOverflow, saved_.int4);
  SetVector(pc::vectors::kCriticalError, saved_.int24);
}

}  // namespace runtime

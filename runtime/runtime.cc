// Start-up, arrays, files, the error report and the termination of the program's runtime.
#include "runtime/runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "pc/dos.h"
#include "pc/layout.h"
#include "pc/machine.h"

namespace runtime {
namespace {

using pc::FarAddress;
using pc::Registers;

constexpr char kModuleName[] = "TILEDEMO";
constexpr uint16_t kDivideHandler = 0x0010;  // offsets in the runtime's code segment
constexpr uint16_t kOverflowHandler = 0x0024;
constexpr uint16_t kCriticalHandler = 0x0038;
constexpr uint16_t kChannelSize = 512;
// The pause before the key of the error prompt: 200 x 1000 passes of an empty loop, at about a
// microsecond a pass.
constexpr uint64_t kPromptPausePasses = 200 * 1000;
constexpr uint64_t kLoopPassNs = 1000;

}  // namespace

Runtime::Runtime(pc::Machine& machine) : machine_(machine) {
  machine_.RegisterRoutine({runtime_code_segment(), kCriticalHandler},
                           [this](Registers& regs) { CriticalErrorHandler(regs); });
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
  return pc::layout::kPspSegment + kModuleCodeParagraph;
}
uint16_t Runtime::runtime_code_segment() const {
  return pc::layout::kPspSegment + kRuntimeCodeParagraph;
}
uint16_t Runtime::data_segment() const { return pc::layout::kPspSegment + kDataParagraph; }

uint16_t Runtime::DosCall(Registers& regs) {
  machine_.Interrupt(0x21, regs);
  return regs.ax;
}

void Runtime::WriteText(std::string_view text) {
  for (char c : text) {
    Registers regs = Registers::WithAx(0x0600);
    regs.set_dl(static_cast<uint8_t>(c));
    DosCall(regs);
  }
}

std::optional<int> Runtime::Start() {
  Registers regs = Registers::WithAx(0x3000);
  DosCall(regs);
  dos_major_ = regs.al();
  dos_minor_ = regs.ah();
  if (dos_major_ < 2) return EndAtStartup("");  // DOS 1 cannot even print the message
  if (dos_major_ == 2 && dos_minor_ < 10) return EndAtStartup("Requires DOS 2.10 or later");

  // Grow the memory block to all free memory: ask for everything, then take what DOS offers.
  const uint16_t psp = pc::layout::kPspSegment;
  regs = Registers::WithAx(0x4A00);
  regs.es = psp;
  regs.bx = 0xFFFF;
  DosCall(regs);
  uint16_t block = 0xFFFF;
  if (regs.carry && regs.ax == pc::kErrorNotEnoughMemory) {
    const uint16_t offered = regs.bx;
    block = offered;
    regs = Registers::WithAx(0x4A00);
    regs.es = psp;
    regs.bx = offered;
    DosCall(regs);
  }
  if (regs.carry) {
    return EndAtStartup(regs.ax == pc::kErrorArenaTrashed ? "DOS memory-arena error"
                                                          : "Far heap corrupt");
  }
  heap_next_ = static_cast<uint16_t>(psp + pc::layout::kProgramParagraphs);
  heap_end_ = static_cast<uint16_t>(
      std::min<uint32_t>(uint32_t{psp} + block, pc::kConventionalTop));

  TakeOverVectors();

  regs = Registers::WithAx(0x0F00);
  machine_.Interrupt(0x10, regs);
  startup_mode_ = regs.al() & 0x7F;
  startup_rows_ = static_cast<uint8_t>(
      machine_.memory().Read8(pc::layout::kBdaSegment, pc::layout::kBdaRowsMinusOne) + 1);

  // Redirected: a handle that is not a character device, or a device other than the console.
  redirected_ = false;
  for (uint16_t handle : {0, 1}) {
    regs = Registers::WithAx(0x4400);
    regs.bx = handle;
    DosCall(regs);
    const uint8_t console_bit = handle == 0 ? 0x01 : 0x02;
    if (regs.carry || !(regs.dx & 0x80) || !(regs.dx & console_bit)) redirected_ = true;
  }

  regs = Registers::WithAx(0x3300);
  DosCall(regs);
  startup_break_ = regs.dl() & 1;
  regs = Registers::WithAx(0x3301);
  regs.set_dl(0);
  DosCall(regs);

  started_ = true;
  return std::nullopt;
}

FarAddress Runtime::GetVector(uint8_t n) {
  Registers regs = Registers::WithAx(static_cast<uint16_t>(0x3500 | n));
  DosCall(regs);
  return FarAddress{regs.es, regs.bx};
}

void Runtime::SetVector(uint8_t n, FarAddress to) {
  Registers regs = Registers::WithAx(static_cast<uint16_t>(0x2500 | n));
  regs.ds = to.segment;
  regs.dx = to.offset;
  DosCall(regs);
}

int Runtime::EndAtStartup(std::string_view message) {
  if (!message.empty()) {
    WriteText("\r\n");
    WriteText(message);
    WriteText("\r\n");
  }
  // Like a failure later on, a check that ends the program is not a success.
  constexpr int kExitCode = 1;
  Registers regs = Registers::WithAx(0x4C00 | kExitCode);
  if (dos_major_ >= 2) DosCall(regs);  // DOS 1 ends a program another way
  else machine_.Terminate(kExitCode);
  return kExitCode;
}

void Runtime::TakeOverVectors() {
  saved_.int0 = GetVector(0x00);
  saved_.int4 = GetVector(0x04);
  saved_.int24 = GetVector(0x24);
  SetVector(0x00, {runtime_code_segment(), kDivideHandler});
  SetVector(0x04, {runtime_code_segment(), kOverflowHandler});
  SetVector(0x24, {runtime_code_segment(), kCriticalHandler});
  saved_.intef = GetVector(0xEF);
  saved_.intf0 = GetVector(0xF0);
  saved_.int9 = GetVector(0x09);
  SetVector(0xEF, saved_.int9);
  SetVector(0xF0, GetVector(0x08));
  saved_.int1c = GetVector(0x1C);
}

void Runtime::RestoreVectors() {
  // The timer stays masked while INT 1Ch and the copies of INT 9 and INT 8 go back.
  const uint8_t mask = machine_.In(0x21);
  machine_.Out(0x21, mask | 0x01);
  SetVector(0x1C, saved_.int1c);
  SetVector(0xEF, saved_.intef);
  SetVector(0xF0, saved_.intf0);
  machine_.Out(0x21, mask);
  Registers regs = Registers::WithAx(0x3301);
  regs.set_dl(startup_break_);
  DosCall(regs);
  SetVector(0x00, saved_.int0);
  SetVector(0x04, saved_.int4);
  SetVector(0x24, saved_.int24);
}

uint16_t Runtime::AllocateArray(uint32_t bytes, CodeSite site) {
  const uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs > uint32_t{heap_end_} - heap_next_) Fail(kOutOfMemory, site);
  const uint16_t segment = heap_next_;
  heap_next_ = static_cast<uint16_t>(heap_next_ + paragraphs);
  machine_.memory().Fill(segment, 0, paragraphs * 16, 0);
  return segment;
}

uint16_t Runtime::OpenForReading(std::string_view name, uint8_t access, CodeSite site) {
  pc::Memory& mem = machine_.memory();
  Registers regs = Registers::WithAx(0x1900);
  DosCall(regs);
  const char drive = static_cast<char>('A' + regs.al());
  regs = Registers::WithAx(0x4700);
  regs.ds = data_segment();
  regs.si = kDirectoryBuffer;
  regs.set_dl(0);
  DosCall(regs);
  std::string directory;
  for (uint16_t i = 0; i < 64; ++i) {
    const uint8_t c = mem.Read8(data_segment(), static_cast<uint16_t>(kDirectoryBuffer + i));
    if (c == 0) break;
    directory.push_back(static_cast<char>(c));
  }
  std::string path = std::string(1, drive) + ":\\" + directory;
  if (!directory.empty()) path += "\\";
  path += name;
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  path.resize(std::min<size_t>(path.size(), 127));
  for (size_t i = 0; i <= path.size(); ++i) {
    mem.Write8(data_segment(), static_cast<uint16_t>(kPathBuffer + i),
               i < path.size() ? static_cast<uint8_t>(path[i]) : 0);
  }

  critical_.reset();
  regs = Registers::WithAx(static_cast<uint16_t>(0x3D00 | access));
  regs.ds = data_segment();
  regs.dx = kPathBuffer;
  DosCall(regs);
  if (regs.carry) {
    FailFileOperation(regs.ax, true, site);
  }
  if (regs.ax < open_handles_.size()) open_handles_[regs.ax] = true;
  return regs.ax;
}

uint16_t Runtime::Read(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count,
                       CodeSite site) {
  critical_.reset();
  Registers regs = Registers::WithAx(0x3F00);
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
  Registers regs = Registers::WithAx(0x3E00);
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
    Registers regs = Registers::WithAx(0x3E00);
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
  if (dos_major_ >= 3) {
    Registers regs = Registers::WithAx(0x5900);
    DosCall(regs);
    if (regs.ax == pc::kErrorSharingViolation || regs.ax == pc::kErrorLockViolation)
      return kPermissionDenied;
  }
  return kPathFileAccessError;
}

void Runtime::CriticalErrorHandler(Registers& regs) {
  // Never retried and never left to DOS's question: the operation fails, and the error it
  // stood for is kept for the failing call to report.
  critical_ = Critical{static_cast<uint8_t>(regs.di), (regs.ah() & 0x80) != 0, false};
  if (dos_major_ >= 3) {
    Registers ext = Registers::WithAx(0x5900);
    DosCall(ext);
    critical_->sharing = ext.ax == pc::kErrorSharingViolation || ext.ax == pc::kErrorLockViolation;
  }
  regs.set_al(3);
}

int Runtime::CriticalError(const Critical& c) {
  if (c.sharing) return kPermissionDenied;
  switch (c.code) {
    case pc::kCriticalWriteProtect: {
      Registers regs = Registers::WithAx(0x0D00);
      DosCall(regs);
      return kPermissionDenied;
    }
    case pc::kCriticalUnknownUnit: return kDeviceUnavailable;
    case pc::kCriticalOutOfPaper: return kOutOfPaper;
    case pc::kCriticalWriteFault: return kDeviceFault;
    case pc::kCriticalNotReady: return c.character_device ? kDeviceTimeout : kDiskNotReady;
    case pc::kCriticalUnknownMedia:
      if (!c.character_device) return kDiskMediaError;
      return kDeviceIoError;
    default: return kDeviceIoError;
  }
}

uint16_t Runtime::ChannelBuffer(int number) const {
  return static_cast<uint16_t>(kChannelBuffers + (number - 1) * kChannelSize);
}

Runtime::Channel& Runtime::ChannelAt(int number, CodeSite site) {
  if (number < 1 || number > kChannelCount) Fail(kBadFileNameOrNumber, site);
  return channels_[static_cast<size_t>(number - 1)];
}

void Runtime::OpenChannel(int number, std::string_view name, CodeSite site) {
  CloseChannel(number, site);
  const uint16_t handle = OpenForReading(name, 0x00, site);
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
  if (c.position == c.count) {
    c.count = Read(c.handle, data_segment(), ChannelBuffer(number), kChannelSize, site);
    c.position = 0;
    if (c.count == 0) {
      c.at_end = true;
      return std::nullopt;
    }
  }
  const uint8_t b = machine_.memory().Read8(data_segment(),
                                             static_cast<uint16_t>(ChannelBuffer(number) + c.position));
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
  if (!started_) return after_error ? 1 : 0;  // nothing was taken over
  SetVector(0x09, saved_.int9);  // the BIOS has the keyboard again
  Registers regs;

  if (after_error && !redirected_) {
    WriteText("\r\nHit any key to return to system");
    machine_.clock().Busy(kPromptPausePasses * kLoopPassNs);
    regs = Registers::WithAx(0x0C07);
    DosCall(regs);
    WriteText("\r\n");
  }

  if (mode_switched_) {
    // 43 rows are the 8x8 font on 350 scan lines, 50 rows on 400: the scan lines are chosen
    // before the mode is set, the font after.
    const bool tall = startup_rows_ == 43 || startup_rows_ == 50;
    if (tall) {
      regs = Registers::WithAx(startup_rows_ == 43 ? 0x1201 : 0x1202);
      regs.bx = 0x0030;
      machine_.Interrupt(0x10, regs);
    }
    regs = Registers::WithAx(startup_mode_);
    machine_.Interrupt(0x10, regs);
    if (tall) {
      regs = Registers::WithAx(0x1112);
      regs.bx = 0;
      machine_.Interrupt(0x10, regs);
    }
  }

  RestoreVectors();

  // A failure ends with exit code 1 so that whoever ran the program can tell it from Esc.
  const int exit_code = after_error ? 1 : 0;
  regs = Registers::WithAx(static_cast<uint16_t>(0x4C00 | exit_code));
  DosCall(regs);
  return exit_code;
}

}  // namespace runtime

// INT 21h services.
#include "pc/emulator/dos/dos.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "pc/emulator/dos/path.h"
#include "pc/emulator/hardware/layout.h"

namespace pc {
namespace {

using namespace layout;

constexpr uint8_t kCurrentDriveNumber = kDriveLetter - 'A';
constexpr int kFirstFileHandle = 5;  // 0-4 are the standard devices

// Each DOS error with the extended-error fields that go with it (class, suggested action,
// locus), as DOS reports them through function 59h.
struct ErrorInfo {
  uint16_t code;
  uint16_t extended;
  ErrorClass error_class;
  ErrorAction action;
  ErrorLocus locus;
};

ErrorInfo InfoFor(FileStatus s) {
  using enum ErrorClass;
  using enum ErrorAction;
  using enum ErrorLocus;
  switch (s) {
    case FileStatus::kFileNotFound:
      return {kErrorFileNotFound, kErrorFileNotFound, kNotFound, kUser, kBlockDevice};
    case FileStatus::kPathNotFound:
      return {kErrorPathNotFound, kErrorPathNotFound, kNotFound, kUser, kBlockDevice};
    case FileStatus::kTooManyOpenFiles:
      return {kErrorTooManyOpenFiles, kErrorTooManyOpenFiles, kOutOfResource, kAbort, kUnknown};
    case FileStatus::kInvalidHandle:
      return {kErrorInvalidHandle, kErrorInvalidHandle, kApplication, kAbort, kUnknown};
    case FileStatus::kSharingViolation:
      return {kErrorAccessDenied, kErrorSharingViolation, kLocked, kRetry, kBlockDevice};
    case FileStatus::kLockViolation:
      return {kErrorAccessDenied, kErrorLockViolation, kLocked, kRetry, kBlockDevice};
    case FileStatus::kAccessDenied:
    default:
      return {kErrorAccessDenied, kErrorAccessDenied, kAuthorization, kUser, kUnknown};
  }
}

}  // namespace

Dos::Dos(Board& board, ServiceContext& context, KeyboardBios& keyboard, Settings settings)
    : board_(board), context_(context), keyboard_(keyboard), settings_(std::move(settings)) {
  fs_ = settings_.file_system ? settings_.file_system : MakeHostFileSystem();
  const int64_t free = settings_.free_memory;
  const uint32_t top_free = uint32_t{kConventionalTop - kHeapSegment};
  const uint32_t free_paragraphs =
      free < 0 ? top_free : static_cast<uint32_t>(std::min<int64_t>(free / 16, top_free));
  max_paragraphs_ = static_cast<uint16_t>(kProgramParagraphs + free_paragraphs);
  block_paragraphs_ = kProgramParagraphs;
}

Dos::~Dos() {
  for (auto& h : handles_) {
    if (h) fs_->Close(h->fs_handle);
  }
}

uint16_t Dos::psp_segment() const { return kPspSegment; }

int Dos::open_handle_count() const {
  int n = 0;
  for (const auto& h : handles_) n += h.has_value();
  return n;
}

// The parts of the PSP a program reads: INT 20h at its start, and the segment just past the
// memory DOS gave the program when it loaded it.
void Dos::WritePsp() {
  Memory& mem = board_.memory();
  mem.Fill(kPspSegment, 0, 0x100, 0);
  mem.Write8(kPspSegment, 0, 0xCD);  // INT
  mem.Write8(kPspSegment, 1, vectors::kProgramTerminate);
  mem.Write16(kPspSegment, psp::kMemoryTop, static_cast<uint16_t>(kPspSegment + block_paragraphs_));
}

void Dos::Install() {
  board_.RegisterRoutine(kDosFunctions, [this](Registers& regs) { Service(regs); });
  // Until a program installs its own, a critical error fails the operation.
  board_.RegisterRoutine(kDosCriticalError, [](Registers& regs) {
    regs.set_al(static_cast<uint8_t>(CriticalAnswer::kFail));
  });
  board_.RegisterRoutine(kDosCtrlBreak, [](Registers&) {});
  board_.RegisterRoutine(kDosDivideError, [this](Registers&) { context_.Terminate(0); });
  board_.SetVector(vectors::kDos, kDosFunctions);
  board_.SetVector(vectors::kCriticalError, kDosCriticalError);
  board_.SetVector(vectors::kCtrlBreak, kDosCtrlBreak);
  board_.SetVector(vectors::kDivideError, kDosDivideError);
  WritePsp();
}

void Dos::Service(Registers& regs) {
  regs.carry = false;
  // clang-format off
  switch (static_cast<DosFunction>(regs.ah())) {
    using enum DosFunction;
    case kDirectConsoleIo: ConsoleIo(regs); break;
    case kFlushAndInput: FlushAndRead(regs); break;
    case kDiskReset: break;  // nothing is buffered
    case kCurrentDrive: regs.set_al(kCurrentDriveNumber); break;
    case kSetVector: board_.SetVector(regs.al(), {regs.ds, regs.dx}); break;
    case kVersion: Version(regs); break;
    case kBreakCheck: BreakChecking(regs); break;
    case kGetVector: GetVector(regs); break;
    case kOpen: Open(regs); break;
    case kClose: Close(regs); break;
    case kRead: Read(regs); break;
    case kIoctl: DeviceInformation(regs); break;
    case kCurrentDirectory: CurrentDirectory(regs); break;
    case kResizeBlock: ResizeBlock(regs); break;
    case kTerminate: Terminate(regs); break;
    case kGetPsp: regs.bx = kPspSegment; break;
    case kExtendedError: ExtendedError(regs); break;
    default:
      regs.ax = kErrorInvalidFunction;
      regs.carry = true;
      break;
  }
  // clang-format on
}

void Dos::BreakChecking(Registers& regs) {
  switch (static_cast<BreakCheck>(regs.al())) {
    case BreakCheck::kGet:
      regs.set_dl(break_checking_);
      break;
    case BreakCheck::kSet:
      break_checking_ = regs.dl() & 1;
      break;
    case BreakCheck::kExchange: {
      const bool old = break_checking_;
      break_checking_ = regs.dl() & 1;
      regs.set_dl(old);
      break;
    }
    default:
      regs.set_al(0xFF);
      break;
  }
}

void Dos::GetVector(Registers& regs) {
  const FarAddress v = board_.GetVector(regs.al());
  regs.es = v.segment;
  regs.bx = v.offset;
}

void Dos::Terminate(Registers& regs) { context_.Terminate(regs.al()); }

void Dos::Version(Registers& regs) {
  const Settings& c = settings_;
  if (c.dos_major < 2) {
    regs.set_al(0);  // DOS 1.x does not know the function and leaves AL 0
    return;
  }
  regs.set_al(c.dos_major);
  regs.set_ah(c.dos_minor);
  regs.bx = 0;
  regs.cx = 0;
}

void Dos::ResizeBlock(Registers& regs) {
  if (arena_ == ArenaState::kTrashed) {
    SetError(regs, kErrorArenaTrashed, kErrorArenaTrashed, ErrorClass::kApplication,
             ErrorAction::kImmediateExit, ErrorLocus::kMemory);
    return;
  }
  if (arena_ == ArenaState::kInvalidBlock || regs.es != kPspSegment) {
    SetError(regs, kErrorInvalidBlock, kErrorInvalidBlock, ErrorClass::kApplication,
             ErrorAction::kAbort, ErrorLocus::kMemory);
    return;
  }
  if (regs.bx > max_paragraphs_) {
    SetError(regs, kErrorNotEnoughMemory, kErrorNotEnoughMemory, ErrorClass::kOutOfResource,
             ErrorAction::kAbort, ErrorLocus::kMemory);
    regs.bx = max_paragraphs_;
    return;
  }
  block_paragraphs_ = regs.bx;
}

void Dos::DeviceInformation(Registers& regs) {
  if (static_cast<Ioctl>(regs.al()) != Ioctl::kDeviceInformation) {
    SetError(regs, kErrorInvalidFunction, kErrorInvalidFunction, ErrorClass::kApplication,
             ErrorAction::kAbort, ErrorLocus::kUnknown);
    return;
  }
  const uint16_t handle = regs.bx;
  if (handle <= 2 || handle == 3 || handle == 4) {
    const bool console_handle = handle <= 2;
    if (console_handle && !settings_.console) {
      regs.dx = 0x0042;  // a file on drive C:, not yet written
    } else if (console_handle) {
      regs.dx = 0x80D3;  // character device: console input and output, binary off, not EOF
    } else {
      regs.dx = handle == 3 ? 0x80C0 : 0x80A0;  // AUX, PRN
    }
    regs.ax = regs.dx;
    return;
  }
  if (handle >= handles_.size() || !handles_[handle]) {
    SetError(regs, kErrorInvalidHandle, kErrorInvalidHandle, ErrorClass::kApplication,
             ErrorAction::kAbort, ErrorLocus::kUnknown);
    return;
  }
  regs.dx = 0x0002;
  regs.ax = regs.dx;
}

void Dos::CurrentDirectory(Registers& regs) {
  if (regs.dl() != 0 && regs.dl() != kCurrentDriveNumber + 1) {
    SetError(regs, kErrorInvalidDrive, kErrorInvalidDrive, ErrorClass::kBadFormat,
             ErrorAction::kAbort, ErrorLocus::kBlockDevice);
    return;
  }
  board_.memory().Write8(regs.ds, regs.si, 0);  // the root: the host's current directory
  regs.ax = 0x0100;                             // what DOS leaves in AX on success
}

void Dos::Open(Registers& regs) {
  // File work can take long (a huge file read a byte at a time): a stop asked for meanwhile
  // ends the program here rather than after it.
  context_.CheckStop();
  // The ASCIIZ path at DS:DX, read no further than a path can be long.
  std::string text;
  for (uint16_t off = regs.dx; text.size() <= kMostPathCharacters; ++off) {
    const char c = static_cast<char>(board_.memory().Read8(regs.ds, off));
    if (c == 0) break;
    text.push_back(c);
  }
  DosPath path = ParsePath(text);
  if (path.status != FileStatus::kOk) {
    Finish(regs, FileResult::Fail(path.status));
    return;
  }
  const std::string& name = path.name;
  const std::vector<std::string>& parts = path.directories;
  size_t slot = kFirstFileHandle;
  while (slot < handles_.size() && handles_[slot]) ++slot;
  if (slot == handles_.size()) {
    Finish(regs, FileResult::Fail(FileStatus::kTooManyOpenFiles));
    return;
  }
  const auto share = static_cast<ShareMode>((regs.al() >> 4) & 7);
  FileResult r;
  do {
    r = fs_->OpenRead(parts, name, share);
    if (r.status == FileStatus::kInterrupted) context_.CheckStop();
  } while (r.status == FileStatus::kInterrupted);
  // For messages: the host's name where the DOS name matched one, else the name as the program
  // writes its names, in lower case.
  const std::string shown = r.host_name.empty() ? LowerCase(name) : r.host_name;
  const std::string folder = fs_->HostFolder(parts);
  if (!Finish(regs, r, shown, folder)) return;
  handles_[slot] = OpenFile{r.handle, shown, folder};
  last_opened_ = FileRecord{shown, folder, r};
  regs.ax = static_cast<uint16_t>(slot);
}

void Dos::Read(Registers& regs) {
  context_.CheckStop();
  const uint16_t handle = regs.bx;
  if (handle < kFirstFileHandle || handle >= handles_.size() || !handles_[handle]) {
    Finish(regs, FileResult::Fail(FileStatus::kInvalidHandle));
    return;
  }
  // DOS gives fewer bytes than asked for only at the end of the file, and the program takes a
  // short count for the end. The host may give less at any time (a network or user-space file
  // system, a signal), so it is asked again until the count is reached or it has no more.
  const OpenFile& file = *handles_[handle];
  const uint32_t wanted = regs.cx;
  uint32_t done = 0;
  while (done < wanted) {
    // Straight into emulated memory; a buffer that runs past offset FFFFh goes on at the start
    // of its segment, so it is filled in two pieces.
    const auto at = static_cast<uint16_t>(regs.dx + done);
    const uint32_t piece = std::min<uint32_t>(wanted - done, 0x10000 - at);
    const FileResult r = fs_->Read(file.fs_handle, board_.memory().Span(regs.ds, at, piece));
    if (r.status == FileStatus::kInterrupted) {
      context_.CheckStop();
      continue;
    }
    if (!Finish(regs, r, file.name, file.folder)) return;
    if (r.count == 0) break;
    done += std::min(r.count, piece);
  }
  regs.ax = static_cast<uint16_t>(done);
  // A long file read a piece at a time keeps the program from the host's events for as long:
  // the host is polled between pieces, every kBusyPollBytes read.
  read_since_poll_ += done;
  if (read_since_poll_ >= kBusyPollBytes) {
    read_since_poll_ = 0;
    context_.BusyPoint();
  }
}

void Dos::Close(Registers& regs) {
  const uint16_t handle = regs.bx;
  if (handle < kFirstFileHandle || handle >= handles_.size() || !handles_[handle]) {
    Finish(regs, FileResult::Fail(FileStatus::kInvalidHandle));
    return;
  }
  const OpenFile file = *handles_[handle];
  handles_[handle].reset();  // the handle is free whatever the close reports
  const FileResult r = fs_->Close(file.fs_handle);
  Finish(regs, r, file.name, file.folder);
}

bool Dos::Finish(Registers& regs, const FileResult& result, const std::string& name,
                 const std::string& folder) {
  if (!result.ok() && !first_failure_) first_failure_ = FileRecord{name, folder, result};
  return Finish(regs, result);
}

bool Dos::Finish(Registers& regs, const FileResult& result) {
  if (result.ok()) return true;
  if (result.status == FileStatus::kCritical) {
    // The extended error is in place before INT 24h runs, so its handler can ask for it. AH
    // bit 7 is set for a character device; AL is the drive, DI the error code. The handler
    // answers in AL: 0 ignore, 1 retry, 2 abort, 3 fail. This DOS has nothing to retry and an
    // open or read cannot be ignored without handing back a handle or data it does not have,
    // so every answer fails the call; abort also marks the program as ended.
    const auto extended = static_cast<uint16_t>(kExtendedErrorCriticalBase + result.critical_code);
    SetError(regs, kErrorFailOnInt24, extended, ErrorClass::kMedia, ErrorAction::kAbort,
             ErrorLocus::kBlockDevice);
    Registers crit;
    // Bit 0 of AH clear: these operations read.
    crit.set_ah(result.character_device ? kCriticalOnCharacterDevice : 0x00);
    crit.set_al(kCurrentDriveNumber);
    crit.di = result.critical_code;
    crit.bp = kDosSegment;
    crit.si = 0x0048;
    board_.Interrupt(vectors::kCriticalError, crit);
    if (static_cast<CriticalAnswer>(crit.al()) == CriticalAnswer::kAbort) context_.Terminate(0);
    regs.carry = true;
    regs.ax = kErrorFailOnInt24;
    return false;
  }
  const ErrorInfo info = InfoFor(result.status);
  SetError(regs, info.code, info.extended, info.error_class, info.action, info.locus);
  return false;
}

void Dos::SetError(Registers& regs, uint16_t code, uint16_t extended, ErrorClass error_class,
                   ErrorAction action, ErrorLocus locus) {
  regs.carry = true;
  regs.ax = code;
  extended_error_ = extended;
  error_class_ = error_class;
  error_action_ = action;
  error_locus_ = locus;
}

void Dos::ExtendedError(Registers& regs) {
  regs.ax = extended_error_;
  regs.set_bh(static_cast<uint8_t>(error_class_));
  regs.set_bl(static_cast<uint8_t>(error_action_));
  regs.set_ch(static_cast<uint8_t>(error_locus_));
}

void Dos::ConsoleIo(Registers& regs) {
  if (regs.dl() == kDirectConsoleInput) {  // a key if one is waiting, else ZF set
    auto key = keyboard_.Take();
    regs.zero = !key;
    regs.set_al(key ? static_cast<uint8_t>(*key) : 0);
    return;
  }
  const uint8_t c = regs.dl();
  if (settings_.standard_output) settings_.standard_output(c);
  if (settings_.console) {
    Registers tty = Registers::Call(VideoFunction::kTeletype, c);
    tty.bx = 0x000F;  // page 0, colour 15
    board_.Interrupt(vectors::kVideo, tty);
  }
  regs.set_al(c);
}

std::optional<uint8_t> Dos::ReadKey() {
  auto key = keyboard_.WaitForKey();
  if (!key) return std::nullopt;
  return static_cast<uint8_t>(*key);
}

void Dos::FlushAndRead(Registers& regs) {
  keyboard_.Flush();
  const uint8_t function = regs.al();
  if (function == kInputNoEcho || function == kInputNoEchoBreak || function == kInputWithEcho) {
    regs.set_al(ReadKey().value_or(0));
  } else if (function == static_cast<uint8_t>(DosFunction::kDirectConsoleIo)) {
    Registers r = regs;
    ConsoleIo(r);
    regs.ax = r.ax;
    regs.zero = r.zero;
  }
}

}  // namespace pc

// INT 21h services.
#include "pc/dos.h"

#include <cctype>

#include "pc/keyboard_bios.h"
#include "pc/layout.h"
#include "pc/machine.h"

namespace pc {
namespace {

using namespace layout;

constexpr uint8_t kCurrentDrive = 2;  // C:
constexpr int kFirstFileHandle = 5;   // 0-4 are the standard devices

// DOS 4Ah and the extended-error fields that go with each error (class, suggested action,
// locus), as DOS reports them through function 59h.
struct ErrorInfo {
  uint16_t code;
  uint16_t extended;
  uint8_t error_class, action, locus;
};

ErrorInfo InfoFor(FileStatus s) {
  switch (s) {
    case FileStatus::kFileNotFound: return {kErrorFileNotFound, 0x02, 0x08, 0x03, 0x02};
    case FileStatus::kPathNotFound: return {kErrorPathNotFound, 0x03, 0x08, 0x03, 0x02};
    case FileStatus::kTooManyOpenFiles: return {kErrorTooManyOpenFiles, 0x04, 0x01, 0x04, 0x01};
    case FileStatus::kAccessDenied: return {kErrorAccessDenied, 0x05, 0x03, 0x03, 0x01};
    case FileStatus::kInvalidHandle: return {kErrorInvalidHandle, 0x06, 0x07, 0x04, 0x01};
    case FileStatus::kSharingViolation: return {kErrorAccessDenied, 0x20, 0x0A, 0x02, 0x02};
    case FileStatus::kLockViolation: return {kErrorAccessDenied, 0x21, 0x0A, 0x02, 0x02};
    default: return {kErrorAccessDenied, 0x05, 0x03, 0x03, 0x01};
  }
}

}  // namespace

Dos::Dos(Machine& machine) : machine_(machine) {
  fs_ = machine.config().file_system ? machine.config().file_system : MakeHostFileSystem();
  const int64_t free = machine.config().free_memory;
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

void Dos::Install() {
  machine_.RegisterRoutine(kDosFunctions, [this](Registers& regs) { Service(regs); });
  // Until a program installs its own, a critical error fails the operation.
  machine_.RegisterRoutine(kDosCriticalError, [](Registers& regs) { regs.set_al(3); });
  machine_.RegisterRoutine(kDosCtrlBreak, [](Registers&) {});
  machine_.RegisterRoutine(kDosDivideError, [this](Registers&) { machine_.Terminate(0); });
  machine_.SetVector(0x21, kDosFunctions);
  machine_.SetVector(0x24, kDosCriticalError);
  machine_.SetVector(0x23, kDosCtrlBreak);
  machine_.SetVector(0x00, kDosDivideError);
}

void Dos::Service(Registers& regs) {
  regs.carry = false;
  switch (regs.ah()) {
    case 0x06: ConsoleIo(regs); break;
    case 0x0C: FlushAndRead(regs); break;
    case 0x0D: break;  // disk reset: nothing is buffered
    case 0x19: regs.set_al(kCurrentDrive); break;
    case 0x25: machine_.SetVector(regs.al(), {regs.ds, regs.dx}); break;
    case 0x30: Version(regs); break;
    case 0x33:
      if (regs.al() == 0x00) {
        regs.set_dl(break_checking_);
      } else if (regs.al() == 0x01) {
        break_checking_ = regs.dl() & 1;
      } else if (regs.al() == 0x02) {
        const bool old = break_checking_;
        break_checking_ = regs.dl() & 1;
        regs.set_dl(old);
      } else {
        regs.set_al(0xFF);
      }
      break;
    case 0x35: {
      const FarAddress v = machine_.GetVector(regs.al());
      regs.es = v.segment;
      regs.bx = v.offset;
      break;
    }
    case 0x3D: Open(regs); break;
    case 0x3E: Close(regs); break;
    case 0x3F: Read(regs); break;
    case 0x44: DeviceInformation(regs); break;
    case 0x47: CurrentDirectory(regs); break;
    case 0x4A: ResizeBlock(regs); break;
    case 0x4C: machine_.Terminate(regs.al()); break;
    case 0x59: ExtendedError(regs); break;
    default:
      regs.ax = kErrorInvalidFunction;
      regs.carry = true;
      break;
  }
}

void Dos::Version(Registers& regs) {
  const Config& c = machine_.config();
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
    SetError(regs, kErrorArenaTrashed, kErrorArenaTrashed, 0x07, 0x05, 0x05);
    return;
  }
  if (arena_ == ArenaState::kInvalidBlock || regs.es != kPspSegment) {
    SetError(regs, kErrorInvalidBlock, kErrorInvalidBlock, 0x07, 0x04, 0x05);
    return;
  }
  if (regs.bx > max_paragraphs_) {
    SetError(regs, kErrorNotEnoughMemory, kErrorNotEnoughMemory, 0x01, 0x04, 0x05);
    regs.bx = max_paragraphs_;
    return;
  }
  block_paragraphs_ = regs.bx;
}

void Dos::DeviceInformation(Registers& regs) {
  if (regs.al() != 0x00) {
    SetError(regs, kErrorInvalidFunction, kErrorInvalidFunction, 0x07, 0x04, 0x01);
    return;
  }
  const uint16_t handle = regs.bx;
  if (handle <= 2 || handle == 3 || handle == 4) {
    const bool console_handle = handle <= 2;
    if (console_handle && !machine_.config().console) {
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
    SetError(regs, kErrorInvalidHandle, kErrorInvalidHandle, 0x07, 0x04, 0x01);
    return;
  }
  regs.dx = 0x0002;
  regs.ax = regs.dx;
}

void Dos::CurrentDirectory(Registers& regs) {
  if (regs.dl() != 0 && regs.dl() != kCurrentDrive + 1) {
    SetError(regs, kErrorInvalidDrive, kErrorInvalidDrive, 0x09, 0x04, 0x02);
    return;
  }
  machine_.memory().Write8(regs.ds, regs.si, 0);  // the root: the host's current directory
  regs.ax = 0x0100;
}

void Dos::Open(Registers& regs) {
  // File work can take long (a huge file read a byte at a time): a stop asked for meanwhile
  // ends the program here rather than after it.
  machine_.CheckStop();
  // The ASCIIZ path at DS:DX: an optional drive, then names separated by backslashes.
  std::string path;
  for (uint16_t off = regs.dx; path.size() < 128; ++off) {
    const char c = static_cast<char>(machine_.memory().Read8(regs.ds, off));
    if (c == 0) break;
    path.push_back(c);
  }
  std::vector<std::string> parts;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(path[0])) != 'A' + kCurrentDrive) {
      Finish(regs, FileResult::Fail(FileStatus::kPathNotFound));
      return;
    }
    start = 2;
  }
  std::string part;
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(path[i]);
    }
  }
  if (parts.empty()) {
    Finish(regs, FileResult::Fail(FileStatus::kAccessDenied));
    return;
  }
  const std::string name = parts.back();
  parts.pop_back();
  size_t slot = kFirstFileHandle;
  while (slot < handles_.size() && handles_[slot]) ++slot;
  if (slot == handles_.size()) {
    Finish(regs, FileResult::Fail(FileStatus::kTooManyOpenFiles));
    return;
  }
  const auto share = static_cast<ShareMode>((regs.al() >> 4) & 7);
  const FileResult r = fs_->OpenRead(parts, name, share);
  if (!Finish(regs, r)) return;
  handles_[slot] = OpenFile{r.handle};
  regs.ax = static_cast<uint16_t>(slot);
}

void Dos::Read(Registers& regs) {
  machine_.CheckStop();
  const uint16_t handle = regs.bx;
  if (handle < kFirstFileHandle || handle >= handles_.size() || !handles_[handle]) {
    Finish(regs, FileResult::Fail(FileStatus::kInvalidHandle));
    return;
  }
  std::vector<uint8_t> data(regs.cx);
  const FileResult r = fs_->Read(handles_[handle]->fs_handle, data);
  if (!Finish(regs, r)) return;
  const uint32_t n = std::min<uint32_t>(r.count, regs.cx);
  machine_.memory().CopyIn(regs.ds, regs.dx, std::span<const uint8_t>(data.data(), n));
  regs.ax = static_cast<uint16_t>(n);
}

void Dos::Close(Registers& regs) {
  const uint16_t handle = regs.bx;
  if (handle < kFirstFileHandle || handle >= handles_.size() || !handles_[handle]) {
    Finish(regs, FileResult::Fail(FileStatus::kInvalidHandle));
    return;
  }
  const int fs_handle = handles_[handle]->fs_handle;
  handles_[handle].reset();  // the handle is free whatever the close reports
  Finish(regs, fs_->Close(fs_handle));
}

bool Dos::Finish(Registers& regs, const FileResult& result) {
  if (result.ok()) return true;
  if (result.status == FileStatus::kCritical) {
    // The extended error is in place before INT 24h runs, so its handler can ask for it. AH
    // bit 7 is set for a character device; AL is the drive, DI the error code. The handler
    // answers in AL: 0 ignore, 1 retry, 2 abort, 3 fail. This DOS has nothing to retry and an
    // open or read cannot be ignored without handing back a handle or data it does not have,
    // so every answer fails the call; abort also marks the program as ended.
    const uint8_t extended = static_cast<uint8_t>(0x13 + result.critical_code);
    SetError(regs, kErrorFailOnInt24, extended, 0x0B, 0x04, 0x02);
    Registers crit;
    crit.set_ah(result.character_device ? 0x80 : 0x00);  // bit 0 clear: these operations read
    crit.set_al(kCurrentDrive);
    crit.di = result.critical_code;
    crit.bp = kDosSegment;
    crit.si = 0x0048;
    machine_.Interrupt(0x24, crit);
    if (crit.al() == 2) machine_.Terminate(0);
    regs.carry = true;
    regs.ax = kErrorFailOnInt24;
    return false;
  }
  const ErrorInfo info = InfoFor(result.status);
  SetError(regs, info.code, info.extended, info.error_class, info.action, info.locus);
  return false;
}

void Dos::SetError(Registers& regs, uint16_t code, uint16_t extended, uint8_t error_class,
                   uint8_t action, uint8_t locus) {
  regs.carry = true;
  regs.ax = code;
  extended_error_ = extended;
  error_class_ = error_class;
  error_action_ = action;
  error_locus_ = locus;
}

void Dos::ExtendedError(Registers& regs) {
  regs.ax = extended_error_;
  regs.set_bh(error_class_);
  regs.set_bl(error_action_);
  regs.set_ch(error_locus_);
}

void Dos::ConsoleIo(Registers& regs) {
  if (regs.dl() == 0xFF) {  // input: a key if one is waiting, else ZF set
    auto key = machine_.keyboard_bios().Take();
    regs.zero = !key;
    regs.set_al(key ? static_cast<uint8_t>(*key) : 0);
    return;
  }
  const uint8_t c = regs.dl();
  if (machine_.config().standard_output) machine_.config().standard_output(c);
  if (machine_.config().console) {
    Registers tty = Registers::WithAx(static_cast<uint16_t>(0x0E00 | c));
    tty.bx = 0x000F;
    machine_.Interrupt(0x10, tty);
  }
  regs.set_al(c);
}

std::optional<uint8_t> Dos::ReadKey() {
  auto key = machine_.keyboard_bios().WaitForKey();
  if (!key) return std::nullopt;
  return static_cast<uint8_t>(*key);
}

void Dos::FlushAndRead(Registers& regs) {
  machine_.keyboard_bios().Flush();
  const uint8_t function = regs.al();
  if (function == 0x07 || function == 0x08 || function == 0x01) {
    regs.set_al(ReadKey().value_or(0));
  } else if (function == 0x06) {
    Registers r = regs;
    ConsoleIo(r);
    regs.ax = r.ax;
    regs.zero = r.zero;
  }
}

}  // namespace pc

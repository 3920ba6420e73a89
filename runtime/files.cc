// DOS file access: open, read and close with every refusal turned into an error of the
// operation, and the critical-error handler that turns a disk failure into one too.
#include <algorithm>
#include <cctype>
#include <string>

#include "pc/machine.h"
#include "pc/services.h"
#include "runtime/runtime.h"

namespace runtime {

using pc::DosFunction;
using pc::Registers;

// Makes DOS file calls through INT 21h and hands a set carry flag to Fail as a runtime error at
// the caller's site. Open, read and close each clear critical_ before their call; a disk failure
// during it runs CriticalErrorHandler, which fills critical_ and answers that the call shall fail.
// FailFileOperation then prefers that record to the plain DOS code. open_handles_ remembers what
// was opened, so that CloseAll can close it at termination.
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
  // DOS gives the directory without drive or leading backslash: drive C, directory MAPS and name
  // a.txt make C:\MAPS\A.TXT. In the root the directory is empty, and skipping the second
  // backslash gives C:\A.TXT.
  std::string path = std::string(1, drive) + ":\\" + directory;
  if (!directory.empty()) path += "\\";
  path += name;
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // At most 127 characters stay, because the loop below runs one step past the text to write the
  // terminating zero into the 128-byte buffer.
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
  // Cleared before the carry check, so a handle whose close failed is not closed again by
  // CloseAll.
  if (handle < open_handles_.size()) open_handles_[handle] = false;
  if (regs.carry) FailFileOperation(regs.ax, false, site);
}

void Runtime::CloseAll() {
  // Channels are only marked closed here; their DOS handles are in open_handles_ and are closed by
  // the loop below, which ignores refusals so that termination goes on.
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
  // On an open, only access denied (05h) gets past this line; a failed read or close always does.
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
  // Function 59h exists from DOS 3 on, hence the version check.
  if (dos_major_ >= 3) critical_->sharing = SharingViolation();
  regs.set_al(static_cast<uint8_t>(pc::CriticalAnswer::kFail));
}

int Runtime::CriticalError(const Critical& c) {
  // Tested first, since codes 0Dh and 0Eh have no case below and would end as a device I/O error.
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
      // Code 02h gives error 24 for a character device but 71 for a disk.
      return c.character_device ? kDeviceTimeout : kDiskNotReady;
    case pc::kCriticalUnknownMedia:
      return c.character_device ? kDeviceIoError : kDiskMediaError;
    default:
      return kDeviceIoError;
  }
}

}  // namespace runtime

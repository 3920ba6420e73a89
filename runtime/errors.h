// The runtime's error numbers and their messages, and the exception that carries a failure from
// the failing operation to the program's entry, which reports it and terminates.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

#include "pc/memory.h"

namespace runtime {

enum Error : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIoError = 57,
  kInputPastEndOfFile = 62,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// "Unprintable error" for a number without a text.
std::string_view ErrorMessage(int error);

// A place in the program's code: the offset of a failing operation in the module's code
// segment. The report shows it as segment:offset.
struct CodeSite {
  uint16_t offset;
};

class FatalError : public std::exception {
 public:
  FatalError(int error, pc::FarAddress where) : error_(error), where_(where) {}
  int error() const { return error_; }
  pc::FarAddress where() const { return where_; }
  const char* what() const noexcept override { return "fatal runtime error"; }

 private:
  int error_;
  pc::FarAddress where_;
};

}  // namespace runtime

// Error messages.
#include "runtime/errors.h"

namespace runtime {

// Turns an error number into the fixed text that ReportAndTerminate prints before the module name
// and address; the returned views point at string literals, so they stay valid for the whole run.
std::string_view ErrorMessage(int error) {
  // clang-format off
  switch (error) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOverflow: return "Overflow";
    case kOutOfMemory: return "Out of memory";
    case kDivisionByZero: return "Division by zero";
    case kTypeMismatch: return "Type mismatch";
    case kDeviceTimeout: return "Device timeout";
    case kDeviceFault: return "Device fault";
    case kOutOfPaper: return "Out of paper";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kDeviceIoError: return "Device I/O error";
    case kInputPastEndOfFile: return "Input past end of file";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    // The parameter is a plain int, so a number outside Error, such as 51, is legal and lands
    // here, as does an enumerator added without a case of its own.
    default: return "Unprintable error";
  }
  // clang-format on
}

}  // namespace runtime

// Preloaded into a program under test (LD_PRELOAD): every read() gives at most one byte, as a
// network or user-space file system may, so the program must ask again until it has its bytes.
#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using CheckedReadFunction = ssize_t (*)(int, void*, size_t, size_t);

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const ReadFunction next = Next<ReadFunction>("read");
  return next(fd, buffer, count > 1 ? 1 : count);
}

// The fortified read of builds with _FORTIFY_SOURCE.
extern "C" ssize_t __read_chk(int fd, void* buffer, size_t count, size_t buffer_size) {
  static const CheckedReadFunction next = Next<CheckedReadFunction>("__read_chk");
  return next(fd, buffer, count > 1 ? 1 : count, buffer_size);
}

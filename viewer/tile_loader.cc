// LoadMemoryImage: a tile picture from its memory-image file, a 7-byte header (mark FDh,
// segment, offset, length, all but the mark little-endian words) and then exactly `length`
// bytes, copied unchanged into the image array.
#include "viewer/tile_loader.h"

#include "pc/machine.h"
#include "pc/services.h"
#include "viewer/code_sites.h"

namespace viewer {
namespace {

constexpr uint16_t kHeaderBytes = runtime::kImageHeader.bytes;
constexpr uint16_t kHeaderBuffer = runtime::kImageHeader.offset;

}  // namespace

void LoadMemoryImage(runtime::Runtime& runtime, const char* file_name, uint16_t segment,
                     uint16_t offset) {
  pc::Memory& mem = runtime.machine().memory();
  const uint16_t ds = runtime.data_segment();
  // Share modes came with DOS 3.0; an older DOS is asked for plain read access.
  const uint8_t access = runtime.dos_major() >= 3 ? pc::kOpenReadDenyWrite : pc::kOpenReadOnly;
  const uint16_t handle = runtime.OpenForReading(file_name, access, sites::kImageOpen);

  auto fail_closed = [&](int error, runtime::CodeSite site) {
    runtime.Close(handle, sites::kImageClose);
    runtime.Fail(error, site);
  };

  if (runtime.Read(handle, ds, kHeaderBuffer, kHeaderBytes, sites::kImageReadHeader) < kHeaderBytes)
    fail_closed(runtime::kBadFileMode, sites::kImageShortHeader);
  // Only the length counts: the mark and the segment and offset the file names are not looked
  // at, and the image goes where the caller says.
  const uint16_t length = mem.Read16(ds, kHeaderBuffer + 5);
  // The image arrays hold 260 bytes; a longer image could only be loaded past their end.
  if (length > kImageBytes) fail_closed(runtime::kBadFileMode, sites::kImageTooLarge);
  if (length > 0 && runtime.Read(handle, segment, offset, length, sites::kImageReadData) < length)
    fail_closed(runtime::kBadFileMode, sites::kImageShortData);
  // Nor may a sprite header promise more pixels than the array holds: drawing would read past it.
  const uint32_t width = mem.Read16(segment, offset) >> 3;
  const uint32_t height = mem.Read16(segment, static_cast<uint16_t>(offset + 2));
  if (width * height > kImageBytes - 4) fail_closed(runtime::kBadFileMode, sites::kImageTooLarge);
  runtime.Close(handle, sites::kImageClose);
}

}  // namespace viewer

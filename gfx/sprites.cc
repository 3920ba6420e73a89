// Sprite images and the buffer: keyed and opaque drawing with clipping to the 320 x 200 buffer,
// the 16 x 16 tile copy (clipped only off the positions it is meant for), and capturing a
// rectangle of the buffer as an image.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "gfx/graphics.h"
#include "gfx/keyed_blend.h"
#include "gfx/simd_level.h"
#include "gfx/visible_part.h"

namespace gfx {
namespace {

constexpr int32_t kTileSize = 16;

// Yields the pixels of image row r from segment:offset, wrapping inside the segment as the
// 16-bit source index does. An image that lies wholly inside its segment, the usual case, is
// read in place; only the rows of one that wraps are gathered into a scratch row.
class ImageRows {
 public:
  ImageRows(pc::Memory& mem, uint16_t seg, uint16_t pixels_offset, uint32_t width, uint32_t height)
      : mem_(mem),
        seg_(seg),
        pixels_(pixels_offset),
        width_(width),
        whole_(mem.Span(seg, pixels_offset, std::min<uint32_t>(width * height, 0x10000)).data()) {
    if (uint64_t{width} * height > 0x10000) whole_ = nullptr;
  }

  const uint8_t* Row(uint32_t r) {
    if (whole_) return whole_ + r * width_;
    const uint16_t off = static_cast<uint16_t>(pixels_ + r * width_);
    if (auto span = mem_.Span(seg_, off, width_); !span.empty()) return span.data();
    scratch_.resize(width_);
    mem_.CopyOut(seg_, off, scratch_);
    return scratch_.data();
  }

 private:
  pc::Memory& mem_;
  uint16_t seg_;
  uint16_t pixels_;
  uint32_t width_;
  const uint8_t* whole_;
  std::vector<uint8_t> scratch_;
};

// Row stores: each puts `count` image pixels from `src` at `dst`. They are templates' arguments
// rather than function pointers so the per-pixel loops inline.
struct KeyedStore {
  uint8_t key;
  void operator()(uint8_t* dst, const uint8_t* src, int32_t count) const {
    // Every byte is stored, the key colour storing the byte already there: a store on every
    // pixel lets the compiler do the key test for a whole vector of pixels at once.
    for (int32_t c = 0; c < count; ++c) dst[c] = src[c] != key ? src[c] : dst[c];
  }
};

struct OpaqueStore {
  void operator()(uint8_t* dst, const uint8_t* src, int32_t count) const {
    // memmove, not memcpy: an image may share memory with the buffer.
    std::memmove(dst, src, static_cast<size_t>(count));
  }
};

// Stores the rows of the visible part `v` of the image that `rows` reads, each in one call, so
// no pixel outside the buffer is stored or carried into a neighbouring row.
template <typename Store>
void DrawRows(uint8_t* buffer, ImageRows& rows, const Visible& v, Store store) {
  uint8_t* dst = buffer + RowOffset(v.y) + v.x;
  for (int32_t r = 0; r < v.rows; ++r, dst += kWidth) {
    store(dst, rows.Row(v.row + r) + v.col, v.cols);
  }
}

// Reads the image header and draws the image at (x, y), clipped to the buffer.
template <typename Store>
void DrawImage(pc::Memory& mem, uint16_t buffer_segment, uint16_t image_segment,
               uint16_t image_offset, int32_t x, int32_t y, Store store) {
  const int32_t width = mem.Read16(image_segment, image_offset) >> 3;
  const int32_t height = mem.Read16(image_segment, static_cast<uint16_t>(image_offset + 2));
  const Visible v = VisiblePart(width, height, x, y);
  if (v.Empty()) return;
  uint8_t* buffer = mem.Span(buffer_segment, 0, kBufferBytes).data();
  ImageRows rows(mem, image_segment, static_cast<uint16_t>(image_offset + 4), width, height);
  DrawRows(buffer, rows, v, store);
}

// PutSpriteKeyed's images that wrap at the end of their segment, share bytes with the buffer or
// lie at either end of memory: row by row, pixel by pixel. Kept out of line so the common case
// does not pay for its registers.
[[gnu::noinline]] void PutKeyedByRows(pc::Memory& mem, uint16_t buffer_segment,
                                      uint16_t image_segment, uint16_t image_offset, int32_t x,
                                      int32_t y, uint8_t key) {
  DrawImage(mem, buffer_segment, image_segment, image_offset, x, y, KeyedStore{key});
}

// PutSpriteKeyed's common case, for one blend: the header, then, when the image can be read in
// place, its rows straight from the memory array. False when the image is left to
// PutKeyedByRows: its pixels run past the end of their segment (they wrap to its start) or share
// bytes with the buffer (the rule stores pixel by pixel, so an image drawn over itself sees its
// own new pixels), or the blend's reads beside them would leave memory.
template <typename Blend>
[[gnu::always_inline]] inline bool PutKeyedInPlace(uint8_t* bytes, uint32_t buffer,
                                                   uint16_t image_segment, uint16_t image_offset,
                                                   int32_t x, int32_t y, uint8_t key) {
  const uint32_t base = uint32_t{image_segment} * 16u;
  uint32_t header;  // the width and height words, little-endian
  if (image_offset <= 0xFFFC) {
    const uint8_t* h = bytes + base + image_offset;
    header = h[0] | uint32_t{h[1]} << 8 | uint32_t{h[2]} << 16 | uint32_t{h[3]} << 24;
  } else {
    // The header itself wraps at the end of the segment.
    header = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      header |= uint32_t{bytes[base + static_cast<uint16_t>(image_offset + i)]} << (8 * i);
    }
  }
  const int32_t width = static_cast<int32_t>((header & 0xFFFF) >> 3);
  const int32_t height = static_cast<int32_t>(header >> 16);
  // Empty images, and those wholly outside the buffer as the tiles of the window's last column
  // and row often are, draw nothing wherever their pixels lie.
  const Visible v = VisiblePart(width, height, x, y);
  if (v.Empty()) return true;

  const uint16_t pixels = static_cast<uint16_t>(image_offset + 4);
  const uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  const uint32_t first = base + pixels;
  const uint32_t end = first + size;
  const bool in_place = pixels + size <= 0x10000 && first >= keyed::kReadMargin &&
                        end + keyed::kReadMargin <= pc::kMemorySize &&
                        (end <= buffer || first >= buffer + kBufferBytes);
  if (!in_place) return false;
  keyed::BlendVisible<Blend>(bytes + buffer, bytes + first, width, v, key);
  return true;
}

// PutKeyedInPlace out of line: the images that are not a whole tile inside the buffer.
template <typename Blend>
[[gnu::noinline]] bool PutKeyedRest(uint8_t* bytes, uint32_t buffer, uint32_t image, int32_t x,
                                    int32_t y, uint8_t key) {
  return PutKeyedInPlace<Blend>(bytes, buffer, static_cast<uint16_t>(image >> 16),
                                static_cast<uint16_t>(image), x, y, key);
}

// A 16 x 16 tile partly or wholly outside the buffer, its pixels in place: out of line, so that
// the whole tile's path saves no registers.
template <typename Blend>
[[gnu::noinline]] void PutTilePart(uint8_t* bytes, uint32_t buffer, uint32_t first, int32_t x,
                                   int32_t y, uint8_t key) {
  const Visible v = VisiblePart(kTileSize, kTileSize, x, y);
  if (!v.Empty()) keyed::BlendTilePart<Blend>(bytes + buffer, bytes + first, v, key);
}

// PutSpriteKeyed's most common case first: a 16 x 16 image whose pixels can be read in place (as
// PutKeyedInPlace has it) is blended after only the tests it needs, a whole tile inside the
// buffer straight away, one at an edge by PutTilePart. The rest of the work is out of line, so
// that this path saves no registers. `image` is the image's segment in its high 16 bits and its
// offset in the low ones: six arguments all go in registers.
template <typename Blend, auto Part = PutTilePart<Blend>, auto Rest = PutKeyedRest<Blend>>
[[gnu::always_inline]] inline bool PutKeyedTileFirst(uint8_t* bytes, uint32_t buffer,
                                                     uint32_t image, int32_t x, int32_t y,
                                                     uint8_t key) {
  constexpr uint32_t kTileBytes = kTileSize * kTileSize;
  constexpr uint32_t kTileHeader = kTileSize * 8 | kTileSize << 16;  // width in 1/8s, height
  const uint32_t offset = image & 0xFFFF;
  const uint32_t first = (image >> 16) * 16u + offset + 4;
  // Wholly outside the buffer, as the tiles of the window's last column and row often are.
  const bool outside = static_cast<uint32_t>(x + kTileSize - 1) >= kWidth + kTileSize - 1 ||
                       static_cast<uint32_t>(y + kTileSize - 1) >= kHeight + kTileSize - 1;
  if (offset + 4 + kTileBytes <= 0x10000 && first >= keyed::kReadMargin &&
      first + kTileBytes + keyed::kReadMargin <= pc::kMemorySize &&
      (first + kTileBytes <= buffer || first >= buffer + kBufferBytes)) {
    const uint8_t* h = bytes + first - 4;
    const uint32_t header =
        h[0] | uint32_t{h[1]} << 8 | uint32_t{h[2]} << 16 | uint32_t{h[3]} << 24;
    // The low three bits of the width word are below a pixel and do not count.
    if ((header & ~7u) == kTileHeader) {
      if (static_cast<uint32_t>(x) <= kWidth - kTileSize &&
          static_cast<uint32_t>(y) <= kHeight - kTileSize) {
        keyed::BlendTile<Blend>(bytes + buffer + RowOffset(y) + x, bytes + first, key);
      } else if (!outside) {
        Part(bytes, buffer, first, x, y, key);
      }
      return true;
    }
  } else if (offset <= 0xFFFC && outside) {
    // A tile wholly outside draws nothing wherever its pixels lie.
    const uint8_t* h = bytes + first - 4;
    const uint32_t header =
        h[0] | uint32_t{h[1]} << 8 | uint32_t{h[2]} << 16 | uint32_t{h[3]} << 24;
    if ((header & ~7u) == kTileHeader) return true;
  }
  return Rest(bytes, buffer, image, x, y, key);
}

template <typename Blend>
bool PutKeyedWith(uint8_t* bytes, uint32_t buffer, uint32_t image, int32_t x, int32_t y,
                  uint8_t key) {
  return PutKeyedTileFirst<Blend>(bytes, buffer, image, x, y, key);
}

#ifdef TILEDEMO_GFX_AVX512
// Flattened, so the blend is inlined into code compiled for it.
[[gnu::noinline, gnu::flatten]] TILEDEMO_GFX_AVX512_CODE bool PutKeyedRestAvx512(
    uint8_t* bytes, uint32_t buffer, uint32_t image, int32_t x, int32_t y, uint8_t key) {
  return PutKeyedInPlace<keyed::Avx512Blend>(bytes, buffer, static_cast<uint16_t>(image >> 16),
                                             static_cast<uint16_t>(image), x, y, key);
}

// PutTilePart with the AVX-512 blend, whose byte masks clip a tile as they clip every image.
[[gnu::noinline, gnu::flatten]] TILEDEMO_GFX_AVX512_CODE void PutTilePartAvx512(
    uint8_t* bytes, uint32_t buffer, uint32_t first, int32_t x, int32_t y, uint8_t key) {
  const Visible v = VisiblePart(kTileSize, kTileSize, x, y);
  if (!v.Empty())
    keyed::BlendVisible<keyed::Avx512Blend>(bytes + buffer, bytes + first, kTileSize, v, key);
}

[[gnu::flatten]] TILEDEMO_GFX_AVX512_CODE bool PutKeyedAvx512(uint8_t* bytes, uint32_t buffer,
                                                              uint32_t image, int32_t x, int32_t y,
                                                              uint8_t key) {
  return PutKeyedTileFirst<keyed::Avx512Blend, PutTilePartAvx512, PutKeyedRestAvx512>(
      bytes, buffer, image, x, y, key);
}
#endif

using PutKeyedFunction = bool (*)(uint8_t*, uint32_t, uint32_t, int32_t, int32_t, uint8_t);

// The blend of each level this build has, null for the others.
PutKeyedFunction PutKeyedFor(SimdLevel level) {
  switch (level) {
    case SimdLevel::kPortable:
      return PutKeyedWith<keyed::PortableBlend>;
#ifdef TILEDEMO_GFX_SSE2
    case SimdLevel::kSse2:
      return PutKeyedWith<keyed::Sse2Blend>;
#endif
#ifdef TILEDEMO_GFX_AVX512
    case SimdLevel::kAvx512:
      return PutKeyedAvx512;
#endif
#ifdef TILEDEMO_GFX_NEON
    case SimdLevel::kNeon:
      return PutKeyedWith<keyed::NeonBlend>;
#endif
#ifdef TILEDEMO_GFX_SIMD128
    case SimdLevel::kSimd128:
      return PutKeyedWith<keyed::Simd128Blend>;
#endif
    default:
      return nullptr;
  }
}

// The blend in use: the processor's best, chosen at the first keyed draw, or the one UseSimdLevel
// set. The choice is a constant-initialised atomic, so a draw from any static initialiser or
// thread finds it set or makes it itself.
bool PutKeyedFirst(uint8_t* bytes, uint32_t buffer, uint32_t image, int32_t x, int32_t y,
                   uint8_t key);
std::atomic<PutKeyedFunction> put_keyed{PutKeyedFirst};
std::atomic<SimdLevel> keyed_level{SimdLevel::kPortable};

bool PutKeyedFirst(uint8_t* bytes, uint32_t buffer, uint32_t image, int32_t x, int32_t y,
                   uint8_t key) {
  UseSimdLevel(BestSimdLevel());
  return put_keyed.load(std::memory_order_relaxed)(bytes, buffer, image, x, y, key);
}

}  // namespace

bool HasSimdLevel(SimdLevel level) {
#ifdef TILEDEMO_GFX_AVX512
  if (level == SimdLevel::kAvx512) return keyed::HasAvx512();
#endif
  return PutKeyedFor(level) != nullptr;
}

void UseSimdLevel(SimdLevel level) {
  const PutKeyedFunction put = HasSimdLevel(level) ? PutKeyedFor(level) : nullptr;
  if (put == nullptr) return;  // a level this processor lacks leaves the blend as it was
  keyed_level.store(level, std::memory_order_relaxed);
  put_keyed.store(put, std::memory_order_relaxed);
}

SimdLevel CurrentSimdLevel() {
  if (put_keyed.load(std::memory_order_relaxed) == PutKeyedFirst) return BestSimdLevel();
  return keyed_level.load(std::memory_order_relaxed);
}

void Graphics::PutSpriteKeyed(uint16_t image_segment, uint16_t image_offset, int16_t x, int16_t y,
                              uint16_t key) {
  // The viewer draws 308 tiles a frame through here, so the common case touches the memory array
  // directly.
  const PutKeyedFunction put = put_keyed.load(std::memory_order_relaxed);
  if (put(memory_.Raw().data(), uint32_t{buffer_segment_} * 16u,
          uint32_t{image_segment} << 16 | image_offset, x, y, static_cast<uint8_t>(key))) {
    return;
  }
  PutKeyedByRows(memory_, buffer_segment_, image_segment, image_offset, x, y,
                 static_cast<uint8_t>(key));
}

void Graphics::PutSprite(uint16_t image_segment, uint16_t image_offset, int16_t x, int16_t y) {
  DrawImage(memory_, buffer_segment_, image_segment, image_offset, x, y, OpaqueStore{});
}

void Graphics::PutTile16(uint16_t image_segment, uint16_t image_offset, int16_t x, int16_t y) {
  // A tile off the positions it is meant for is clipped as an opaque sprite would be, so a
  // caller's mistake cannot reach the memory around the buffer; pixels that wrap inside their
  // segment are gathered row by row.
  const Visible v = VisiblePart(kTileSize, kTileSize, x, y);
  if (v.Empty()) return;
  uint8_t* buffer = memory_.Span(buffer_segment_, 0, kBufferBytes).data();
  ImageRows rows(memory_, image_segment, static_cast<uint16_t>(image_offset + 4), kTileSize,
                 kTileSize);
  DrawRows(buffer, rows, v, OpaqueStore{});
}

void Graphics::GetSprite(uint16_t dest_segment, uint16_t dest_offset, int16_t x1, int16_t y1,
                         int16_t x2, int16_t y2) {
  // x2 and y2 are clamped as unsigned values, so a negative one stands for the far edge.
  const int32_t right = std::min<int32_t>(static_cast<uint16_t>(x2), kWidth - 1);
  const int32_t bottom = std::min<int32_t>(static_cast<uint16_t>(y2), kHeight - 1);
  const int32_t left = std::max<int32_t>(x1, 0);
  const int32_t top = std::max<int32_t>(y1, 0);
  if (left > right || top > bottom) return;
  const int32_t width = right - left + 1;
  const int32_t height = bottom - top + 1;

  memory_.Write16(dest_segment, dest_offset, static_cast<uint16_t>(width * 8));
  memory_.Write16(dest_segment, static_cast<uint16_t>(dest_offset + 2),
                  static_cast<uint16_t>(height));
  const uint8_t* buffer = memory_.Span(buffer_segment_, 0, kBufferBytes).data();
  uint16_t to = static_cast<uint16_t>(dest_offset + 4);
  for (int32_t row = top; row <= bottom; ++row, to = static_cast<uint16_t>(to + width)) {
    const uint8_t* from = buffer + RowOffset(row) + left;
    if (auto dst = memory_.Span(dest_segment, to, width); !dst.empty()) {
      std::memmove(dst.data(), from, static_cast<size_t>(width));
    } else {
      // The destination runs past offset FFFFh and continues at the start of its segment.
      for (int32_t c = 0; c < width; ++c) {
        memory_.Write8(dest_segment, static_cast<uint16_t>(to + c), from[c]);
      }
    }
  }
}

}  // namespace gfx

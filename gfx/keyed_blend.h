// The keyed rows behind PutSpriteKeyed: each visible image row laid over the buffer 16 pixels at a
// time, a pixel equal to the key colour keeping the buffer's byte. SSE2 (x86-64's baseline) where
// the compiler targets it, and a portable blend of the same shape elsewhere; on x86-64 processors
// with AVX-512 (byte masks), a masked store that writes only the image's own pixels and so never
// reads the buffer. All are here so the tests can run each on the same placements.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/graphics.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TILEDEMO_GFX_SSE2 1
#endif

// The AVX-512 blend is compiled for those instructions function by function, whatever the
// compiler targets, and used only where the processor reports them (HasAvx512).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TILEDEMO_GFX_AVX512 1
#define TILEDEMO_GFX_AVX512_CODE __attribute__((target("avx512bw,avx512vl")))
#endif

namespace gfx::keyed {

inline constexpr int32_t kLanes = 16;

// How many bytes DrawImage may read before the first and after the last pixel of an image: the
// window of a partly visible row is moved to stay inside its buffer row, and its lanes outside
// the image are masked, so their bytes are read but never stored.
inline constexpr uint32_t kReadMargin = kLanes;

// Sixteen zero bytes, sixteen FFh, sixteen zero bytes: 16 bytes from kKeepLanes + 16 - n keep
// lanes n..15, from kKeepLanes + 16 + n lanes 0..15 - n.
alignas(16) inline constexpr uint8_t kKeepLanes[3 * kLanes] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

// Calls put(buffer row, image row) for `rows` rows from `d` and `s` on, four rows a step: the
// loop's own counting would otherwise cost about as much as a blend.
template <typename PutRow>
inline void EachRow(uint8_t* d, const uint8_t* s, int32_t rows, int32_t image_step, PutRow put) {
  constexpr int32_t kRowBytes = kWidth;
  int32_t r = 0;
  for (; r + 4 <= rows; r += 4, d += 4 * kRowBytes, s += 4 * image_step) {
    put(d, s);
    put(d + kRowBytes, s + image_step);
    put(d + 2 * kRowBytes, s + 2 * image_step);
    put(d + 3 * kRowBytes, s + 3 * image_step);
  }
  for (; r < rows; ++r, d += kRowBytes, s += image_step) put(d, s);
}

// The rows [first_row, end_row) and columns [first_col, end_col) of a width x height image at
// (x, y) that lie inside the buffer; empty when either range is.
struct Visible {
  int32_t first_row, end_row, first_col, end_col;
};
inline Visible VisiblePart(int32_t width, int32_t height, int32_t x, int32_t y) {
  return {std::max(0, -y), std::min(height, kHeight - y), std::max(0, -x),
          std::min(width, kWidth - x)};
}

// Any image at any position, clipped (defined below); each blend's Clipped is its out-of-line
// entry, so that the common case does not pay for this one's registers.
template <typename Blend>
void DrawClipped(uint8_t* buffer, const uint8_t* pixels, int32_t width, int32_t height, int32_t x,
                 int32_t y, uint8_t key);

#ifdef TILEDEMO_GFX_SSE2
// Sixteen pixels with one compare and a select: lanes where the image holds the key colour, or
// that `keep` marks, keep the buffer's byte.
struct Sse2Blend {
  using Key = __m128i;
  using Keep = __m128i;
  static Key MakeKey(uint8_t key) { return _mm_set1_epi8(static_cast<char>(key)); }
  static Keep LoadKeep(const uint8_t* lanes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
  }
  static void Put(uint8_t* dst, const uint8_t* src, Key key) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i keyed = _mm_cmpeq_epi8(s, key);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, s)));
  }
  static void PutMasked(uint8_t* dst, const uint8_t* src, Key key, Keep keep) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(s, key), keep);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(_mm_and_si128(kept, d), _mm_andnot_si128(kept, s)));
  }
  [[gnu::noinline]] static void Clipped(uint8_t* buffer, const uint8_t* pixels, int32_t width,
                                        int32_t height, int32_t x, int32_t y, uint8_t key) {
    DrawClipped<Sse2Blend>(buffer, pixels, width, height, x, y, key);
  }
};
#endif

// The same blend a byte at a time on a 16-byte copy of the window, for targets without SSE2.
struct PortableBlend {
  using Key = uint8_t;
  struct Keep {
    uint8_t lanes[kLanes];
  };
  static Key MakeKey(uint8_t key) { return key; }
  static Keep LoadKeep(const uint8_t* lanes) {
    Keep keep;
    std::memcpy(keep.lanes, lanes, kLanes);
    return keep;
  }
  static void Put(uint8_t* dst, const uint8_t* src, Key key) {
    uint8_t s[kLanes], d[kLanes];
    std::memcpy(s, src, kLanes);
    std::memcpy(d, dst, kLanes);
    for (int32_t i = 0; i < kLanes; ++i) d[i] = s[i] != key ? s[i] : d[i];
    std::memcpy(dst, d, kLanes);
  }
  static void PutMasked(uint8_t* dst, const uint8_t* src, Key key, const Keep& keep) {
    uint8_t s[kLanes], d[kLanes];
    std::memcpy(s, src, kLanes);
    std::memcpy(d, dst, kLanes);
    for (int32_t i = 0; i < kLanes; ++i) d[i] = (s[i] != key && !keep.lanes[i]) ? s[i] : d[i];
    std::memcpy(dst, d, kLanes);
  }
  [[gnu::noinline]] static void Clipped(uint8_t* buffer, const uint8_t* pixels, int32_t width,
                                        int32_t height, int32_t x, int32_t y, uint8_t key) {
    DrawClipped<PortableBlend>(buffer, pixels, width, height, x, y, key);
  }
};

#ifdef TILEDEMO_GFX_AVX512
// Sixteen pixels with one compare and a masked store: the lanes where the image holds the key
// colour are not written at all, so the buffer is never loaded.
struct Avx512Blend {
  using Key = __m128i;
  using Lanes = __mmask16;
  TILEDEMO_GFX_AVX512_CODE static Key MakeKey(uint8_t key) {
    return _mm_set1_epi8(static_cast<char>(key));
  }
  TILEDEMO_GFX_AVX512_CODE static void Put(uint8_t* dst, const uint8_t* src, Key key) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_mask_storeu_epi8(dst, _mm_cmpneq_epi8_mask(s, key), s);
  }
  // With byte masks the clip needs no window kept inside the row: each visible row is blended
  // from its first visible pixel on, 16 at a time, the last window's lanes past the visible end
  // masked off. Those lanes are never written, so a window may run on past the row or the
  // buffer; it still lies inside the memory array, whose last 64 KiB hold no buffer.
  [[gnu::noinline, gnu::flatten]] TILEDEMO_GFX_AVX512_CODE static void Clipped(
      uint8_t* buffer, const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
      uint8_t key) {
    constexpr int32_t kRowBytes = kWidth;
    const Key k = MakeKey(key);
    const auto [first_row, end_row, first_col, end_col] = VisiblePart(width, height, x, y);
    if (first_row >= end_row || first_col >= end_col) return;

    const int32_t visible = end_col - first_col;
    const int32_t rest = visible - (visible - 1) / kLanes * kLanes;  // 1..16 in the last window
    const Lanes last = static_cast<Lanes>(0xFFFFu >> (kLanes - rest));
    uint8_t* row = buffer + (y + first_row) * kRowBytes + (x + first_col);
    const uint8_t* src = pixels + first_row * width + first_col;
    if (visible <= kLanes) {
      // A tile at an edge: one window a row.
      EachRow(row, src, end_row - first_row, width,
              [k, last](uint8_t* d, const uint8_t* s) { PutOnly(d, s, k, last); });
      return;
    }
    for (int32_t r = first_row; r < end_row; ++r, row += kRowBytes, src += width) {
      int32_t c = 0;
      for (; c + kLanes < visible; c += kLanes) Put(row + c, src + c, k);
      PutOnly(row + c, src + c, k, last);
    }
  }

 private:
  // Put, writing only the lanes `lanes` marks.
  TILEDEMO_GFX_AVX512_CODE static void PutOnly(uint8_t* dst, const uint8_t* src, Key key,
                                               Lanes lanes) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_mask_storeu_epi8(dst, _mm_mask_cmpneq_epi8_mask(lanes, s, key), s);
  }
};

// Whether this processor, and the system's saving of its registers, allow the AVX-512 blend.
inline bool HasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  }();
  return has;
}
#endif

#ifdef TILEDEMO_GFX_SSE2
using NativeBlend = Sse2Blend;
#else
using NativeBlend = PortableBlend;
#endif

template <typename Blend>
inline void DrawClipped(uint8_t* buffer, const uint8_t* pixels, int32_t width, int32_t height,
                        int32_t x, int32_t y, uint8_t key) {
  constexpr int32_t kRowBytes = kWidth;
  const typename Blend::Key k = Blend::MakeKey(key);
  const auto [first_row, end_row, first_col, end_col] = VisiblePart(width, height, x, y);
  if (first_row >= end_row || first_col >= end_col) return;

  const int32_t visible = end_col - first_col;
  const int32_t blocks = visible / kLanes;
  const int32_t rest = visible % kLanes;
  // The rest's window: from the end of the whole blocks, or ending at the row's visible end.
  const int32_t rest_from = first_col + blocks * kLanes;
  const bool forward = x + rest_from + kLanes <= kRowBytes;
  const int32_t window = forward ? rest_from : end_col - kLanes;
  const uint8_t* keep_lanes = forward ? kKeepLanes + kLanes - rest : kKeepLanes + kLanes + rest;
  const typename Blend::Keep keep = Blend::LoadKeep(keep_lanes);

  // Columns are counted from the image's left edge; (x + c) is the buffer column of image column c.
  uint8_t* row = buffer + (y + first_row) * kRowBytes;
  const uint8_t* src = pixels + first_row * width;
  const int32_t rows = end_row - first_row;
  if (blocks == 1 && rest == 0) {
    // A 16-pixel row wholly visible, clipped at the top or bottom: one blend a row.
    EachRow(row + (x + first_col), src + first_col, rows, width,
            [k](uint8_t* d, const uint8_t* s) { Blend::Put(d, s, k); });
    return;
  }
  if (blocks == 0) {
    // Less than 16 pixels of each row visible (a tile at the left or right edge): one window.
    EachRow(row + (x + window), src + window, rows, width,
            [k, keep](uint8_t* d, const uint8_t* s) { Blend::PutMasked(d, s, k, keep); });
    return;
  }
  for (int32_t r = 0; r < rows; ++r, row += kRowBytes, src += width) {
    for (int32_t b = 0, c = first_col; b < blocks; ++b, c += kLanes) {
      Blend::Put(row + (x + c), src + c, k);
    }
    if (rest != 0) Blend::PutMasked(row + (x + window), src + window, k, keep);
  }
}

// Draws a width x height image whose pixels start at `pixels` with its top-left pixel at (x, y)
// of the 320 x 200 `buffer`, clipped to it, leaving out the key colour. The clip is worked out
// once: every visible row has the same whole 16-pixel blocks and, when its visible width is not a
// multiple of 16, one window over the rest whose other lanes are kept. That window runs on past
// the row's visible end where the buffer row has room and ends at it otherwise, so no byte
// outside the buffer row is stored and nothing is carried into the next row. (The AVX-512 blend
// clips with byte masks instead; see its Clipped.)
//
// The caller makes sure that the kReadMargin bytes either side of the pixels can be read and
// that the image does not share bytes with the buffer (each 16-pixel window is read before it
// is stored, where the rule stores pixel by pixel).
template <typename Blend>
inline void DrawImage(uint8_t* buffer, const uint8_t* pixels, int32_t width, int32_t height,
                      int32_t x, int32_t y, uint8_t key) {
  constexpr int32_t kRowBytes = kWidth, kRows = kHeight;
  const typename Blend::Key k = Blend::MakeKey(key);
  if (width == kLanes && x >= 0 && x <= kRowBytes - kLanes) {
    // The viewer's tile with all its columns visible: no clip to work out across, one blend a
    // row. A whole 16 x 16 tile takes no loop at all.
    if (height == kLanes && y >= 0 && y <= kRows - kLanes) {
      uint8_t* const d = buffer + y * kRowBytes + x;
#pragma GCC unroll 16
      for (int32_t r = 0; r < kLanes; ++r) Blend::Put(d + r * kRowBytes, pixels + r * kLanes, k);
      return;
    }
    // Its rows clipped at the top or bottom, as the window's first and last rows are.
    const auto [first_row, end_row, first_col, end_col] = VisiblePart(width, height, x, y);
    if (first_row < end_row) {
      EachRow(buffer + (y + first_row) * kRowBytes + x, pixels + first_row * kLanes,
              end_row - first_row, kLanes,
              [k](uint8_t* d, const uint8_t* s) { Blend::Put(d, s, k); });
    }
    return;
  }
  Blend::Clipped(buffer, pixels, width, height, x, y, key);
}

#ifdef TILEDEMO_GFX_AVX512
// DrawImage with the AVX-512 blend; only where HasAvx512().
[[gnu::flatten]] TILEDEMO_GFX_AVX512_CODE inline void DrawImageAvx512(uint8_t* buffer,
                                                                      const uint8_t* pixels,
                                                                      int32_t width, int32_t height,
                                                                      int32_t x, int32_t y,
                                                                      uint8_t key) {
  DrawImage<Avx512Blend>(buffer, pixels, width, height, x, y, key);
}
#endif

}  // namespace gfx::keyed

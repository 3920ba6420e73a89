// The keyed rows behind PutSpriteKeyed: each row of an image's visible part (VisiblePart, worked
// out by the caller) laid over the buffer 16 pixels at a time, a pixel equal to the key colour
// keeping the buffer's byte. SSE2 (x86-64's baseline), NEON (64-bit ARM) and WebAssembly SIMD
// where the compiler targets them, and a portable blend of the same shape everywhere; on x86-64
// processors with AVX-512 (byte masks), a masked store that writes only the image's own pixels and
// so never reads the buffer. All are here so the tests can run each on the same placements.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gfx/graphics.h"
#include "gfx/simd_level.h"
#include "gfx/visible_part.h"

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

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define TILEDEMO_GFX_NEON 1
#endif

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#define TILEDEMO_GFX_SIMD128 1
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

// The rows of a visible part that are not a plain run of 16-pixel windows (defined below): `cols`
// x `rows` pixels from `s` in an image `image_width` pixels wide to `d` in the buffer, buffer
// column `x` on. Each blend's Clipped is its out-of-line entry, so that the common case does not
// pay for this one's registers. It takes the visible part's fields one by one: a struct passed
// by reference would be written to memory for every image drawn, clipped or not.
template <typename Blend>
void BlendClipped(uint8_t* d, const uint8_t* s, int32_t image_width, int32_t cols, int32_t rows,
                  int32_t x, uint8_t key);

#ifdef TILEDEMO_GFX_SSE2
// Sixteen pixels with one compare and a select: lanes where the image holds the key colour, or
// that `keep` marks, keep the buffer's byte.
struct Sse2Blend {
  using Key = __m128i;
  using Keep = __m128i;
  using Vector = __m128i;
  static Key MakeKey(uint8_t key) { return _mm_set1_epi8(static_cast<char>(key)); }
  static Vector Load(const uint8_t* src) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  }
  static void Store(uint8_t* dst, Vector v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  }
  static Vector Keyed(Vector v, Key key) { return _mm_cmpeq_epi8(v, key); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static bool None(Vector keyed) { return _mm_movemask_epi8(keyed) == 0; }
  // Where the key is colour 0: SSE2's compare overwrites its operand, so a row kept for its store
  // costs a copy before each compare; the unsigned minimum of the rows needs none.
  static Vector Min(Vector a, Vector b) { return _mm_min_epu8(a, b); }
  static bool NoZero(Vector v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0;
  }
  static Keep LoadKeep(const uint8_t* lanes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
  }
  // A window with no key-coloured pixel, as most of a tile's rows are, is stored as it is: the
  // buffer is read only where a pixel keeps it.
  static void Put(uint8_t* dst, const uint8_t* src, Key key) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i keyed = _mm_cmpeq_epi8(s, key);
    if (_mm_movemask_epi8(keyed) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), s);
      return;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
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
  [[gnu::noinline]] static void Clipped(uint8_t* d, const uint8_t* s, int32_t image_width,
                                        int32_t cols, int32_t rows, int32_t x, uint8_t key) {
    BlendClipped<Sse2Blend>(d, s, image_width, cols, rows, x, key);
  }
};
#endif

#ifdef TILEDEMO_GFX_NEON
// Sse2Blend's shape in NEON: a compare and a bitwise select, a window with no key colour stored
// without reading the buffer.
struct NeonBlend {
  using Key = uint8x16_t;
  using Keep = uint8x16_t;
  using Vector = uint8x16_t;
  static Key MakeKey(uint8_t key) { return vdupq_n_u8(key); }
  static Vector Load(const uint8_t* src) { return vld1q_u8(src); }
  static void Store(uint8_t* dst, Vector v) { vst1q_u8(dst, v); }
  static Vector Keyed(Vector v, Key key) { return vceqq_u8(v, key); }
  static Vector Or(Vector a, Vector b) { return vorrq_u8(a, b); }
  static bool None(Vector keyed) { return vmaxvq_u8(keyed) == 0; }
  static Keep LoadKeep(const uint8_t* lanes) { return vld1q_u8(lanes); }
  static void Put(uint8_t* dst, const uint8_t* src, Key key) {
    const uint8x16_t s = vld1q_u8(src);
    const uint8x16_t keyed = vceqq_u8(s, key);
    if (vmaxvq_u8(keyed) == 0) {
      vst1q_u8(dst, s);
      return;
    }
    vst1q_u8(dst, vbslq_u8(keyed, vld1q_u8(dst), s));
  }
  static void PutMasked(uint8_t* dst, const uint8_t* src, Key key, Keep keep) {
    const uint8x16_t s = vld1q_u8(src);
    const uint8x16_t kept = vorrq_u8(vceqq_u8(s, key), keep);
    vst1q_u8(dst, vbslq_u8(kept, vld1q_u8(dst), s));
  }
  [[gnu::noinline]] static void Clipped(uint8_t* d, const uint8_t* s, int32_t image_width,
                                        int32_t cols, int32_t rows, int32_t x, uint8_t key) {
    BlendClipped<NeonBlend>(d, s, image_width, cols, rows, x, key);
  }
};
#endif

#ifdef TILEDEMO_GFX_SIMD128
// Sse2Blend's shape in WebAssembly SIMD, whose bitwise select is one instruction.
struct Simd128Blend {
  using Key = v128_t;
  using Keep = v128_t;
  using Vector = v128_t;
  static Key MakeKey(uint8_t key) { return wasm_u8x16_splat(key); }
  static Vector Load(const uint8_t* src) { return wasm_v128_load(src); }
  static void Store(uint8_t* dst, Vector v) { wasm_v128_store(dst, v); }
  static Vector Keyed(Vector v, Key key) { return wasm_i8x16_eq(v, key); }
  static Vector Or(Vector a, Vector b) { return wasm_v128_or(a, b); }
  static bool None(Vector keyed) { return !wasm_v128_any_true(keyed); }
  static Keep LoadKeep(const uint8_t* lanes) { return wasm_v128_load(lanes); }
  static void Put(uint8_t* dst, const uint8_t* src, Key key) {
    const v128_t s = wasm_v128_load(src);
    const v128_t keyed = wasm_i8x16_eq(s, key);
    if (!wasm_v128_any_true(keyed)) {
      wasm_v128_store(dst, s);
      return;
    }
    wasm_v128_store(dst, wasm_v128_bitselect(wasm_v128_load(dst), s, keyed));
  }
  static void PutMasked(uint8_t* dst, const uint8_t* src, Key key, Keep keep) {
    const v128_t s = wasm_v128_load(src);
    const v128_t kept = wasm_v128_or(wasm_i8x16_eq(s, key), keep);
    wasm_v128_store(dst, wasm_v128_bitselect(wasm_v128_load(dst), s, kept));
  }
  [[gnu::noinline]] static void Clipped(uint8_t* d, const uint8_t* s, int32_t image_width,
                                        int32_t cols, int32_t rows, int32_t x, uint8_t key) {
    BlendClipped<Simd128Blend>(d, s, image_width, cols, rows, x, key);
  }
};
#endif

// The same blend a byte at a time on a 16-byte copy of the window, everywhere.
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
  [[gnu::noinline]] static void Clipped(uint8_t* d, const uint8_t* s, int32_t image_width,
                                        int32_t cols, int32_t rows, int32_t x, uint8_t key) {
    BlendClipped<PortableBlend>(d, s, image_width, cols, rows, x, key);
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
      uint8_t* d, const uint8_t* s, int32_t image_width, int32_t cols, int32_t rows, int32_t,
      uint8_t key) {
    constexpr int32_t kRowBytes = kWidth;
    const Key k = MakeKey(key);
    const int32_t rest = cols - (cols - 1) / kLanes * kLanes;  // 1..16 in the last window
    const Lanes last = static_cast<Lanes>(0xFFFFu >> (kLanes - rest));
    if (cols <= kLanes) {
      // A tile at an edge: one window a row.
      EachRow(d, s, rows, image_width,
              [k, last](uint8_t* dst, const uint8_t* src) { PutOnly(dst, src, k, last); });
      return;
    }
    for (int32_t r = 0; r < rows; ++r, d += kRowBytes, s += image_width) {
      int32_t c = 0;
      for (; c + kLanes < cols; c += kLanes) Put(d + c, s + c, k);
      PutOnly(d + c, s + c, k, last);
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

// Every visible row has the same whole 16-pixel blocks and, when the visible width is not a
// multiple of 16, one window over the rest whose other lanes are kept. That window runs on past
// the visible end where the buffer row has room and ends at it otherwise, so no byte outside the
// buffer row is stored and nothing is carried into the next row.
template <typename Blend>
inline void BlendClipped(uint8_t* d, const uint8_t* s, int32_t image_width, int32_t cols,
                         int32_t rows, int32_t x, uint8_t key) {
  constexpr int32_t kRowBytes = kWidth;
  const typename Blend::Key k = Blend::MakeKey(key);
  const int32_t blocks = cols / kLanes;
  const int32_t rest = cols % kLanes;
  // The rest's window, in columns from the first visible one: from the end of the whole blocks,
  // or ending at the visible end.
  const int32_t rest_from = blocks * kLanes;
  const bool forward = x + rest_from + kLanes <= kRowBytes;
  const int32_t window = forward ? rest_from : cols - kLanes;
  const uint8_t* keep_lanes = forward ? kKeepLanes + kLanes - rest : kKeepLanes + kLanes + rest;
  const typename Blend::Keep keep = Blend::LoadKeep(keep_lanes);

  if (blocks == 0) {
    // Less than 16 pixels of each row visible (a tile at the left or right edge): one window.
    EachRow(d + window, s + window, rows, image_width,
            [k, keep](uint8_t* dst, const uint8_t* src) { Blend::PutMasked(dst, src, k, keep); });
    return;
  }
  for (int32_t r = 0; r < rows; ++r, d += kRowBytes, s += image_width) {
    for (int32_t c = 0; c < rest_from; c += kLanes) Blend::Put(d + c, s + c, k);
    if (rest != 0) Blend::PutMasked(d + window, s + window, k, keep);
  }
}

// The 16 rows of a tile at `s`, each made into a vector by `row`, combined by `both` pairwise: the
// result waits on four steps, not fifteen.
template <typename Vector, typename Row, typename Both>
inline Vector CombineRows(const uint8_t* s, Row row, Both both) {
  const auto pair = [&](int32_t r) { return both(row(s + r * kLanes), row(s + (r + 1) * kLanes)); };
  const Vector a = both(pair(0), pair(2)), b = both(pair(4), pair(6));
  const Vector c = both(pair(8), pair(10)), d = both(pair(12), pair(14));
  return both(both(a, b), both(c, d));
}

// Whether none of the 256 pixels of a 16 x 16 tile at `s` is the key colour: sixteen loads and
// one test, for the blends that compare whole vectors.
template <typename Blend>
inline bool TileHoldsNoKey(const uint8_t* s, uint8_t key) {
  using Vector = typename Blend::Vector;
  const auto load = [](const uint8_t* row) { return Blend::Load(row); };
  if constexpr (requires { Blend::NoZero(Vector{}); }) {
    // Colour 0, the viewer's key: none where the smallest byte is not 0.
    const auto min = [](Vector a, Vector b) { return Blend::Min(a, b); };
    if (key == 0) return Blend::NoZero(CombineRows<Vector>(s, load, min));
  }
  const typename Blend::Key k = Blend::MakeKey(key);
  const auto keyed = [k](const uint8_t* row) { return Blend::Keyed(Blend::Load(row), k); };
  const auto either = [](Vector a, Vector b) { return Blend::Or(a, b); };
  return Blend::None(CombineRows<Vector>(s, keyed, either));
}

// `rows` rows of `Bytes` pixels each, from the tile rows at `s` to the buffer rows at `d`, stored
// as they are: a fixed-size copy the compiler makes one load and one store.
template <int32_t Bytes>
inline void CopyRows(uint8_t* d, const uint8_t* s, int32_t rows) {
  EachRow(d, s, rows, kLanes,
          [](uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, Bytes); });
}

// Eight rows of a whole 16 x 16 tile for the blends that compare and store whole vectors: when
// none of the eight holds the key colour, as in most tiles, they are stored as loaded after one
// test for all eight, the buffer never read; otherwise each row is blended. Eight, not sixteen,
// so the rows stay in SSE2's registers.
template <typename Blend, bool kKeyZero = false>
inline void PutEightRows(uint8_t* d, const uint8_t* s, typename Blend::Key key) {
  constexpr int32_t kRowBytes = kWidth;
  typename Blend::Vector rows[8];
  bool none;
  if constexpr (kKeyZero) {
    // Colour 0, the viewer's key: the rows hold none where their smallest byte is not 0.
    typename Blend::Vector smallest = rows[0] = Blend::Load(s);
#pragma GCC unroll 8
    for (int32_t r = 1; r < 8; ++r)
      smallest = Blend::Min(smallest, rows[r] = Blend::Load(s + r * kLanes));
    none = Blend::NoZero(smallest);
  } else {
    rows[0] = Blend::Load(s);
    typename Blend::Vector keyed = Blend::Keyed(rows[0], key);
#pragma GCC unroll 8
    for (int32_t r = 1; r < 8; ++r) {
      rows[r] = Blend::Load(s + r * kLanes);
      keyed = Blend::Or(keyed, Blend::Keyed(rows[r], key));
    }
    none = Blend::None(keyed);
  }
  if (none) {
#pragma GCC unroll 8
    for (int32_t r = 0; r < 8; ++r) Blend::Store(d + r * kRowBytes, rows[r]);
    return;
  }
  // For colour 0 the key's vector is made only here, where a row holds it: the common case has
  // no use for it.
  const typename Blend::Key k = kKeyZero ? Blend::MakeKey(0) : key;
#pragma GCC unroll 8
  for (int32_t r = 0; r < 8; ++r) Blend::Put(d + r * kRowBytes, s + r * kLanes, k);
}

// A whole 16 x 16 tile, its 256 pixels from `s` to the buffer at `d`, with no loop at all.
template <typename Blend>
inline void BlendTile(uint8_t* d, const uint8_t* s, uint8_t key) {
  constexpr int32_t kRowBytes = kWidth;
  if constexpr (requires { Blend::NoZero(typename Blend::Vector{}); }) {
    if (key == 0) {
      PutEightRows<Blend, true>(d, s, typename Blend::Key{});
      PutEightRows<Blend, true>(d + 8 * kRowBytes, s + 8 * kLanes, typename Blend::Key{});
      return;
    }
  }
  const typename Blend::Key k = Blend::MakeKey(key);
  if constexpr (requires { typename Blend::Vector; }) {
    PutEightRows<Blend>(d, s, k);
    PutEightRows<Blend>(d + 8 * kRowBytes, s + 8 * kLanes, k);
  } else {
#pragma GCC unroll 16
    for (int32_t r = 0; r < kLanes; ++r) Blend::Put(d + r * kRowBytes, s + r * kLanes, k);
  }
}

// `cols` (1 to 15) pixels of each of `rows` tile rows stored as they are, two overlapping
// copies of the largest power of two that fits in `cols` a row, so nothing beside them is
// read or written.
inline void CopyRowParts(uint8_t* d, const uint8_t* s, int32_t cols, int32_t rows) {
  const auto both = [&](auto bytes) {
    constexpr int32_t n = decltype(bytes)::value;
    const int32_t tail = cols - n;
    for (int32_t r = 0; r < rows; ++r, d += kWidth, s += kLanes) {
      std::memcpy(d, s, n);
      std::memcpy(d + tail, s + tail, n);
    }
  };
  if (cols >= 8) {
    both(std::integral_constant<int32_t, 8>{});
  } else if (cols >= 4) {
    both(std::integral_constant<int32_t, 4>{});
  } else if (cols >= 2) {
    both(std::integral_constant<int32_t, 2>{});
  } else {
    CopyRows<1>(d, s, rows);
  }
}

// Blends the visible part `v` of an image `image_width` pixels wide whose pixels start at
// `pixels` into the 320 x 200 `buffer`, leaving out the key colour. Rows 16 pixels wide, as the
// viewer's tiles are wherever their columns all show, are blended here, a whole 16 x 16 tile
// by BlendTile; every other visible part goes to the blend's Clipped. (The AVX-512 blend
// clips with byte masks instead of kept lanes; see its Clipped.)
//
// The caller makes sure that the kReadMargin bytes either side of the pixels can be read and
// that the image does not share bytes with the buffer (each 16-pixel window is read before it
// is stored, where the rule stores pixel by pixel).
template <typename Blend>
inline void BlendVisible(uint8_t* buffer, const uint8_t* pixels, int32_t image_width,
                         const Visible& v, uint8_t key) {
  constexpr int32_t kRowBytes = kWidth;
  uint8_t* const d = buffer + v.y * kRowBytes + v.x;
  const uint8_t* const s = pixels + v.row * image_width + v.col;
  if (v.cols == kLanes) {
    const typename Blend::Key k = Blend::MakeKey(key);
    if (v.rows == kLanes && image_width == kLanes) {
      BlendTile<Blend>(d, s, key);
      return;
    }
    // Its rows clipped at the top or bottom, as the window's first and last rows are.
    EachRow(d, s, v.rows, image_width,
            [k](uint8_t* dst, const uint8_t* src) { Blend::Put(dst, src, k); });
    return;
  }
  Blend::Clipped(d, s, image_width, v.cols, v.rows, v.x, key);
}

// A whole 16 x 16 tile at `tile` whose visible part `v` is not all of it, as those at the edges
// of the viewer's window are. A tile holding no key colour anywhere, the common case, is copied
// without a read of the buffer; any other is blended as every image is.
template <typename Blend>
inline void BlendTilePart(uint8_t* buffer, const uint8_t* tile, const Visible& v, uint8_t key) {
  if constexpr (requires { typename Blend::Vector; }) {
    if (TileHoldsNoKey<Blend>(tile, key)) {
      uint8_t* const d = buffer + v.y * kWidth + v.x;
      const uint8_t* const s = tile + v.row * kLanes + v.col;
      if (v.cols == kLanes) {
        CopyRows<kLanes>(d, s, v.rows);
      } else {
        CopyRowParts(d, s, v.cols, v.rows);
      }
      return;
    }
  }
  BlendVisible<Blend>(buffer, tile, kLanes, v, key);
}

// Draws a width x height image whose pixels start at `pixels` with its top-left pixel at (x, y)
// of the 320 x 200 `buffer`, clipped to it, leaving out the key colour; as BlendVisible, which
// says what the caller makes sure of.
template <typename Blend>
inline void DrawImage(uint8_t* buffer, const uint8_t* pixels, int32_t width, int32_t height,
                      int32_t x, int32_t y, uint8_t key) {
  const Visible v = VisiblePart(width, height, x, y);
  if (!v.Empty()) BlendVisible<Blend>(buffer, pixels, width, v, key);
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

// DrawImage with the blend of `level`, which HasSimdLevel must allow; false where this build has
// no blend of that level.
inline bool DrawImageAt(SimdLevel level, uint8_t* buffer, const uint8_t* pixels, int32_t width,
                        int32_t height, int32_t x, int32_t y, uint8_t key) {
  switch (level) {
    case SimdLevel::kPortable:
      DrawImage<PortableBlend>(buffer, pixels, width, height, x, y, key);
      return true;
#ifdef TILEDEMO_GFX_SSE2
    case SimdLevel::kSse2:
      DrawImage<Sse2Blend>(buffer, pixels, width, height, x, y, key);
      return true;
#endif
#ifdef TILEDEMO_GFX_AVX512
    case SimdLevel::kAvx512:
      DrawImageAvx512(buffer, pixels, width, height, x, y, key);
      return true;
#endif
#ifdef TILEDEMO_GFX_NEON
    case SimdLevel::kNeon:
      DrawImage<NeonBlend>(buffer, pixels, width, height, x, y, key);
      return true;
#endif
#ifdef TILEDEMO_GFX_SIMD128
    case SimdLevel::kSimd128:
      DrawImage<Simd128Blend>(buffer, pixels, width, height, x, y, key);
      return true;
#endif
    default:
      return false;
  }
}

}  // namespace gfx::keyed

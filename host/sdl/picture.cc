// Mode 13h pixels to host texels, at the picture's size or scaled to the window's.
#include "host/sdl/picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// The 64-pixel conversion is compiled for AVX-512 VBMI function by function, whatever the
// compiler targets, and used only where the processor reports it (CanConvert).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TILEDEMO_HOST_VBMI 1
#endif

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define TILEDEMO_HOST_NEON 1
#endif

#include "host/sdl/geometry.h"
#include "pc/emulator/hardware/vga.h"

namespace host {
namespace {

// `weight` 256ths of b and the rest of a, channel by channel; both are opaque. Red and blue share
// one multiply, green has its own: 8-bit channels times 256 stay inside 32 bits.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const uint32_t g = (((a & 0xFF00u) * keep + (b & 0xFF00u) * weight) >> 8) & 0xFF00u;
  return 0xFF000000u | rb | g;
}

// Row a's texels mixed with `weight` 256ths of row b's (1..255), as Mix does each.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width) {
  int x = 0;
#ifdef __SSE2__
  // Four texels a step, each channel widened to 16 bits: a channel times 256 still fits.
  const __m128i zero = _mm_setzero_si128();
  const __m128i take = _mm_set1_epi16(static_cast<int16_t>(weight));
  const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(256 - weight));
  const auto half = [&](__m128i a8, __m128i b8) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a8, keep), _mm_mullo_epi16(b8, take)), 8);
  };
  for (; x + 4 <= width; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i low = half(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i high = half(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
  }
#endif
  for (; x < width; ++x) out[x] = Mix(a[x], b[x], weight);
}

}  // namespace

std::array<uint32_t, 256> DacColours(std::span<const uint8_t, 768> dac) {
  const std::array<pc::Rgba8, 256> rgba = pc::DacRgba(dac);
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | uint32_t{rgba[i][0]} << 16 | uint32_t{rgba[i][1]} << 8 | rgba[i][2];
  }
  return colours;
}

namespace {

// Rows of pixels through `colours`, one look-up and one store a texel.
void ConvertRowsPortable(const uint8_t* pixels, const std::array<uint32_t, 256>& colours,
                         void* texels, int pitch) {
  for (int y = 0; y < kPictureHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
    const uint8_t* from = pixels + y * kPictureWidth;
    for (int x = 0; x < kPictureWidth; ++x) row[x] = colours[from[x]];
  }
}

#ifdef __SSE2__
// ConvertRowsPortable with four look-ups a 16-byte store, two stores a step: the stores, one a
// texel, are what a plain loop runs out of first, and compilers gather them so only at their
// highest level. Two texels are joined in a 64-bit register before they go into the vector, which
// takes the vector unit one step where four 32-bit moves take three.
void ConvertRowsSse2(const uint8_t* pixels, const std::array<uint32_t, 256>& colours, void* texels,
                     int pitch) {
  for (int y = 0; y < kPictureHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
    const uint8_t* from = pixels + y * kPictureWidth;
    static_assert(kPictureWidth % 8 == 0);
    const auto two = [&](int x) {
      return static_cast<long long>(uint64_t{colours[from[x]]} | uint64_t{colours[from[x + 1]]}
                                                                     << 32);
    };
    const auto four = [&](int x) { return _mm_set_epi64x(two(x + 2), two(x)); };
    for (int x = 0; x < kPictureWidth; x += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), four(x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), four(x + 4));
    }
  }
}
#endif

#ifdef TILEDEMO_HOST_NEON
// One byte of each of 16 texels from the 256-byte plane `plane` (four 64-byte tables): each
// table looks up the pixels less its start, and a look-up past a table's end gives 0.
inline uint8x16_t LookUp(const uint8x16x4_t* plane, uint8x16_t pixels) {
  const uint8x16_t quarter = vdupq_n_u8(64);
  uint8x16_t out = vqtbl4q_u8(plane[0], pixels);
  for (int q = 1; q < 4; ++q) {
    pixels = vsubq_u8(pixels, quarter);
    out = vorrq_u8(out, vqtbl4q_u8(plane[q], pixels));
  }
  return out;
}

// The rows 16 pixels a step: the colours as three planes of bytes (blue, green, red) looked up
// with table look-ups, then stored interleaved with the opaque alpha.
void ConvertRowsNeon(const uint8_t* pixels, const std::array<uint32_t, 256>& colours, void* texels,
                     int pitch) {
  static_assert(kPictureWidth % 16 == 0);
  alignas(16) uint8_t planes[3][256];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) planes[c][i] = static_cast<uint8_t>(colours[i] >> (8 * c));
  }
  uint8x16x4_t plane[3][4];
  for (int c = 0; c < 3; ++c) {
    for (int q = 0; q < 4; ++q) plane[c][q] = vld1q_u8_x4(planes[c] + 64 * q);
  }
  for (int y = 0; y < kPictureHeight; ++y) {
    const uint8_t* from = pixels + y * kPictureWidth;
    uint8_t* row = static_cast<uint8_t*>(texels) + y * pitch;
    for (int x = 0; x < kPictureWidth; x += 16, from += 16, row += 64) {
      const uint8x16_t p = vld1q_u8(from);
      uint8x16x4_t bgra;
      bgra.val[0] = LookUp(plane[0], p);
      bgra.val[1] = LookUp(plane[1], p);
      bgra.val[2] = LookUp(plane[2], p);
      bgra.val[3] = vdupq_n_u8(0xFF);
      vst4q_u8(row, bgra);
    }
  }
}
#endif

#ifdef TILEDEMO_HOST_VBMI
#define TILEDEMO_VBMI_CODE __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// One byte of each of 64 texels: the 256-byte plane `plane` (four registers) looked up by the 64
// pixels, two 128-byte permutes and the pixels' top bits choosing between them.
TILEDEMO_VBMI_CODE inline __m512i LookUp(const __m512i* plane, __m512i pixels, __mmask64 high) {
  const __m512i low_half = _mm512_permutex2var_epi8(plane[0], pixels, plane[1]);
  const __m512i high_half = _mm512_permutex2var_epi8(plane[2], pixels, plane[3]);
  return _mm512_mask_blend_epi8(high, low_half, high_half);
}

// The byte and word interleaves of ConvertRowsVbmi work inside each 16-byte lane: texels
// j*16..j*16+15 come out of lane L's bytes 4j..4j+3 for L = 0..3, so the pixels are put in that
// order first.
alignas(64) constexpr std::array<uint8_t, 64> kVbmiOrder = [] {
  std::array<uint8_t, 64> order{};
  for (int lane = 0; lane < 4; ++lane) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) {
        order[16 * lane + 4 * j + k] = static_cast<uint8_t>(16 * j + 4 * lane + k);
      }
    }
  }
  return order;
}();

// ConvertRows 64 pixels a step: the colours as three planes of bytes (blue, green, red) looked up
// with byte permutes, then interleaved with the opaque alpha into texels.
TILEDEMO_VBMI_CODE void ConvertRowsVbmi(const uint8_t* pixels,
                                        const std::array<uint32_t, 256>& colours, void* texels,
                                        int pitch) {
  static_assert(kPictureWidth % 64 == 0);
  alignas(64) uint8_t planes[3][256];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) planes[c][i] = static_cast<uint8_t>(colours[i] >> (8 * c));
  }
  __m512i plane[3][4];
  for (int c = 0; c < 3; ++c) {
    for (int q = 0; q < 4; ++q) plane[c][q] = _mm512_load_si512(planes[c] + 64 * q);
  }
  const __m512i reorder = _mm512_load_si512(kVbmiOrder.data());
  const __m512i opaque = _mm512_set1_epi8(static_cast<char>(0xFF));
  for (int y = 0; y < kPictureHeight; ++y) {
    const uint8_t* from = pixels + y * kPictureWidth;
    uint8_t* row = static_cast<uint8_t*>(texels) + y * pitch;
    for (int x = 0; x < kPictureWidth; x += 64, from += 64, row += 256) {
      const __m512i p = _mm512_permutexvar_epi8(reorder, _mm512_loadu_si512(from));
      const __mmask64 high = _mm512_movepi8_mask(p);
      const __m512i blue = LookUp(plane[0], p, high);
      const __m512i green = LookUp(plane[1], p, high);
      const __m512i red = LookUp(plane[2], p, high);
      const __m512i bg_low = _mm512_unpacklo_epi8(blue, green);
      const __m512i bg_high = _mm512_unpackhi_epi8(blue, green);
      const __m512i ra_low = _mm512_unpacklo_epi8(red, opaque);
      const __m512i ra_high = _mm512_unpackhi_epi8(red, opaque);
      _mm512_storeu_si512(row, _mm512_unpacklo_epi16(bg_low, ra_low));
      _mm512_storeu_si512(row + 64, _mm512_unpackhi_epi16(bg_low, ra_low));
      _mm512_storeu_si512(row + 128, _mm512_unpacklo_epi16(bg_high, ra_high));
      _mm512_storeu_si512(row + 192, _mm512_unpackhi_epi16(bg_high, ra_high));
    }
  }
}
#endif

}  // namespace

const char* ConversionName(Conversion conversion) {
  switch (conversion) {
    case Conversion::kPortable:
      return "portable";
    case Conversion::kSse2:
      return "SSE2";
    case Conversion::kVbmi:
      return "AVX-512 VBMI";
    case Conversion::kNeon:
      return "NEON";
  }
  return "?";
}

bool CanConvert(Conversion conversion) {
  switch (conversion) {
    case Conversion::kPortable:
      return true;
    case Conversion::kSse2:
#ifdef __SSE2__
      return true;
#else
      return false;
#endif
    case Conversion::kVbmi: {
#ifdef TILEDEMO_HOST_VBMI
      static const bool vbmi = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
      }();
      return vbmi;
#else
      return false;
#endif
    }
    case Conversion::kNeon:
#ifdef TILEDEMO_HOST_NEON
      return true;
#else
      return false;
#endif
  }
  return false;
}

Conversion ConversionForLevel(std::string_view level) {
  if (level == "avx512" && CanConvert(Conversion::kVbmi)) return Conversion::kVbmi;
  if ((level == "avx512" || level == "sse2") && CanConvert(Conversion::kSse2)) {
    return Conversion::kSse2;
  }
  if (level == "neon" && CanConvert(Conversion::kNeon)) return Conversion::kNeon;
  return Conversion::kPortable;
}

void ConvertPicture(Conversion conversion, std::span<const uint8_t> pixels,
                    std::span<const uint8_t, 768> dac, bool graphics, void* texels, int pitch) {
  if (!graphics) {
    for (int y = 0; y < kPictureHeight; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
      for (int x = 0; x < kPictureWidth; ++x) row[x] = 0xFF000000u;
    }
    return;
  }
  const std::array<uint32_t, 256> colours = DacColours(dac);
  switch (conversion) {
#ifdef TILEDEMO_HOST_VBMI
    case Conversion::kVbmi:
      ConvertRowsVbmi(pixels.data(), colours, texels, pitch);
      return;
#endif
#ifdef __SSE2__
    case Conversion::kSse2:
      ConvertRowsSse2(pixels.data(), colours, texels, pitch);
      return;
#endif
#ifdef TILEDEMO_HOST_NEON
    case Conversion::kNeon:
      ConvertRowsNeon(pixels.data(), colours, texels, pitch);
      return;
#endif
    default:
      ConvertRowsPortable(pixels.data(), colours, texels, pitch);
  }
}

namespace {

// The conversion in use, the best there is until UseConversion sets one.
Conversion BestConversion() {
  Conversion best = Conversion::kPortable;
  for (const Conversion conversion : kConversions) {
    if (CanConvert(conversion)) best = conversion;  // kConversions has the slowest first
  }
  return best;
}
std::atomic<bool> conversion_chosen{false};
std::atomic<Conversion> chosen_conversion{Conversion::kPortable};

}  // namespace

void UseConversion(Conversion conversion) {
  if (!CanConvert(conversion)) return;
  chosen_conversion.store(conversion, std::memory_order_relaxed);
  conversion_chosen.store(true, std::memory_order_release);
}

void ConvertPicture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> dac,
                    bool graphics, void* texels, int pitch) {
  static const Conversion best = BestConversion();
  const Conversion conversion = conversion_chosen.load(std::memory_order_acquire)
                                    ? chosen_conversion.load(std::memory_order_relaxed)
                                    : best;
  ConvertPicture(conversion, pixels, dac, graphics, texels, pitch);
}

PictureScaler::Tap PictureScaler::TapFor(int i, int n, int source) {
  if (n < source) return {static_cast<int32_t>((2 * i + 1) * source / (2 * n)), 0};
  // Output pixel i covers [i * source / n, (i + 1) * source / n) of the picture, less than one
  // pixel: all of `first`, or the end of `first` and the start of the next.
  const int first = i * source / n;
  const int over = (i + 1) * source - (first + 1) * n;  // in units of 1 / n of a picture pixel
  if (over <= 0) return {first, 0};
  return {first, static_cast<uint32_t>((over * 256 + source / 2) / source)};
}

void PictureScaler::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  columns_.resize(static_cast<size_t>(width_));
  rows_.resize(static_cast<size_t>(height_));
  for (int x = 0; x < width_; ++x) columns_[x] = TapFor(x, width_, kPictureWidth);
  for (int y = 0; y < height_; ++y) rows_[y] = TapFor(y, height_, kPictureHeight);
  for (auto& wide : wide_) wide.assign(static_cast<size_t>(width_), 0);
}

void PictureScaler::ScaleRow(const uint8_t* row, const std::array<uint32_t, 256>& colours,
                             uint32_t* out) const {
  const Tap* tap = columns_.data();
  for (int x = 0; x < width_; ++x, ++tap) {
    const uint32_t c = colours[row[tap->first]];
    out[x] = tap->weight == 0 ? c : Mix(c, colours[row[tap->first + 1]], tap->weight);
  }
}

void PictureScaler::Scale(std::span<const uint8_t> pixels, const std::array<uint32_t, 256>& colours,
                          void* texels, int pitch) {
  // Picture row r is made output-wide once, into wide_[r % 2]: the output rows visit picture
  // rows in order and need at most two neighbours at a time.
  wide_row_[0] = wide_row_[1] = -1;
  const auto wide = [&](int r) -> const uint32_t* {
    std::vector<uint32_t>& slot = wide_[r & 1];
    if (wide_row_[r & 1] != r) {
      ScaleRow(pixels.data() + r * kPictureWidth, colours, slot.data());
      wide_row_[r & 1] = r;
    }
    return slot.data();
  };
  const size_t row_bytes = static_cast<size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
    const Tap tap = rows_[y];
    const uint32_t* a = wide(tap.first);
    if (tap.weight == 0) {
      std::memcpy(out, a, row_bytes);
      continue;
    }
    MixRows(a, wide(tap.first + 1), tap.weight, out, width_);
  }
}

}  // namespace host

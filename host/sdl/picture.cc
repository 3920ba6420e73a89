// Mode 13h pixels to host texels, at the picture's size or scaled to the window's.
#include "host/sdl/picture.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "host/sdl/geometry.h"
#include "pc/emulator/vga.h"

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

void ConvertPicture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> dac,
                    bool graphics, void* texels, int pitch) {
  const std::array<uint32_t, 256> colours = DacColours(dac);
  for (int y = 0; y < kPictureHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
    if (!graphics) {
      for (int x = 0; x < kPictureWidth; ++x) row[x] = 0xFF000000u;
      continue;
    }
    const uint8_t* from = pixels.data() + y * kPictureWidth;
#ifdef __SSE2__
    // Four look-ups a 16-byte store, two stores a step: the stores, one a texel, are what a
    // plain loop runs out of first, and compilers gather them so only at their highest level.
    static_assert(kPictureWidth % 8 == 0);
    const auto four = [&](int x) {
      return _mm_setr_epi32(
          static_cast<int>(colours[from[x]]), static_cast<int>(colours[from[x + 1]]),
          static_cast<int>(colours[from[x + 2]]), static_cast<int>(colours[from[x + 3]]));
    };
    for (int x = 0; x < kPictureWidth; x += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), four(x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), four(x + 4));
    }
#else
    for (int x = 0; x < kPictureWidth; ++x) row[x] = colours[from[x]];
#endif
  }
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

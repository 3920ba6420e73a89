// The VGA's picture in host colours: mode 13h pixels through the DAC, as 32-bit ARGB texels, at
// its own size or scaled to the window's picture rectangle.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace host {

// 256 ARGB colours from the DAC's 768 6-bit components. Each component's top bits are repeated
// in the two low bits, so 00h stays black and 3Fh becomes full FFh.
std::array<uint32_t, 256> DacColours(std::span<const uint8_t, 768> dac);

// Writes 320 x 200 pixels (one byte each, row after row) as texels into rows `pitch` bytes
// apart; without `graphics` (a text mode, which the window does not show) every texel is black.
void ConvertPicture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> dac,
                    bool graphics, void* texels, int pitch);

// The ways ConvertPicture can work: a row at a time with table look-ups (everywhere; SSE2 gathers
// four look-ups into one store), 64 pixels a step with byte permutes (processors with AVX-512
// VBMI), or 16 a step with NEON's table look-ups (64-bit ARM). It uses the best the processor
// has unless UseConversion chose one.
enum class Conversion { kPortable, kSse2, kVbmi, kNeon };
inline constexpr Conversion kConversions[] = {Conversion::kPortable, Conversion::kSse2,
                                              Conversion::kVbmi, Conversion::kNeon};
const char* ConversionName(Conversion conversion);
bool CanConvert(Conversion conversion);
// The conversion of a SIMD level by its name (TILEDEMO_SIMD's words): avx512 is VBMI where the
// processor has it and SSE2 otherwise; a level with no conversion of its own is the portable one.
Conversion ConversionForLevel(std::string_view level);
// The conversion ConvertPicture uses from now on; CanConvert must allow it.
void UseConversion(Conversion conversion);
// ConvertPicture in the given way, which CanConvert must allow.
void ConvertPicture(Conversion conversion, std::span<const uint8_t> pixels,
                    std::span<const uint8_t, 768> dac, bool graphics, void* texels, int pitch);

// Makes the window's picture at any size in one pass, from the 320 x 200 pixels and their colours:
// each output pixel is the mix of the picture's pixels that its area covers. Enlarged, an output
// pixel covers at most two pixels of the picture in each direction, so every pixel keeps a sharp
// body of whole output pixels and only the line where two meet is blended (at 960 x 720: columns
// 3 wide, rows 3 or 4 tall with one blended row between). Shrunk, each output pixel takes the
// pixel under its centre.
class PictureScaler {
 public:
  // The output size; the spans of each output row and column are worked out here, once.
  void Resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Writes width() x height() texels into rows `pitch` bytes apart.
  void Scale(std::span<const uint8_t> pixels, const std::array<uint32_t, 256>& colours,
             void* texels, int pitch);

  // Where output coordinate i of n, over a picture side of `source` pixels, takes its colour:
  // `weight` 256ths of pixel first + 1 and the rest of pixel first.
  struct Tap {
    int32_t first = 0;
    uint32_t weight = 0;
  };
  static Tap TapFor(int i, int n, int source);

 private:
  // The picture's row `y` enlarged to the output width, into `out`.
  void ScaleRow(const uint8_t* row, const std::array<uint32_t, 256>& colours, uint32_t* out) const;

  int width_ = 0, height_ = 0;
  std::vector<Tap> columns_, rows_;
  // The last two picture rows made output-wide, and which rows they are.
  std::vector<uint32_t> wide_[2];
  int wide_row_[2] = {-1, -1};
};

}  // namespace host

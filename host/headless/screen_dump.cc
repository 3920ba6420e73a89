// PNG and raw dumps of the emulated screen.
#include "host/headless/screen_dump.h"

#include <zlib.h>

#include <cstring>

#include "host/files/output_file.h"
#include "host/files/png_bytes.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/memory.h"

namespace host {
namespace {

constexpr int kWidth = pc::kScreenWidth, kHeight = pc::kScreenHeight;

// A pHYs chunk right after the header: 6 pixels a unit across and 5 down, so a viewer that
// honours it shows each pixel 1.2 times as tall as wide, as the CRT showed mode 13h. The
// simplified libpng writer has no way to add a chunk, so it goes into the finished bytes.
void AddPixelAspect(std::string& png) {
  constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;  // signature, then the IHDR chunk
  auto word = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const std::string body = "pHYs" + word(kPixelsPerUnitAcross) + word(kPixelsPerUnitDown) + '\0';
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), body.size());
  png.insert(kAfterHeader, word(static_cast<uint32_t>(body.size() - 4)) + body +
                               word(static_cast<uint32_t>(crc)));
}

}  // namespace

std::string ScreenRgb(const pc::EmulatedPc& machine) {
  const auto video = machine.memory().Span(pc::kVideoSegment, 0, kWidth * kHeight);
  const std::array<pc::Rgba8, 256> colours = pc::DacRgba(machine.vga().dac());
  std::string rgb(kWidth * kHeight * 3, '\0');
  for (int i = 0; i < kWidth * kHeight; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<char>(colours[video[i]][c]);
  }
  return rgb;
}

bool WriteScreenRaw(const pc::EmulatedPc& machine, const std::string& path, std::string& error) {
  const auto video = machine.memory().Span(pc::kVideoSegment, 0, kWidth * kHeight);
  return WriteOutputFile(path, {reinterpret_cast<const char*>(video.data()), video.size()}, error);
}

bool WritePalette(const pc::EmulatedPc& machine, const std::string& path, std::string& error) {
  const pc::Palette& dac = machine.vga().dac();
  return WriteOutputFile(path, {reinterpret_cast<const char*>(dac.data()), dac.size()}, error);
}

bool WriteScreenPng(const pc::EmulatedPc& machine, const std::string& path, std::string& error) {
  const std::string rgb = ScreenRgb(machine);
  // Made in memory and written as any other output file: libpng's own file writer removes the
  // file it could not finish, whatever was there before.
  std::string png;
  if (!EncodePng(kWidth, kHeight, PngPixels::kRgb, rgb.data(), {}, png, error)) {
    error = path + ": " + error;
    return false;
  }
  AddPixelAspect(png);
  return WriteOutputFile(path, png, error);
}

}  // namespace host

// PNG and raw dumps of the emulated screen.
#include "host/headless/screen_dump.h"

#include <cstring>

#include "host/files/output_file.h"
#include "host/files/png_bytes.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/memory.h"

namespace host {
namespace {

constexpr int kWidth = pc::kScreenWidth, kHeight = pc::kScreenHeight;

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
  // Video memory's own indices under the DAC's colours, with a pHYs chunk of 6 pixels a unit
  // across and 5 down, so a viewer that honours it shows each pixel 1.2 times as tall as wide,
  // as the CRT showed mode 13h. Made in memory and written as any other output file: libpng's
  // own file writer removes the file it could not finish, whatever was there before.
  const auto video = machine.memory().Span(pc::kVideoSegment, 0, kWidth * kHeight);
  const std::array<pc::Rgba8, 256> colours = pc::DacRgba(machine.vga().dac());
  std::string png;
  if (!EncodePalettePng(kWidth, kHeight, video.data(), colours,
                        {kPixelsPerUnitAcross, kPixelsPerUnitDown}, png, error)) {
    error = path + ": " + error;
    return false;
  }
  return WriteOutputFile(path, png, error);
}

}  // namespace host

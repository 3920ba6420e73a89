// Writing what the emulated display shows: a PNG in the DAC's colours, the raw 64,000 bytes of
// video memory, or the 768 DAC bytes.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class EmulatedPc;
}

namespace host {

// The pixel aspect the PNGs carry: 5:6, each pixel 1.2 times as tall as wide.
inline constexpr uint32_t kPixelsPerUnitAcross = 6;
inline constexpr uint32_t kPixelsPerUnitDown = 5;

// Each returns false with `error` set when the file cannot be written.
bool WriteScreenPng(const pc::EmulatedPc& machine, const std::string& path, std::string& error);
bool WriteScreenRaw(const pc::EmulatedPc& machine, const std::string& path, std::string& error);
bool WritePalette(const pc::EmulatedPc& machine, const std::string& path, std::string& error);

// The 320 x 200 picture as 8-bit RGB, row by row.
std::string ScreenRgb(const pc::EmulatedPc& machine);

}  // namespace host

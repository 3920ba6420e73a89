// PNG and raw dumps of the emulated screen.
#include "host/headless/screen_dump.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pc/emulator/emulated_pc.h"

namespace host {
namespace {

constexpr int kWidth = 320, kHeight = 200;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f || std::fwrite(data, 1, size, f.get()) != size) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (std::fclose(f.release()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string ScreenRgb(const pc::EmulatedPc& machine) {
  const auto video = machine.memory().Span(pc::kVideoSegment, 0, kWidth * kHeight);
  const pc::Palette& dac = machine.vga().dac();
  std::string rgb(kWidth * kHeight * 3, '\0');
  for (int i = 0; i < kWidth * kHeight; ++i) {
    for (int c = 0; c < 3; ++c) {
      rgb[i * 3 + c] = static_cast<char>(pc::DacComponentTo8Bit(dac[video[i] * 3 + c]));
    }
  }
  return rgb;
}

bool WriteScreenRaw(const pc::EmulatedPc& machine, const std::string& path, std::string& error) {
  const auto video = machine.memory().Span(pc::kVideoSegment, 0, kWidth * kHeight);
  return WriteBytes(path, video.data(), video.size(), error);
}

bool WritePalette(const pc::EmulatedPc& machine, const std::string& path, std::string& error) {
  const pc::Palette& dac = machine.vga().dac();
  return WriteBytes(path, dac.data(), dac.size(), error);
}

bool WriteScreenPng(const pc::EmulatedPc& machine, const std::string& path, std::string& error) {
  const std::string rgb = ScreenRgb(machine);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), kWidth * 3, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace host

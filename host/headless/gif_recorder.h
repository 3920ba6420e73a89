// A recording of what the display shows as an animated GIF: a frame for each change of the
// picture, its delay the 70 Hz ticks it lasted, the DAC's colours as the palette, and each frame
// written only where the picture changed since the one before.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/headless/output_file.h"
#include "pc/emulator/vga.h"

struct GifFileType;

namespace host {

class GifRecorder {
 public:
  GifRecorder() = default;
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Starts the file beside `path`, which Finish puts in its place; false with `error` set when
  // it cannot.
  bool Open(const std::string& path, std::string& error);

  // The 320 x 200 picture of mode 13h and the DAC as the display shows them from frame `tick`
  // on (ticks count 70 Hz frames and never go back). A picture like the one before adds
  // nothing; one that another replaces within the same tick is never shown.
  void Frame(std::span<const uint8_t> pixels, const pc::Palette& dac, uint64_t tick);

  // Ends the recording at `tick`, the last picture shown for at least one frame, and closes
  // the file; false with `error` set when it could not be written whole.
  bool Finish(uint64_t tick, std::string& error);

 private:
  struct Picture {
    std::vector<uint8_t> pixels;
    pc::Palette dac{};
  };
  // Writes `picture` to be shown for `ticks` frames.
  void Write(const Picture& picture, uint64_t ticks);
  void Failed(const char* what, int code);

  GifFileType* gif_ = nullptr;
  std::string path_;
  OutputFile output_;
  std::string error_;
  bool have_pending_ = false;
  Picture pending_;
  uint64_t pending_tick_ = 0;
  bool have_written_ = false;
  Picture written_;  // what the GIF shows after its last frame
  pc::Palette global_{};
  uint64_t written_ticks_ = 0;  // frames the written frames take together
};

}  // namespace host

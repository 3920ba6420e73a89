// A recording of what the display shows as an animated GIF: the picture as it stands at each
// instant of a fixed rate (at most 50 a second, since browsers play a delay of 1/100 s as
// 1/10 s), merged into one frame while it stays the same, the DAC's colours as the palette, and
// each frame written only where the picture changed since the one before.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "pc/emulator/hardware/vga.h"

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

  // Pictures a second, from 1 to kMaxRate; set before the first frame.
  static constexpr int kMaxRate = 50;
  void set_rate(int frames_per_second) { rate_ = frames_per_second; }

  // The 320 x 200 picture of mode 13h and the DAC as the display shows them from frame `tick`
  // on (ticks count 70 Hz frames and never go back; the first picture's tick is the
  // recording's start). A picture like the one before adds nothing; one that is gone before the
  // next instant of the rate is never shown.
  void Frame(std::span<const uint8_t> pixels, const pc::Palette& dac, uint64_t tick);

  // Ends the recording at `tick`, the last picture shown for at least one instant, and closes
  // the file; false with `error` set when it could not be written whole.
  bool Finish(uint64_t tick, std::string& error);

 private:
  struct Picture {
    std::vector<uint8_t> pixels;
    pc::Palette dac{};
    friend bool operator==(const Picture&, const Picture&) = default;
  };
  // The first instant of the rate at or after `tick`.
  uint64_t InstantAt(uint64_t tick) const;
  // The instants from next_instant_ up to `until` show `picture`.
  void Cover(const Picture& picture, uint64_t until);
  // Writes `picture` to be shown from instant `from` to instant `to`.
  void Write(const Picture& picture, uint64_t from, uint64_t to);
  // Writes the frame's control block and `picture`'s rectangle that differs from written_.
  void WriteFrame(const Picture& picture, uint64_t delay);
  void Failed(const char* what, int code);

  GifFileType* gif_ = nullptr;
  std::string path_;
  OutputFile output_;
  std::string error_;
  int rate_ = kMaxRate;
  uint64_t start_tick_ = 0;
  bool have_pending_ = false;
  Picture pending_;  // the picture on the display now
  // The frame still growing: its picture and the instant it starts at; next_instant_ is the
  // first instant not yet given a picture.
  bool have_open_ = false;
  Picture open_;
  uint64_t open_from_ = 0;
  uint64_t next_instant_ = 0;
  bool have_written_ = false;
  Picture written_;  // what the GIF shows after its last frame
  pc::Palette global_{};
};

}  // namespace host

// The GIF recording, written with giflib as the frames come.
#include "host/headless/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/headless/output_file.h"

namespace host {
namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr uint64_t kFramesPerSecond = 70;

// The time of frame `tick` in the GIF's hundredths of a second. Frame delays are differences of
// these, so 70 frames a second come out as delays of 1 and 2 that never drift.
uint64_t Centiseconds(uint64_t tick) {
  return (tick * 100 + kFramesPerSecond / 2) / kFramesPerSecond;
}

ColorMapObject* ColourMap(const pc::Palette& dac) {
  const std::array<pc::Rgba8, 256> rgba = pc::DacRgba(dac);
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {rgba[i][0], rgba[i][1], rgba[i][2]};
  return GifMakeMapObject(256, colours);
}

}  // namespace

GifRecorder::~GifRecorder() {
  if (gif_) EGifCloseFile(gif_, nullptr);
  // Never finished: the output is abandoned and what was at the path stays.
}

bool GifRecorder::Open(const std::string& path, std::string& error) {
  // Written beside its name and renamed over it when finished, as the replay's other files are:
  // a failed recording leaves what was there, and a link at the path is replaced, not followed.
  if (!output_.Open(path, error)) return false;
  // giflib closes the descriptor it writes to; the output keeps its own to put the file in place.
  const int fd = ::fcntl(output_.fd(), F_DUPFD_CLOEXEC, 0);
  int code = 0;
  if (fd < 0 || !(gif_ = EGifOpenFileHandle(fd, &code))) {
    error = path + ": " + (fd < 0 ? std::strerror(errno) : GifErrorString(code));
    if (fd >= 0) ::close(fd);
    output_.Abandon();
    return false;
  }
  path_ = path == "-" ? "standard output" : path;
  EGifSetGifVersion(gif_, true);  // for the frame delays and the loop
  return true;
}

void GifRecorder::Failed(const char* what, int code) {
  if (error_.empty()) error_ = path_ + ": " + what + ": " + GifErrorString(code);
}

void GifRecorder::Frame(std::span<const uint8_t> pixels, const pc::Palette& dac, uint64_t tick) {
  if (!gif_ || pixels.size() != kWidth * kHeight) return;
  if (have_pending_ && dac == pending_.dac &&
      std::equal(pixels.begin(), pixels.end(), pending_.pixels.begin()))
    return;
  if (have_pending_ && tick > pending_tick_) Write(pending_, tick - pending_tick_);
  pending_.pixels.assign(pixels.begin(), pixels.end());
  pending_.dac = dac;
  pending_tick_ = tick;
  have_pending_ = true;
}

void GifRecorder::Write(const Picture& picture, uint64_t ticks) {
  if (!error_.empty()) return;
  if (!have_written_) {
    global_ = picture.dac;
    ColorMapObject* map = ColourMap(global_);
    const int ok = EGifPutScreenDesc(gif_, kWidth, kHeight, 8, 0, map);
    GifFreeMapObject(map);
    if (ok != GIF_OK) return Failed("screen", gif_->Error);
    // Played over and over, as a picture in a page is.
    static const char kLoop[] = "NETSCAPE2.0";
    static const uint8_t kForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, kLoop) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, kForever) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
      return Failed("loop", gif_->Error);
  }

  // The rectangle that changed; all of it when the colours did, since a frame's own palette
  // covers only its own rectangle.
  int left = 0, top = 0, right = kWidth - 1, bottom = kHeight - 1;
  const bool new_colours = picture.dac != (have_written_ ? written_.dac : global_);
  if (have_written_ && !new_colours) {
    left = kWidth, top = kHeight, right = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (picture.pixels[y * kWidth + x] == written_.pixels[y * kWidth + x]) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    // Nothing changed (a picture came and went within one tick): one pixel, as it was.
    if (right < 0) left = right = top = bottom = 0;
  }

  const uint64_t start = written_ticks_, end = written_ticks_ + ticks;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime =
      static_cast<int>(std::min<uint64_t>(Centiseconds(end) - Centiseconds(start), 0xFFFF));
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK)
    return Failed("frame", gif_->Error);

  const bool local = have_written_ && picture.dac != global_;
  ColorMapObject* map = local ? ColourMap(picture.dac) : nullptr;
  const int width = right - left + 1, height = bottom - top + 1;
  int ok = EGifPutImageDesc(gif_, left, top, width, height, false, map);
  if (map) GifFreeMapObject(map);
  if (ok != GIF_OK) return Failed("frame", gif_->Error);
  std::vector<GifPixelType> row(static_cast<size_t>(width));
  for (int y = top; y <= bottom && ok == GIF_OK; ++y) {
    std::copy_n(&picture.pixels[y * kWidth + left], width, row.begin());
    ok = EGifPutLine(gif_, row.data(), width);
  }
  if (ok != GIF_OK) return Failed("frame", gif_->Error);
  written_ = picture;
  have_written_ = true;
  written_ticks_ = end;
}

bool GifRecorder::Finish(uint64_t tick, std::string& error) {
  if (!gif_) {
    error = "no recording open";
    return false;
  }
  if (have_pending_) Write(pending_, tick > pending_tick_ ? tick - pending_tick_ : 1);
  int code = 0;
  // A recording with no frame at all is a screen and nothing else.
  if (!have_written_ && error_.empty()) {
    ColorMapObject* map = ColourMap(pc::DefaultPalette());
    if (EGifPutScreenDesc(gif_, kWidth, kHeight, 8, 0, map) != GIF_OK)
      Failed("screen", gif_->Error);
    GifFreeMapObject(map);
  }
  if (EGifCloseFile(gif_, &code) != GIF_OK && error_.empty())
    error_ = path_ + ": " + GifErrorString(code);
  gif_ = nullptr;
  if (error_.empty())
    output_.Finish(error_);
  else
    output_.Abandon();
  error = error_;
  return error_.empty();
}

}  // namespace host

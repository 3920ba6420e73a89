// The GIF recording, written with giflib as the frames come.
#include "host/headless/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/files/output_file.h"
#include "pc/memory.h"

namespace host {
namespace {

constexpr int kWidth = pc::kScreenWidth, kHeight = pc::kScreenHeight;
constexpr uint64_t kTicksPerSecond = pc::Vga::kFramesPerSecond;  // a pass of the loop a frame
constexpr uint64_t kMaxDelay = 0xFFFF;  // the most a frame's delay field holds

// The time of instant `instant` of `rate` in the GIF's hundredths of a second. Frame delays are
// differences of these, so the frames never drift from the time they were made in: at 50 a
// second every delay is 2, at 30 they are 3 and 4.
uint64_t Centiseconds(uint64_t instant, int rate) {
  const auto r = static_cast<uint64_t>(rate);
  return (instant * 100 + r / 2) / r;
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

uint64_t GifRecorder::InstantAt(uint64_t tick) const {
  const uint64_t since = tick > start_tick_ ? tick - start_tick_ : 0;
  const auto rate = static_cast<uint64_t>(std::clamp(rate_, 1, kMaxRate));
  return (since * rate + kTicksPerSecond - 1) / kTicksPerSecond;
}

void GifRecorder::Frame(std::span<const uint8_t> pixels, const pc::Palette& dac, uint64_t tick) {
  if (!gif_ || pixels.size() != kWidth * kHeight) return;
  if (have_pending_ && dac == pending_.dac &&
      std::equal(pixels.begin(), pixels.end(), pending_.pixels.begin()))
    return;
  if (have_pending_) {
    Cover(pending_, InstantAt(tick));
  } else {
    start_tick_ = tick;
  }
  pending_.pixels.assign(pixels.begin(), pixels.end());
  pending_.dac = dac;
  have_pending_ = true;
}

void GifRecorder::Cover(const Picture& picture, uint64_t until) {
  if (until <= next_instant_) return;  // gone before the next instant: never shown
  if (!have_open_ || !(open_ == picture)) {
    if (have_open_) Write(open_, open_from_, next_instant_);
    open_ = picture;
    open_from_ = next_instant_;
    have_open_ = true;
  }
  next_instant_ = until;
}

void GifRecorder::Write(const Picture& picture, uint64_t from, uint64_t to) {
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
  // A still picture longer than one delay holds goes on in frames of one unchanged pixel.
  const int rate = std::clamp(rate_, 1, kMaxRate);
  uint64_t delay = Centiseconds(to, rate) - Centiseconds(from, rate);
  do {
    const uint64_t part = std::min(delay, kMaxDelay);
    WriteFrame(picture, part);
    delay -= part;
  } while (delay > 0 && error_.empty());
}

void GifRecorder::WriteFrame(const Picture& picture, uint64_t delay) {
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
    // Nothing changed (the same picture goes on, or came back): one pixel, as it was.
    if (right < 0) left = right = top = bottom = 0;
  }

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = static_cast<int>(delay);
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
}

bool GifRecorder::Finish(uint64_t tick, std::string& error) {
  if (!gif_) {
    error = "no recording open";
    return false;
  }
  if (have_pending_) {
    const uint64_t end = std::max<uint64_t>(InstantAt(tick), 1);
    if (end > next_instant_) {
      Cover(pending_, end);
    } else if (!(open_ == pending_)) {
      // The last picture came after the last instant; it is what the run ends on, so it takes
      // that instant from the frame before it.
      if (next_instant_ - open_from_ > 1) {
        Write(open_, open_from_, next_instant_ - 1);
        open_from_ = next_instant_ - 1;
      }
      open_ = pending_;
    }
    Write(open_, open_from_, next_instant_);
  }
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

// Letterboxing and window sizing of the picture.
#include "host/sdl/geometry.h"

#include <algorithm>

namespace host {

Rect PictureRect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Rect r;
  if (width * kAspectHeight >= height * kAspectWidth) {
    // Bars left and right. Widths are rounded to the nearest pixel.
    r.h = height;
    r.w = std::max(1, (height * kAspectWidth * 2 + kAspectHeight) / (kAspectHeight * 2));
  } else {
    r.w = width;
    r.h = std::max(1, (width * kAspectHeight * 2 + kAspectWidth) / (kAspectWidth * 2));
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

int DefaultScale(int usable_width, int usable_height) {
  const int scale_x = usable_width * 85 / 100 / kAspectWidth;
  const int scale_y = usable_height * 85 / 100 / kAspectHeight;
  return std::max(1, std::min(scale_x, scale_y));
}

Factors UpscaleFactors(int dest_width, int dest_height) {
  return {std::max(1, (dest_width + kPictureWidth - 1) / kPictureWidth),
          std::max(1, (dest_height + kPictureHeight - 1) / kPictureHeight)};
}

}  // namespace host

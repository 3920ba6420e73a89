// Where the 4:3 picture lies in the window and how large the window starts: 320 x 200 pixels
// shown 1.2 times taller, as a CRT showed mode 13h, centred between black bars.
#pragma once

#include "pc/memory.h"

namespace host {

inline constexpr int kPictureWidth = pc::kScreenWidth;
inline constexpr int kPictureHeight = pc::kScreenHeight;
// The picture as it looks on the tube: 320 x 240 units, 4:3.
inline constexpr int kAspectWidth = kPictureWidth;
inline constexpr int kAspectHeight = 240;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle that fits in an output of `width` x `height`, centred.
Rect PictureRect(int width, int height);

// The largest whole multiple of 320 x 240 that fits in 85% of the usable desktop; at least 1.
int DefaultScale(int usable_width, int usable_height);

// Whole-number factors for the nearest-neighbour stage: the smallest multiple of 320 x 200 at
// least as large as the destination. The smoothing stage after it then only shrinks, each
// block by less than one destination pixel, so every pixel keeps a sharp body of one size and
// only its edges are blended.
struct Factors {
  int x = 1, y = 1;
  friend constexpr bool operator==(const Factors&, const Factors&) = default;
};
Factors UpscaleFactors(int dest_width, int dest_height);

}  // namespace host

// What every frame of the benchmark is drawn from: the viewer started on the sample map and tiles
// at the two views that are timed, and the tiles, map window and colours it holds, so that each
// peer draws the same frame DrawView draws and can be held against it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/memory.h"
namespace pc {
class FileSystem;
}

namespace bench {

inline constexpr int kWidth = pc::kScreenWidth;
inline constexpr int kHeight = pc::kScreenHeight;
inline constexpr int kPixels = kWidth * kHeight;
inline constexpr int kTile = 16;
inline constexpr int kColumns = 22;  // window columns, the outer loop
inline constexpr int kRows = 14;     // window rows, the inner loop

struct View {
  int fine_x, fine_y;
  std::string Name() const;
};
// The view after 13 passes with Left held, and the start view.
inline constexpr View kViews[] = {{7, 5}, {20, 5}};

// A viewer started on the sample data, moved to one of the views.
class ViewerAtView {
 public:
  ViewerAtView(const char* data_dir, const View& view);
  // The same on files already made (the page's benchmark has the samples in memory).
  ViewerAtView(std::shared_ptr<pc::FileSystem> files, const View& view);
  ~ViewerAtView();
  void DrawView();
  // The 64,000 bytes of video memory, where DrawView's ShowBuffer puts the frame.
  std::span<const uint8_t> Screen() const;
  std::span<const uint8_t, 768> Dac() const;
  // The two tile images' pixels, the window's tile kinds, read from the program's arrays.
  std::array<std::array<uint8_t, kTile * kTile>, 2> Tiles() const;
  // Tile kind of window cell (i, j): 0 grass, 1 water, -1 nothing.
  std::array<std::array<int8_t, kRows>, kColumns> Kinds() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Everything a peer needs for one view, and DrawView's frame for it.
struct Scene {
  View view;
  std::array<std::array<uint8_t, kTile * kTile>, 2> tiles;
  std::array<std::array<int8_t, kRows>, kColumns> kinds;
  std::array<uint8_t, 768> dac;
  std::array<uint32_t, 256> colours;  // the window's ARGB colours of the DAC
  std::vector<uint8_t> frame;         // DrawView's screen
};

// One frame by a peer: clear the back buffer, draw the window's tiles keyed on colour 0 at
// (16 i - FineX, 16 j - FineY), copy the buffer to a screen.
class FramePeer {
 public:
  virtual ~FramePeer() = default;
  virtual void Frame(const View& view) = 0;
  virtual void ReadScreen(std::span<uint8_t> out) const = 0;
};

// The per-tile floor: memset, each visible clipped tile row copied with no key test (a fixed
// 16-byte copy for a whole row), memcpy.
std::unique_ptr<FramePeer> MakeFloor(const Scene& scene);
// SDL2's software surfaces: SDL_FillRect, a colour-keyed SDL_BlitSurface per tile, a blit of
// the whole buffer to the screen surface.
std::unique_ptr<FramePeer> MakeSdlFrame(const Scene& scene);
// Allegro 4's memory bitmaps: clear_to_color, draw_sprite, blit.
std::unique_ptr<FramePeer> MakeAllegroFrame(const Scene& scene);

// The picture in host colours (320 x 200 ARGB) or scaled to an output size; `Run` is timed.
class PicturePeer {
 public:
  virtual ~PicturePeer() = default;
  virtual void Run() = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void ReadOutput(std::span<uint32_t> out) const = 0;
};

inline constexpr int kScaledWidth = 960;
inline constexpr int kScaledHeight = 720;

// SDL's 8-bit to 32-bit blit of the picture.
std::unique_ptr<PicturePeer> MakeSdlPresent(const Scene& scene);
// SDL's software renderer making the window's picture the way an accelerated renderer does it:
// a whole-number nearest-neighbour enlargement into a target texture, then a smooth shrink.
std::unique_ptr<PicturePeer> MakeSdlScale(const Scene& scene, int width, int height);

}  // namespace bench

// Allegro 4 drawing the frame with memory bitmaps: clear_to_color, draw_sprite (colour 0 is the
// mask colour of an 8-bit bitmap) and blit. In a file of its own: allegro.h defines many macros.
#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "bench/scene.h"

namespace bench {
namespace {

void InitOnce() {
  static bool done = false;
  if (done) return;
  // Memory bitmaps need no display: the system driver that has none is enough.
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
    throw std::runtime_error(std::string("install_allegro: ") + allegro_error);
  }
  done = true;
}

BITMAP* Make(int width, int height) {
  BITMAP* b = create_bitmap_ex(8, width, height);
  if (!b) throw std::runtime_error("create_bitmap_ex failed");
  return b;
}

class AllegroFrame final : public FramePeer {
 public:
  explicit AllegroFrame(const Scene& scene) : scene_(scene) {
    InitOnce();
    back_ = Make(kWidth, kHeight);
    screen_ = Make(kWidth, kHeight);
    for (int k = 0; k < 2; ++k) {
      tiles_[k] = Make(kTile, kTile);
      for (int y = 0; y < kTile; ++y) {
        std::memcpy(tiles_[k]->line[y], scene.tiles[k].data() + y * kTile, kTile);
      }
    }
  }
  ~AllegroFrame() override {
    destroy_bitmap(back_);
    destroy_bitmap(screen_);
    for (BITMAP* b : tiles_) destroy_bitmap(b);
  }

  void Frame(const View& view) override {
    clear_to_color(back_, 0);
    for (int i = 0; i < kColumns; ++i) {
      for (int j = 0; j < kRows; ++j) {
        const int kind = scene_.kinds[i][j];
        if (kind >= 0) {
          draw_sprite(back_, tiles_[kind], kTile * i - view.fine_x, kTile * j - view.fine_y);
        }
      }
    }
    blit(back_, screen_, 0, 0, 0, 0, kWidth, kHeight);
  }

  void ReadScreen(std::span<uint8_t> out) const override {
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(out.data() + y * kWidth, screen_->line[y], kWidth);
  }

 private:
  const Scene& scene_;
  BITMAP* back_;
  BITMAP* screen_;
  BITMAP* tiles_[2];
};

}  // namespace

std::unique_ptr<FramePeer> MakeAllegroFrame(const Scene& scene) {
  return std::make_unique<AllegroFrame>(scene);
}

}  // namespace bench

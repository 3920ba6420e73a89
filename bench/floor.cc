// The per-tile floor: the memory traffic of a frame with the least work a tile can cost. Each
// visible clipped row of every tile is copied with no key test, a whole row as one fixed 16-byte
// copy that the compiler makes a single load and store, a partial one with memcpy.
#include <algorithm>
#include <cstring>

#include "bench/scene.h"

namespace bench {
namespace {

class Floor final : public FramePeer {
 public:
  explicit Floor(const Scene& scene) : scene_(scene), back_(kPixels), screen_(kPixels) {}

  void Frame(const View& view) override {
    std::memset(back_.data(), 0, kPixels);
    uint8_t* back = back_.data();
    for (int i = 0; i < kColumns; ++i) {
      for (int j = 0; j < kRows; ++j) {
        const int kind = scene_.kinds[i][j];
        if (kind < 0) continue;
        const int x0 = kTile * i - view.fine_x, y0 = kTile * j - view.fine_y;
        const int c0 = std::max(0, -x0), c1 = std::min(kTile, kWidth - x0);
        const int r0 = std::max(0, -y0), r1 = std::min(kTile, kHeight - y0);
        if (c0 >= c1 || r0 >= r1) continue;
        const uint8_t* s = scene_.tiles[kind].data() + r0 * kTile;
        uint8_t* d = back + (y0 + r0) * kWidth + x0;
        if (c0 == 0 && c1 == kTile) {
          for (int r = r0; r < r1; ++r, s += kTile, d += kWidth) std::memcpy(d, s, kTile);
        } else {
          for (int r = r0; r < r1; ++r, s += kTile, d += kWidth) {
            std::memcpy(d + c0, s + c0, static_cast<size_t>(c1 - c0));
          }
        }
      }
    }
    std::memcpy(screen_.data(), back_.data(), kPixels);
  }

  void ReadScreen(std::span<uint8_t> out) const override {
    std::copy(screen_.begin(), screen_.end(), out.begin());
  }

 private:
  const Scene& scene_;
  std::vector<uint8_t> back_, screen_;
};

}  // namespace

std::unique_ptr<FramePeer> MakeFloor(const Scene& scene) { return std::make_unique<Floor>(scene); }

}  // namespace bench

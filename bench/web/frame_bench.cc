// tiledemo-frame-bench: DrawView against the per-tile floor in the page's build, as WebAssembly
// runs them in the browser (tests/web/measure.mjs opens it in headless Chromium). Both draw the
// sample map at the benchmark's two views, checked equal first, then timed in turns, a batch of
// frames each, many times over; one line a view gives the medians and their ratio.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "gfx/simd_level.h"
#include "host/web/sample_files.h"
#include "pc/emulator/dos/memory_file_system.h"

namespace {

constexpr int kRounds = 21;
constexpr int kFramesPerBatch = 500;

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Microseconds a frame over one batch.
template <typename Frame>
double Batch(Frame frame) {
  const double start = emscripten_get_now();
  for (int i = 0; i < kFramesPerBatch; ++i) frame();
  return (emscripten_get_now() - start) * 1000.0 / kFramesPerBatch;
}

void Measure(const bench::View& view) {
  auto files = std::make_shared<pc::MemoryFileSystem>();
  for (const char* name : {"map1.map", "grass.nen", "water.nen"}) {
    const auto bytes = host::SampleFile(name);
    files->Add(name, std::string(bytes.begin(), bytes.end()));
  }
  bench::ViewerAtView viewer(files, view);
  bench::Scene scene;
  scene.view = view;
  viewer.DrawView();
  const auto screen = viewer.Screen();
  scene.frame.assign(screen.begin(), screen.end());
  scene.tiles = viewer.Tiles();
  scene.kinds = viewer.Kinds();
  const std::unique_ptr<bench::FramePeer> floor = bench::MakeFloor(scene);
  floor->Frame(view);
  std::vector<uint8_t> got(bench::kPixels);
  floor->ReadScreen(got);
  if (got != scene.frame) throw std::runtime_error("the floor's frame differs from DrawView's");

  std::vector<double> draw_view, frame_floor;
  for (int round = 0; round < kRounds; ++round) {
    draw_view.push_back(Batch([&] { viewer.DrawView(); }));
    frame_floor.push_back(Batch([&] { floor->Frame(view); }));
  }
  const double d = Median(draw_view), f = Median(frame_floor);
  std::printf("frame-bench %s: DrawView %.2f us, FrameFloor %.2f us, DrawView / FrameFloor %.2f\n",
              view.Name().c_str(), d, f, d / f);
}

}  // namespace

int main() {
  std::printf("frame-bench keyed blend: %s\n", gfx::SimdLevelName(gfx::BestSimdLevel()));
  try {
    for (const bench::View& view : bench::kViews) Measure(view);
  } catch (const std::exception& e) {
    std::printf("frame-bench failed: %s\n", e.what());
    return 1;
  }
  std::printf("frame-bench done\n");
  return 0;
}

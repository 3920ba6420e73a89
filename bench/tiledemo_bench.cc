// tiledemo-bench: the viewer's frame path against its peers, in one run. Every benchmark works
// on the sample map and tiles at two views and is checked before it is timed: each frame equal
// to DrawView's, each picture showing DrawView's frame in the window's colours. After the runs
// it prints the ratios between them.
//
//   tiledemo-bench [Google Benchmark flags]   e.g. --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "gfx/keyed_blend.h"
#include "host/sdl/picture.h"

namespace bench {
namespace {

// The window's own paths, as the window runs them.
class WindowPresent final : public PicturePeer {
 public:
  explicit WindowPresent(const Scene& scene) : scene_(scene), out_(kPixels) {}
  void Run() override {
    host::ConvertPicture(scene_.frame, scene_.dac, true, out_.data(), kWidth * 4);
  }
  int width() const override { return kWidth; }
  int height() const override { return kHeight; }
  void ReadOutput(std::span<uint32_t> out) const override {
    std::copy(out_.begin(), out_.end(), out.begin());
  }

 private:
  const Scene& scene_;
  std::vector<uint32_t> out_;
};

class WindowScale final : public PicturePeer {
 public:
  WindowScale(const Scene& scene, int width, int height)
      : scene_(scene), out_(static_cast<size_t>(width) * height) {
    scaler_.Resize(width, height);
  }
  void Run() override {
    // The colours are made from the DAC every frame, as the window does.
    const std::array<uint32_t, 256> colours = host::DacColours(scene_.dac);
    scaler_.Scale(scene_.frame, colours, out_.data(), scaler_.width() * 4);
  }
  int width() const override { return scaler_.width(); }
  int height() const override { return scaler_.height(); }
  void ReadOutput(std::span<uint32_t> out) const override {
    std::copy(out_.begin(), out_.end(), out.begin());
  }

 private:
  const Scene& scene_;
  host::PictureScaler scaler_;
  std::vector<uint32_t> out_;
};

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

void CheckFrame(const std::string& name, const Scene& scene, std::span<const uint8_t> got) {
  for (int i = 0; i < kPixels; ++i) {
    if (got[i] != scene.frame[i]) {
      Fail(name + " differs from DrawView at " + scene.view.Name() + ", pixel (" +
           std::to_string(i % kWidth) + ", " + std::to_string(i / kWidth) + "): " +
           std::to_string(got[i]) + " where DrawView has " + std::to_string(scene.frame[i]));
    }
  }
}

// The picture at its own size must be DrawView's frame through the DAC exactly; scaled, the
// middle of every pixel's block must show that pixel's colour.
void CheckPicture(const std::string& name, const Scene& scene, const PicturePeer& peer) {
  std::vector<uint32_t> out(static_cast<size_t>(peer.width()) * peer.height());
  peer.ReadOutput(out);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int ox = (2 * x + 1) * peer.width() / (2 * kWidth);
      const int oy = (2 * y + 1) * peer.height() / (2 * kHeight);
      const uint32_t want = scene.colours[scene.frame[y * kWidth + x]];
      const uint32_t got = out[static_cast<size_t>(oy) * peer.width() + ox];
      if (got != want) {
        char text[160];
        std::snprintf(text, sizeof text, " at %s: pixel (%d, %d) shows %08X, not %08X",
                      scene.view.Name().c_str(), x, y, got, want);
        Fail(name + text);
      }
    }
  }
}

// Everything timed, kept alive for the benchmarks' lambdas.
struct Subjects {
  std::vector<std::unique_ptr<ViewerAtView>> viewers;
  std::vector<std::unique_ptr<Scene>> scenes;
  std::vector<std::unique_ptr<FramePeer>> frames;
  std::vector<std::unique_ptr<PicturePeer>> pictures;
};

void RegisterFrame(const std::string& name, const View& view, std::function<void()> frame) {
  benchmark::RegisterBenchmark((name + "/" + view.Name()).c_str(),
                               [frame](benchmark::State& state) {
                                 for (auto _ : state) {
                                   frame();
                                   benchmark::ClobberMemory();
                                 }
                               });
}

void Prepare(Subjects& s, const char* data_dir) {
  for (const View& view : kViews) {
    auto viewer = std::make_unique<ViewerAtView>(data_dir, view);
    auto scene = std::make_unique<Scene>();
    scene->view = view;
    viewer->DrawView();
    const auto screen = viewer->Screen();
    scene->frame.assign(screen.begin(), screen.end());
    // DrawView draws the whole frame every time: drawn over its own frame, it gives that frame.
    viewer->DrawView();
    CheckFrame("DrawView drawn twice", *scene, viewer->Screen());
    scene->tiles = viewer->Tiles();
    scene->kinds = viewer->Kinds();
    std::copy(viewer->Dac().begin(), viewer->Dac().end(), scene->dac.begin());
    scene->colours = host::DacColours(scene->dac);
    const Scene& sc = *scene;
    ViewerAtView* v = viewer.get();
    RegisterFrame("BM_DrawView", view, [v] { v->DrawView(); });

    struct Peer {
      const char* name;
      std::unique_ptr<FramePeer> peer;
    } peers[] = {{"BM_FrameFloor", MakeFloor(sc)},
                 {"BM_AllegroFrame", MakeAllegroFrame(sc)},
                 {"BM_SdlFrame", MakeSdlFrame(sc)}};
    std::vector<uint8_t> got(kPixels);
    for (Peer& p : peers) {
      p.peer->Frame(view);
      p.peer->ReadScreen(got);
      CheckFrame(p.name, sc, got);
      FramePeer* f = p.peer.get();
      RegisterFrame(p.name, view, [f, view] { f->Frame(view); });
      s.frames.push_back(std::move(p.peer));
    }

    struct Picture {
      const char* name;
      std::unique_ptr<PicturePeer> peer;
    } pictures[] = {
        {"BM_Present", std::make_unique<WindowPresent>(sc)},
        {"BM_SdlPresent", MakeSdlPresent(sc)},
        {"BM_WindowScale", std::make_unique<WindowScale>(sc, kScaledWidth, kScaledHeight)},
        {"BM_SdlScale", MakeSdlScale(sc, kScaledWidth, kScaledHeight)}};
    PicturePeer* const window_present = pictures[0].peer.get();
    PicturePeer* const sdl_present = pictures[1].peer.get();
    for (Picture& p : pictures) {
      p.peer->Run();
      CheckPicture(p.name, sc, *p.peer);
      PicturePeer* pp = p.peer.get();
      RegisterFrame(p.name, view, [pp] { pp->Run(); });
      s.pictures.push_back(std::move(p.peer));
    }
    // The two conversions of the picture agree texel for texel, not only at the samples above.
    std::vector<uint32_t> own(kPixels), sdl(kPixels);
    window_present->ReadOutput(own);
    sdl_present->ReadOutput(sdl);
    if (own != sdl) Fail("SDL's 8 to 32-bit blit differs from the window's conversion");

    s.viewers.push_back(std::move(viewer));
    s.scenes.push_back(std::move(scene));
  }
  std::printf("checked: every frame equal to DrawView's, every picture showing it, at %zu views\n",
              std::size(kViews));
  std::fflush(stdout);
}

// Keeps the median (or, run once, the only) CPU time of every benchmark for the ratios.
class Reporter final : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[name] = run.GetAdjustedCPUTime();
        repetitions_ = run.repetitions;
      } else if (run.run_type == Run::RT_Iteration && !times_.count(name)) {
        times_[name] = run.GetAdjustedCPUTime();
      }
    }
  }

  void PrintRatios() const {
    struct Ratio {
      const char* top;
      const char* bottom;
      const char* goal;
    } ratios[] = {
        {"BM_DrawView", "BM_FrameFloor", "<= 1.5"}, {"BM_AllegroFrame", "BM_DrawView", ">= 5"},
        {"BM_SdlFrame", "BM_DrawView", ">= 15"},    {"BM_SdlPresent", "BM_Present", ">= 1.2"},
        {"BM_SdlScale", "BM_WindowScale", ">= 3"},
    };
    std::printf("\nRatios of CPU time (%s):\n%-32s", repetitions_ > 1 ? "medians" : "one run", "");
    for (const View& view : kViews) std::printf("%18s", view.Name().c_str());
    std::printf("  goal\n");
    for (const Ratio& r : ratios) {
      std::printf("%-32s", (std::string(r.top + 3) + " / " + (r.bottom + 3)).c_str());
      for (const View& view : kViews) {
        const auto top = times_.find(std::string(r.top) + "/" + view.Name());
        const auto bottom = times_.find(std::string(r.bottom) + "/" + view.Name());
        if (top == times_.end() || bottom == times_.end() || bottom->second <= 0) {
          std::printf("%18s", "-");
        } else {
          std::printf("%18.2f", top->second / bottom->second);
        }
      }
      std::printf("  %s\n", r.goal);
    }
  }

 private:
  std::map<std::string, double> times_;
  int64_t repetitions_ = 1;
};

// The blend PutSpriteKeyed uses on this processor, which BM_DrawView's figures depend on.
const char* KeyedBlendName() {
#ifdef TILEDEMO_GFX_AVX512
  if (gfx::keyed::HasAvx512()) return "AVX-512 masked stores";
#endif
#ifdef TILEDEMO_GFX_SSE2
  return "SSE2";
#else
  return "portable";
#endif
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  benchmark::AddCustomContext("keyed_blend", bench::KeyedBlendName());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::Subjects subjects;
  try {
    bench::Prepare(subjects, TILEDEMO_DATA_DIR);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tiledemo-bench: %s\n", e.what());
    return 1;
  }
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

// tiledemo-bench: the viewer's frame path against its peers, in one run, for every SIMD level
// this processor has (or the one TILEDEMO_SIMD names), each row naming its level. Every
// benchmark works on the sample map and tiles at two views and is checked before it is timed:
// each frame equal to DrawView's, each picture showing DrawView's frame in the window's colours.
// After the runs it prints the ratios between them, level by level.
//
//   tiledemo-bench [Google Benchmark flags]   e.g. --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "gfx/graphics.h"
#include "gfx/simd_level.h"
#include "host/sdl/picture.h"
#include "pc/emulator/emulated_pc.h"

namespace bench {
namespace {

// The window's own paths, as the window runs them.
class WindowPresent final : public PicturePeer {
 public:
  WindowPresent(const Scene& scene, host::Conversion conversion)
      : scene_(scene), conversion_(conversion), out_(kPixels) {}
  void Run() override {
    host::ConvertPicture(conversion_, scene_.frame, scene_.dac, true, out_.data(), kWidth * 4);
  }
  int width() const override { return kWidth; }
  int height() const override { return kHeight; }
  void ReadOutput(std::span<uint32_t> out) const override {
    std::copy(out_.begin(), out_.end(), out.begin());
  }

 private:
  const Scene& scene_;
  host::Conversion conversion_;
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

// The fastest repetition of a benchmark: on a machine shared with other work, which only ever
// adds time, the one closest to the path's own cost.
double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// Each benchmark of a level sets that level's blend before it runs, so the levels' rows can
// follow one another in any order.
void RegisterFrame(const std::string& name, gfx::SimdLevel level, const View& view,
                   std::function<void()> frame) {
  const std::string full = name + "/" + gfx::SimdLevelName(level) + "/" + view.Name();
  benchmark::RegisterBenchmark(full.c_str(), [frame, level](benchmark::State& state) {
    gfx::UseSimdLevel(level);
    for (auto _ : state) {
      frame();
      benchmark::ClobberMemory();
    }
  })->ComputeStatistics("fastest", Fastest);
}

// The scenes, made once with the portable blend: every level's frames are held against them.
void PrepareScenes(Subjects& s, const char* data_dir) {
  gfx::UseSimdLevel(gfx::SimdLevel::kPortable);
  for (const View& view : kViews) {
    auto viewer = std::make_unique<ViewerAtView>(data_dir, view);
    auto scene = std::make_unique<Scene>();
    scene->view = view;
    viewer->DrawView();
    const auto screen = viewer->Screen();
    scene->frame.assign(screen.begin(), screen.end());
    scene->tiles = viewer->Tiles();
    scene->kinds = viewer->Kinds();
    std::copy(viewer->Dac().begin(), viewer->Dac().end(), scene->dac.begin());
    scene->colours = host::DacColours(scene->dac);
    s.viewers.push_back(std::move(viewer));
    s.scenes.push_back(std::move(scene));
  }
}

// PutSpriteKeyed alone on a whole tile wholly inside the buffer, 16 x 12 times over, keyed on
// colour 0 (the viewer's key, which the SSE2 blend tests for in a way of its own) and on a colour
// the tile does not hold either: the tile path of each key measured on its own. The tile is the
// sample grass, so each draw must leave its pixels in the buffer.
class KeyedTiles {
 public:
  explicit KeyedTiles(const Scene& scene) : graphics_(machine_) {
    graphics_.SetBuffers(kBuffer, pc::kVideoSegment);
    pc::Memory& mem = machine_.memory();
    mem.Write16(kImage, 0, kTile * 8);
    mem.Write16(kImage, 2, kTile);
    for (int i = 0; i < kTile * kTile; ++i) {
      mem.Write8(kImage, static_cast<uint16_t>(4 + i), scene.tiles[0][i]);
    }
  }
  void Draw(uint8_t key) {
    for (int16_t y = 0; y + kTile <= kHeight; y += kTile) {
      for (int16_t x = 0; x + kTile <= kWidth; x += kTile)
        graphics_.PutSpriteKeyed(kImage, 0, x, y, key);
    }
  }
  void Check(uint8_t key, const Scene& scene) {
    machine_.memory().Fill(kBuffer, 0, kPixels, 0xEE);
    Draw(key);
    const auto buffer = machine_.memory().Span(kBuffer, 0, kPixels);
    for (int i = 0; i < kPixels; ++i) {
      const int x = i % kWidth, y = i / kWidth;
      const uint8_t want = y < kHeight / kTile * kTile
                               ? scene.tiles[0][y % kTile * kTile + x % kTile]
                               : uint8_t{0xEE};
      if (buffer[i] != want) Fail("PutSpriteKeyed's tiles differ at pixel " + std::to_string(i));
    }
  }

 private:
  static constexpr uint16_t kBuffer = 0x3000, kImage = 0x5000;
  pc::EmulatedPc machine_;
  gfx::Graphics graphics_;
};

// The whole table for one level.
void PrepareLevel(Subjects& s, gfx::SimdLevel level) {
  gfx::UseSimdLevel(level);
  const std::string at = std::string(" (") + gfx::SimdLevelName(level) + ")";
  for (size_t n = 0; n < std::size(kViews); ++n) {
    const View& view = kViews[n];
    const Scene& sc = *s.scenes[n];
    ViewerAtView* v = s.viewers[n].get();
    v->DrawView();
    CheckFrame("DrawView" + at, sc, v->Screen());
    // DrawView draws the whole frame every time: drawn over its own frame, it gives that frame.
    v->DrawView();
    CheckFrame("DrawView drawn twice" + at, sc, v->Screen());
    RegisterFrame("BM_DrawView", level, view, [v] { v->DrawView(); });
    if (n == 0) {
      for (const uint8_t key : {uint8_t{0}, uint8_t{254}}) {
        auto tiles = std::make_shared<KeyedTiles>(sc);
        for (int i = 0; i < kTile * kTile; ++i) {
          if (sc.tiles[0][i] == key)
            Fail("the grass tile holds the key colour " + std::to_string(key));
        }
        tiles->Check(key, sc);
        const std::string name = std::string("BM_KeyedTiles/") + gfx::SimdLevelName(level) +
                                 "/key:" + std::to_string(key);
        benchmark::RegisterBenchmark(name.c_str(), [tiles, key, level](benchmark::State& state) {
          gfx::UseSimdLevel(level);
          for (auto _ : state) {
            tiles->Draw(key);
            benchmark::ClobberMemory();
          }
        })->ComputeStatistics("fastest", Fastest);
      }
    }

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
      RegisterFrame(p.name, level, view, [f, view] { f->Frame(view); });
      s.frames.push_back(std::move(p.peer));
    }

    const host::Conversion conversion = host::ConversionForLevel(gfx::SimdLevelName(level));
    struct Picture {
      const char* name;
      std::unique_ptr<PicturePeer> peer;
    } pictures[] = {
        {"BM_Present", std::make_unique<WindowPresent>(sc, conversion)},
        {"BM_SdlPresent", MakeSdlPresent(sc)},
        {"BM_WindowScale", std::make_unique<WindowScale>(sc, kScaledWidth, kScaledHeight)},
        {"BM_SdlScale", MakeSdlScale(sc, kScaledWidth, kScaledHeight)}};
    PicturePeer* const window_present = pictures[0].peer.get();
    PicturePeer* const sdl_present = pictures[1].peer.get();
    for (Picture& p : pictures) {
      p.peer->Run();
      CheckPicture(p.name + at, sc, *p.peer);
      PicturePeer* pp = p.peer.get();
      RegisterFrame(p.name, level, view, [pp] { pp->Run(); });
      s.pictures.push_back(std::move(p.peer));
    }
    // The two conversions of the picture agree texel for texel, not only at the samples above.
    std::vector<uint32_t> own(kPixels), sdl(kPixels);
    window_present->ReadOutput(own);
    sdl_present->ReadOutput(sdl);
    if (own != sdl) Fail("SDL's 8 to 32-bit blit differs from the window's conversion" + at);
  }
  std::printf(
      "checked at %s: every frame equal to DrawView's, every picture showing it, at %zu "
      "views; the window's conversion: %s\n",
      gfx::SimdLevelName(level), std::size(kViews),
      host::ConversionName(host::ConversionForLevel(gfx::SimdLevelName(level))));
  std::fflush(stdout);
}

// Keeps the fastest and the median (or, run once, the only) CPU time of every benchmark for the
// ratios.
class Reporter final : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[name] = run.GetAdjustedCPUTime();
        repetitions_ = run.repetitions;
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "fastest") {
        fastest_[name] = run.GetAdjustedCPUTime();
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
        medians_[name] = fastest_[name] = run.GetAdjustedCPUTime();
      }
    }
  }

  void PrintRatios(gfx::SimdLevel level) const {
    struct Ratio {
      const char* top;
      const char* bottom;
      const char* goal;
    } ratios[] = {
        {"BM_DrawView", "BM_FrameFloor", "<= 1.15"}, {"BM_AllegroFrame", "BM_DrawView", ">= 6"},
        {"BM_SdlFrame", "BM_DrawView", ">= 15"},     {"BM_SdlPresent", "BM_Present", ">= 1.2"},
        {"BM_SdlScale", "BM_WindowScale", ">= 3"},
    };
    const std::string name = gfx::SimdLevelName(level);
    // The C library's own choice of string functions can be held back too (scripts/bench does).
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const std::string with = tunables != nullptr ? std::string(", GLIBC_TUNABLES=") + tunables : "";
    if (repetitions_ > 1) {
      std::printf(
          "\nRatios of CPU time at %s, of the fastest of %lld repetitions (of the "
          "medians)%s:\n%-32s",
          name.c_str(), static_cast<long long>(repetitions_), with.c_str(), "");
    } else {
      std::printf("\nRatios of CPU time at %s (one run)%s:\n%-32s", name.c_str(), with.c_str(), "");
    }
    for (const View& view : kViews) std::printf("%18s", view.Name().c_str());
    std::printf("  goal\n");
    for (const Ratio& r : ratios) {
      std::printf("%-32s", (std::string(r.top + 3) + " / " + (r.bottom + 3)).c_str());
      for (const View& view : kViews) {
        const std::string top = std::string(r.top) + "/" + name + "/" + view.Name();
        const std::string bottom = std::string(r.bottom) + "/" + name + "/" + view.Name();
        const double fastest = Quotient(fastest_, top, bottom);
        const double median = Quotient(medians_, top, bottom);
        char cell[32];
        if (median < 0) {
          std::snprintf(cell, sizeof cell, "-");
        } else if (repetitions_ > 1) {
          std::snprintf(cell, sizeof cell, "%.2f (%.2f)", fastest, median);
        } else {
          std::snprintf(cell, sizeof cell, "%.2f", median);
        }
        std::printf("%18s", cell);
      }
      std::printf("  %s\n", r.goal);
    }
  }

 private:
  // top's time over bottom's, or -1 where either is missing.
  static double Quotient(const std::map<std::string, double>& times, const std::string& top,
                         const std::string& bottom) {
    const auto t = times.find(top), b = times.find(bottom);
    if (t == times.end() || b == times.end() || b->second <= 0) return -1;
    return t->second / b->second;
  }

  std::map<std::string, double> medians_, fastest_;
  int64_t repetitions_ = 1;
};

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  // The levels timed: TILEDEMO_SIMD's alone, or every one this processor has.
  const char* requested = std::getenv("TILEDEMO_SIMD");
  std::vector<gfx::SimdLevel> levels;
  if (requested != nullptr && *requested != '\0') {
    const gfx::SimdChoice choice = gfx::ChooseSimdLevel(requested);
    if (!choice.error.empty()) {
      std::fprintf(stderr, "tiledemo-bench: %s\n", choice.error.c_str());
      return 64;
    }
    levels.push_back(choice.level);
  } else {
    for (const gfx::SimdLevel level : gfx::kSimdLevels) {
      if (gfx::HasSimdLevel(level)) levels.push_back(level);
    }
  }
  std::string names;
  for (const gfx::SimdLevel level : levels) {
    names += names.empty() ? "" : " ";
    names += gfx::SimdLevelName(level);
  }
  benchmark::AddCustomContext("simd_levels", names);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::Subjects subjects;
  try {
    bench::PrepareScenes(subjects, TILEDEMO_DATA_DIR);
    for (const gfx::SimdLevel level : levels) bench::PrepareLevel(subjects, level);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tiledemo-bench: %s\n", e.what());
    return 1;
  }
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const gfx::SimdLevel level : levels) reporter.PrintRatios(level);
  benchmark::Shutdown();
  return 0;
}

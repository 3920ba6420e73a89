// The viewer's frame path against two yardsticks, in one run: the memory-traffic floor (the
// same bytes cleared, copied and keyed with plain memset/memcpy and a keyed loop), and SDL2's
// software blitter doing the same frame with colour-keyed surfaces.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "gfx/graphics.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/program.h"
#include "viewer/program_peer.h"

namespace {

constexpr uint16_t kBuffer = 0x3000;
constexpr uint16_t kImage = 0x4000;
constexpr int kTileColumns = 22, kTileRows = 14;

// Tile placements of one frame at the start position (FineX 20, FineY 5): 22 x 14 cells.
struct Placement {
  int16_t x, y;
};
std::vector<Placement> Frame() {
  std::vector<Placement> p;
  for (int i = 0; i < kTileColumns; ++i)
    for (int j = 0; j < kTileRows; ++j)
      p.push_back({static_cast<int16_t>(16 * i - 20), static_cast<int16_t>(16 * j - 5)});
  return p;
}

std::vector<uint8_t> TilePixels() {
  std::vector<uint8_t> px(256);
  std::mt19937 rng(3);
  for (auto& v : px) v = static_cast<uint8_t>(rng() % 8 == 0 ? 0 : 1 + rng() % 200);
  return px;
}

void BM_FramePath(benchmark::State& state) {
  pc::EmulatedPc machine;
  gfx::Graphics gfx(machine);
  gfx.SetBuffers(kBuffer, pc::kVideoSegment);
  machine.memory().Write16(kImage, 0, 128);
  machine.memory().Write16(kImage, 2, 16);
  machine.memory().CopyIn(kImage, 4, TilePixels());
  const auto frame = Frame();
  for (auto _ : state) {
    gfx.ClearBuffer(0);
    for (const Placement& p : frame) gfx.PutSpriteKeyed(kImage, 0, p.x, p.y, 0);
    gfx.ShowBuffer();
    benchmark::DoNotOptimize(machine.memory().Raw().data());
  }
  state.SetBytesProcessed(state.iterations() * 64000 * 2);
}
BENCHMARK(BM_FramePath);

// The viewer's own DrawView on the sample map: the frame path plus reading the map window.
void BM_DrawView(benchmark::State& state) {
  if (::chdir(TILEDEMO_DATA_DIR) != 0) {
    state.SkipWithError("cannot enter the sample data folder");
    return;
  }
  pc::Config config;
  config.standard_output = [](uint8_t) {};
  pc::EmulatedPc machine(config);
  viewer::Program program(machine);
  viewer::ProgramPeer peer(program);
  if (peer.runtime().Start()) {
    state.SkipWithError("start-up failed");
    return;
  }
  peer.StartUp();
  for (auto _ : state) peer.DrawView();
  state.SetBytesProcessed(state.iterations() * 64000 * 2);
}
BENCHMARK(BM_DrawView);

// The floor: the memory traffic a frame cannot avoid, with no per-tile or per-pixel decisions:
// clear the 64,000 bytes, write every visible pixel once (a copy of a finished frame), and copy
// the buffer to the screen.
void BM_MemoryFloor(benchmark::State& state) {
  std::vector<uint8_t> buffer(64000), screen(64000), finished(64000);
  const std::vector<uint8_t> tile = TilePixels();
  for (int i = 0; i < 64000; ++i)
    finished[i] = tile[(((i / 320) + 5) % 16) * 16 + ((i % 320) + 20) % 16];
  for (auto _ : state) {
    std::memset(buffer.data(), 0, buffer.size());
    benchmark::ClobberMemory();
    std::memcpy(buffer.data(), finished.data(), buffer.size());
    benchmark::ClobberMemory();
    std::memcpy(screen.data(), buffer.data(), buffer.size());
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetBytesProcessed(state.iterations() * 64000 * 2);
}
BENCHMARK(BM_MemoryFloor);

// SDL2's software blitter: an 8-bit 320 x 200 surface, a colour-keyed 16 x 16 tile surface,
// FillRect, 308 clipped blits, and a blit of the whole buffer to a second surface.
void BM_SdlSoftwareBlit(benchmark::State& state) {
  SDL_Surface* buffer = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Surface* tile = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 8, SDL_PIXELFORMAT_INDEX8);
  const std::vector<uint8_t> px = TilePixels();
  SDL_LockSurface(tile);
  for (int y = 0; y < 16; ++y)
    std::memcpy(static_cast<uint8_t*>(tile->pixels) + y * tile->pitch, &px[y * 16], 16);
  SDL_UnlockSurface(tile);
  SDL_SetColorKey(tile, SDL_TRUE, 0);
  const auto frame = Frame();
  for (auto _ : state) {
    SDL_FillRect(buffer, nullptr, 0);
    for (const Placement& p : frame) {
      SDL_Rect dst{p.x, p.y, 16, 16};
      SDL_BlitSurface(tile, nullptr, buffer, &dst);
    }
    SDL_BlitSurface(buffer, nullptr, screen, nullptr);
    benchmark::DoNotOptimize(screen->pixels);
  }
  state.SetBytesProcessed(state.iterations() * 64000 * 2);
  SDL_FreeSurface(tile);
  SDL_FreeSurface(screen);
  SDL_FreeSurface(buffer);
}
BENCHMARK(BM_SdlSoftwareBlit);

}  // namespace

BENCHMARK_MAIN();

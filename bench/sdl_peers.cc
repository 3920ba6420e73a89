// SDL2's software paths doing the viewer's work: the frame with 8-bit surfaces, the 8-bit to
// 32-bit blit of the picture, and the software renderer scaling the picture to the window.
#include <SDL.h>

#include <cstring>
#include <stdexcept>

#include "bench/scene.h"
#include "host/sdl/geometry.h"
#include "pc/emulator/hardware/vga.h"

namespace bench {
namespace {

// SDL_GetError holds the latest message, so call this straight after the SDL call that failed.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// One palette for every 8-bit surface, so that 8-bit to 8-bit blits need no colour mapping.
SDL_Palette* SharedPalette(std::span<const uint8_t, 768> dac) {
  // Filled from the first caller's DAC; later calls return it without looking at theirs, so all
  // scenes drawn in one process must have the same colours. It is kept until the process ends, and
  // surfaces that use it hold their own reference.
  static SDL_Palette* palette = nullptr;
  if (palette) return palette;
  // No subsystem is asked for: surfaces and the software renderer work without a display.
  if (SDL_Init(0) != 0) Fail("SDL_Init");
  palette = SDL_AllocPalette(256);
  if (!palette) Fail("SDL_AllocPalette");
  const std::array<pc::Rgba8, 256> rgba = pc::DacRgba(dac);
  SDL_Color colours[256];
  for (int c = 0; c < 256; ++c) colours[c] = {rgba[c][0], rgba[c][1], rgba[c][2], rgba[c][3]};
  if (SDL_SetPaletteColors(palette, colours, 0, 256) != 0) Fail("SDL_SetPaletteColors");
  return palette;
}

SDL_Surface* Indexed(int width, int height, std::span<const uint8_t, 768> dac) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
  if (!s) Fail("SDL_CreateRGBSurfaceWithFormat");
  if (SDL_SetSurfacePalette(s, SharedPalette(dac)) != 0) Fail("SDL_SetSurfacePalette");
  return s;
}

// The source rows are packed, but a surface's rows lie pitch bytes apart, which can be more than
// the width, so they are copied one at a time.
void PutRows(SDL_Surface* s, const uint8_t* from, int width, int height) {
  for (int y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, from + y * width, width);
  }
}

class SdlFrame final : public FramePeer {
 public:
  explicit SdlFrame(const Scene& scene) : scene_(scene) {
    back_ = Indexed(kWidth, kHeight, scene.dac);
    screen_ = Indexed(kWidth, kHeight, scene.dac);
    for (int k = 0; k < 2; ++k) {
      tiles_[k] = Indexed(kTile, kTile, scene.dac);
      PutRows(tiles_[k], scene.tiles[k].data(), kTile, kTile);
      // Pixels of index 0 are skipped by the blit and leave the back buffer as it was. The key is
      // set on the tiles alone, so the final copy of the whole buffer carries its zeros too.
      if (SDL_SetColorKey(tiles_[k], SDL_TRUE, 0) != 0) Fail("SDL_SetColorKey");
    }
  }
  ~SdlFrame() override {
    SDL_FreeSurface(back_);
    SDL_FreeSurface(screen_);
    for (SDL_Surface* s : tiles_) SDL_FreeSurface(s);
  }

  void Frame(const View& view) override {
    // On an 8-bit surface the fill value is a palette index, not a colour.
    SDL_FillRect(back_, nullptr, 0);
    for (int i = 0; i < kColumns; ++i) {
      for (int j = 0; j < kRows; ++j) {
        const int kind = scene_.kinds[i][j];
        if (kind < 0) continue;
        // SDL_BlitSurface clips the rectangle in place, so it is made afresh for every tile.
        SDL_Rect to{kTile * i - view.fine_x, kTile * j - view.fine_y, kTile, kTile};
        // Tiles over the edge are left to SDL's clipping. With FineX 7, column 0 starts at x = -7
        // and shows 9 pixels, while column 21 starts at 329 and shows none; with FineX 20 it
        // starts at 316 and shows 4.
        SDL_BlitSurface(tiles_[kind], nullptr, back_, &to);
      }
    }
    SDL_BlitSurface(back_, nullptr, screen_, nullptr);
  }

  // Gives palette indices, packed with no gap between rows; out must have room for kPixels bytes.
  void ReadScreen(std::span<uint8_t> out) const override {
    for (int y = 0; y < kHeight; ++y) {
      std::memcpy(out.data() + y * kWidth,
                  static_cast<const uint8_t*>(screen_->pixels) + y * screen_->pitch, kWidth);
    }
  }

 private:
  // Held by reference and read for the tile kinds in every Frame, so the scene must outlive this
  // object. The tile pixels were copied into surfaces by the constructor.
  const Scene& scene_;
  SDL_Surface* back_;
  SDL_Surface* screen_;
  SDL_Surface* tiles_[2];
};

// For 32-bit surfaces only. The offset into out counts pixels and the one into the surface counts
// bytes; out needs w * h elements.
void ReadSurface(const SDL_Surface* s, std::span<uint32_t> out) {
  for (int y = 0; y < s->h; ++y) {
    std::memcpy(out.data() + y * s->w, static_cast<const uint8_t*>(s->pixels) + y * s->pitch,
                static_cast<size_t>(s->w) * 4);
  }
}

// The picture is loaded once, in the constructor, so Run costs just the blit, which looks up each
// index in the palette and writes an ARGB pixel.
class SdlPresent final : public PicturePeer {
 public:
  explicit SdlPresent(const Scene& scene) {
    from_ = Indexed(kWidth, kHeight, scene.dac);
    PutRows(from_, scene.frame.data(), kWidth, kHeight);
    to_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!to_) Fail("SDL_CreateRGBSurfaceWithFormat");
  }
  ~SdlPresent() override {
    SDL_FreeSurface(from_);
    SDL_FreeSurface(to_);
  }
  void Run() override { SDL_BlitSurface(from_, nullptr, to_, nullptr); }
  int width() const override { return kWidth; }
  int height() const override { return kHeight; }
  void ReadOutput(std::span<uint32_t> out) const override { ReadSurface(to_, out); }

 private:
  SDL_Surface* from_;
  SDL_Surface* to_;
};

class SdlScale final : public PicturePeer {
 public:
  SdlScale(const Scene& scene, int width, int height) {
    output_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!output_) Fail("SDL_CreateRGBSurfaceWithFormat");
    // The renderer draws into output_ itself, so ReadOutput can take the result straight from that
    // surface.
    renderer_ = SDL_CreateSoftwareRenderer(output_);
    if (!renderer_) Fail("SDL_CreateSoftwareRenderer");
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kWidth, kHeight);
    const host::Factors f = host::UpscaleFactors(width, height);
    // A render target of whole multiples of the picture's size, so every source pixel becomes an
    // equal block. Factors of 3 and 4, for example, would make it 960 x 800.
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  kWidth * f.x, kHeight * f.y);
    if (!picture_ || !enlarged_) Fail("SDL_CreateTexture");
    // A copy is filtered by the scale mode of the texture it reads: nearest here keeps the
    // enlargement's pixels sharp, and linear on enlarged_ smooths the second step. With blending
    // off, both copies simply overwrite their target.
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(enlarged_, SDL_BLENDMODE_NONE);
    std::vector<uint32_t> texels(kPixels);
    // Turned into ARGB before timing starts, so Run measures the scaling without the palette
    // lookup.
    for (int i = 0; i < kPixels; ++i) texels[i] = scene.colours[scene.frame[i]];
    if (SDL_UpdateTexture(picture_, nullptr, texels.data(), kWidth * 4) != 0) {
      Fail("SDL_UpdateTexture");
    }
  }
  // The order matters: destroying a renderer also destroys its textures, so they go first, and the
  // surface it draws on goes last.
  ~SdlScale() override {
    SDL_DestroyTexture(enlarged_);
    SDL_DestroyTexture(picture_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(output_);
  }
  void Run() override {
    SDL_SetRenderTarget(renderer_, enlarged_);
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    // A null target means the renderer's own again, here output_; enlarged_ can then be read as a
    // source.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, enlarged_, nullptr, nullptr);
    // SDL may queue render commands. The flush makes the drawing happen within Run, so that it is
    // timed and output_ is complete when ReadOutput copies it.
    SDL_RenderFlush(renderer_);
  }
  int width() const override { return output_->w; }
  int height() const override { return output_->h; }
  void ReadOutput(std::span<uint32_t> out) const override { ReadSurface(output_, out); }

 private:
  SDL_Surface* output_;
  SDL_Renderer* renderer_;
  SDL_Texture* picture_;
  SDL_Texture* enlarged_;
};

}  // namespace

std::unique_ptr<FramePeer> MakeSdlFrame(const Scene& scene) {
  return std::make_unique<SdlFrame>(scene);
}
std::unique_ptr<PicturePeer> MakeSdlPresent(const Scene& scene) {
  return std::make_unique<SdlPresent>(scene);
}
std::unique_ptr<PicturePeer> MakeSdlScale(const Scene& scene, int width, int height) {
  return std::make_unique<SdlScale>(scene, width, height);
}

}  // namespace bench

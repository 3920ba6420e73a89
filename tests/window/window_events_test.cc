// The window on SDL's offscreen video driver: host events in, keyboard bytes out, and which
// polls present a frame. The events are pushed into SDL's queue as the desktop would send them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/sdl/picture.h"
#include "host/sdl/window.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/pic.h"
#include "pc/emulator/hardware/vga.h"
#include "pc/registers.h"
#include "pc/services.h"

namespace host {
namespace {

constexpr uint16_t kModeGraphics = 0x0013, kModeText = 0x0003;

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL's software renderer, without a GL stack underneath: these tests are about events and
    // presents, and the GL libraries leak at exit, which a sanitizer run would report.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    std::string why;
    window_ = SdlWindow::Open("window test", false, why);
    if (!window_) GTEST_SKIP() << "SDL has no offscreen video driver here: " << why;
    machine_.set_host(window_.get());
  }
  void TearDown() override {
    window_.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  }

  void SetMode(uint16_t mode) {
    pc::Registers regs = pc::Registers::Call(pc::VideoFunction::kSetMode, mode);
    machine_.Interrupt(pc::vectors::kVideo, regs);
  }

  // Everything the keyboard has sent, taken out of the controller as an INT 9 handler would.
  std::vector<uint8_t> TakeBytes() {
    std::vector<uint8_t> bytes;
    pc::Pic pic;
    for (;;) {
      machine_.keyboard().Service(pic);
      if (!machine_.keyboard().HasPending()) break;
      bytes.push_back(machine_.keyboard().Read(pc::KeyboardController::kDataPort));
    }
    return bytes;
  }

  static void PushKey(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void PushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  }

  pc::EmulatedPc machine_{pc::Config{}};
  std::unique_ptr<SdlWindow> window_;
};

TEST_F(WindowTest, KeysBecomeScanCodesWithTypematicRepeats) {
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, KMOD_NONE, true);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RIGHT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  window_->OnPoll(machine_, pc::PollPoint::kProgram);
  EXPECT_EQ(TakeBytes(), (std::vector<uint8_t>{0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0xCD, 0x01}));
}

TEST_F(WindowTest, AltEnterTogglesFullscreenAndNeverReachesThePc) {
  const bool was_fullscreen = window_->fullscreen();
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, true);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
  PushKey(SDL_KEYUP, SDL_SCANCODE_LALT);
  // Enter on its own is the PC's again.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
  window_->OnPoll(machine_, pc::PollPoint::kProgram);
  EXPECT_EQ(TakeBytes(), (std::vector<uint8_t>{0x38, 0xB8, 0x1C}));
  EXPECT_NE(window_->fullscreen(), was_fullscreen);
}

TEST_F(WindowTest, F5AsksForARestartAndNeverReachesThePc) {
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F5);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F5, KMOD_NONE, true);
  PushKey(SDL_KEYUP, SDL_SCANCODE_F5);
  window_->OnPoll(machine_, pc::PollPoint::kProgram);
  EXPECT_EQ(TakeBytes(), (std::vector<uint8_t>{0xE0, 0x4D}));  // Right only
  EXPECT_TRUE(window_->restart_requested());
  EXPECT_TRUE(machine_.stop_requested());

  // The next run starts with no restart asked for and no key down: Right, let go now, was
  // held in the run that ended, so the new one hears nothing of it.
  window_->BeginRun("window test");
  EXPECT_FALSE(window_->restart_requested());
  PushKey(SDL_KEYUP, SDL_SCANCODE_RIGHT);
  window_->OnPoll(machine_, pc::PollPoint::kProgram);
  EXPECT_EQ(TakeBytes(), std::vector<uint8_t>{});
}

TEST_F(WindowTest, F6SavesTheRunsKeyScriptAndF12TheScreenEachSayingSoInTheTitle) {
  std::string script;
  window_->set_save_script([&script](const SessionRecorder& keys) {
    script = keys.Script();
    return std::string("saved the script");
  });
  window_->set_screenshot([](const pc::EmulatedPc&) { return std::string("saved the screen"); });
  window_->BeginRun("window test");
  // Right down at the first interrupt point, up at the fourth, F6 at the sixth; the bytes stay
  // in the keyboard, so no poll waits for events.
  const auto poll = [this] { window_->OnPoll(machine_, pc::PollPoint::kProgram); };
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
  poll();
  poll();
  poll();
  PushKey(SDL_KEYUP, SDL_SCANCODE_RIGHT);
  poll();
  poll();
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F6);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F6, KMOD_NONE, true);
  PushKey(SDL_KEYUP, SDL_SCANCODE_F6);
  poll();
  EXPECT_EQ(script, "bytes E0 4D\nrun 3\nbytes E0 CD\nrun 2\n");
  EXPECT_EQ(window_->shown_title(), "saved the script");
  // News of the run takes the notice's place.
  window_->SetTitle("the run's title");
  EXPECT_EQ(window_->shown_title(), "the run's title");
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F12);
  PushKey(SDL_KEYUP, SDL_SCANCODE_F12);
  poll();
  EXPECT_EQ(window_->shown_title(), "saved the screen");
  EXPECT_EQ(TakeBytes(), (std::vector<uint8_t>{0xE0, 0x4D, 0xE0, 0xCD}));
}

TEST_F(WindowTest, TheFirstWaitForAKeyIsToldOnceARunWithItsPictureShown) {
  int waits = 0;
  uint64_t frames_at_wait = 0;
  window_->set_key_wait([&](pc::EmulatedPc&) {
    ++waits;
    frames_at_wait = window_->frames_presented();
  });
  SetMode(kModeGraphics);
  machine_.memory().Write8(pc::kVideoSegment, 0, 15);  // the report's first pixel, say
  window_->OnPoll(machine_, pc::PollPoint::kProgram);
  const uint64_t before = window_->frames_presented();
  EXPECT_EQ(waits, 0) << "the main loop's polls are no wait for a key";
  machine_.memory().Write8(pc::kVideoSegment, 1, 15);
  for (int poll = 0; poll < 2; ++poll) window_->OnPoll(machine_, pc::PollPoint::kService);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(frames_at_wait, before + 1) << "the picture drawn before the wait is shown first";
  window_->BeginRun("window test");
  window_->OnPoll(machine_, pc::PollPoint::kService);
  EXPECT_EQ(waits, 2);
}

TEST_F(WindowTest, LosingTheFocusReleasesHeldKeys) {
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, KMOD_LSHIFT);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  // Released elsewhere; the window hears of it when it has the focus back.
  PushKey(SDL_KEYUP, SDL_SCANCODE_UP);
  PushKey(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
  window_->OnPoll(machine_, pc::PollPoint::kProgram);
  EXPECT_EQ(TakeBytes(), (std::vector<uint8_t>{0x2A, 0xE0, 0x48, 0xAA, 0xE0, 0xC8}));
}

TEST_F(WindowTest, ClosingOffersEscUntilTheProgramEnds) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window_->OnPoll(machine_, pc::PollPoint::kProgram);
  EXPECT_TRUE(window_->close_requested());
  EXPECT_EQ(TakeBytes(), std::vector<uint8_t>{0x01});
  // The program took that Esc and is still running (waiting at a prompt, say): the window
  // offers Esc again rather than leave it waiting for a key that cannot come.
  std::vector<uint8_t> again;
  for (int poll = 0; poll < 20 && again.empty(); ++poll) {
    window_->OnPoll(machine_, pc::PollPoint::kService);
    again = TakeBytes();
  }
  EXPECT_EQ(again, std::vector<uint8_t>{0x01});
  EXPECT_TRUE(window_->MoreInputPossible());
}

TEST_F(WindowTest, PresentsWhenThePictureOrItsColoursChange) {
  // A byte waiting in the keyboard keeps the polls from sleeping for host events.
  machine_.keyboard().Send(0x00);
  auto poll = [&] {
    window_->OnPoll(machine_, pc::PollPoint::kProgram);
    return window_->frames_presented();
  };
  ASSERT_EQ(poll(), 0u);  // text mode: black, as at the start
  SetMode(kModeGraphics);
  EXPECT_EQ(poll(), 1u) << "mode 13h, cleared to colour 0";
  EXPECT_EQ(poll(), 1u) << "nothing changed";
  machine_.memory().Write8(pc::kVideoSegment, 63999, 15);
  EXPECT_EQ(poll(), 2u) << "last pixel";
  const pc::Palette& dac = machine_.vga().dac();
  machine_.Out(pc::Vga::kDacWriteIndex, 15);
  for (int c = 0; c < 3; ++c) machine_.Out(pc::Vga::kDacData, dac[15 * 3 + c]);
  EXPECT_EQ(poll(), 2u) << "a colour rewritten with its old value";
  machine_.vga().SetDacEntry(200, 1, 2, 3);
  EXPECT_EQ(poll(), 3u) << "a colour changed";
  SetMode(kModeText);
  EXPECT_EQ(poll(), 4u) << "back to text: black";
  EXPECT_EQ(poll(), 4u);
}

TEST(PictureTest, DacComponentsWidenToEightBits) {
  pc::Palette dac{};
  const uint8_t components[][3] = {{0x00, 0x3F, 0x20}, {0x01, 0x10, 0x2A}};
  for (int i = 0; i < 2; ++i) {
    for (int c = 0; c < 3; ++c) dac[i * 3 + c] = components[i][c];
  }
  const std::array<uint32_t, 256> colours = DacColours(dac);
  EXPECT_EQ(colours[0], 0xFF00FF82u);
  EXPECT_EQ(colours[1], 0xFF0441AAu);
  EXPECT_EQ(colours[2], 0xFF000000u);
}

// Every conversion the processor allows, on a picture that holds every colour in every column
// position of a 64-pixel step, through a DAC whose entries all differ.
TEST(PictureTest, PixelsGoThroughTheDacRowByRowIntoPitchedTexels) {
  std::array<uint8_t, 768> dac{};
  for (int n = 0; n < 256; ++n) {
    // Red and the top of green name the entry, so no two are alike.
    dac[3 * n] = static_cast<uint8_t>(n % 64);
    dac[3 * n + 1] = static_cast<uint8_t>(n / 64 * 16 + n % 7);
    dac[3 * n + 2] = static_cast<uint8_t>(n * 29 % 64);
  }
  std::vector<uint8_t> pixels(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<uint8_t>(x * 7 + y * 13);
  const std::array<uint32_t, 256> colours = DacColours(dac);
  ASSERT_EQ(std::set<uint32_t>(colours.begin(), colours.end()).size(), 256u);
  constexpr int kPitch = 320 * 4 + 64;  // rows padded, as a locked texture may be
  for (const Conversion conversion : kConversions) {
    if (!CanConvert(conversion)) continue;
    SCOPED_TRACE(ConversionName(conversion));
    std::vector<uint32_t> texels(kPitch / 4 * 200, 0x12345678u);
    ConvertPicture(conversion, pixels, dac, true, texels.data(), kPitch);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(texels[y * (kPitch / 4) + x], colours[pixels[y * 320 + x]]) << x << "," << y;
      }
      ASSERT_EQ(texels[y * (kPitch / 4) + 320], 0x12345678u) << "the padding is left alone";
    }
    ConvertPicture(conversion, pixels, dac, false, texels.data(), kPitch);
    EXPECT_EQ(texels[199 * (kPitch / 4) + 319], 0xFF000000u)
        << "outside mode 13h the window shows black";
  }
}

// The window's picture made at the window's size in one pass. Output pixels that lie inside one
// pixel of the picture show its colour exactly; only those across the line where two meet are
// mixed, and then lie between the two (across a row's line, exactly as weighted).
TEST(PictureScalerTest, SharpPixelsWithOneBlendedLineBetween) {
  std::mt19937 rng(11);
  std::vector<uint8_t> pixels(320 * 200);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng());
  const std::array<uint32_t, 256> colours = DacColours(pc::DefaultPalette());
  const auto colour = [&](int x, int y) { return colours[pixels[y * 320 + x]]; };
  const auto between = [](uint32_t v, uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t cv = v >> shift & 0xFF, ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
      if (cv < std::min(ca, cb) || cv > std::max(ca, cb)) return false;
    }
    return true;
  };
  const auto mix = [](uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
      v |= ((ca * (256 - weight) + cb * weight) >> 8) << shift;
    }
    return v;
  };
  struct Case {
    int width, height;
  } cases[] = {{960, 720}, {1440, 1080}, {1600, 1200}, {320, 240},
               {961, 721}, {1000, 750},  {160, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    PictureScaler scaler;
    scaler.Resize(c.width, c.height);
    const int pitch = c.width * 4 + 32;  // rows padded, as a locked texture may be
    std::vector<uint32_t> texels(static_cast<size_t>(pitch / 4 * c.height), 0x12345678u);
    scaler.Scale(pixels, colours, texels.data(), pitch);
    for (int y = 0; y < c.height; ++y) {
      const auto row = PictureScaler::TapFor(y, c.height, 200);
      ASSERT_EQ(texels[y * (pitch / 4) + c.width], 0x12345678u) << "padding of row " << y;
      for (int x = 0; x < c.width; ++x) {
        const auto column = PictureScaler::TapFor(x, c.width, 320);
        const uint32_t v = texels[y * (pitch / 4) + x];
        const int x1 = column.first + (column.weight ? 1 : 0);
        const int y1 = row.first + (row.weight ? 1 : 0);
        if (x1 == column.first && y1 == row.first) {
          ASSERT_EQ(v, colour(column.first, row.first)) << x << "," << y;
        } else if (y1 == row.first) {
          ASSERT_TRUE(between(v, colour(column.first, row.first), colour(x1, row.first)))
              << x << "," << y;
        } else if (x1 == column.first) {
          // A mixed row, which every size has: each channel weight 256ths of the lower pixel
          // and the rest of the upper, rounded down.
          ASSERT_EQ(v, mix(colour(column.first, row.first), colour(column.first, y1), row.weight))
              << x << "," << y;
        }
      }
    }
  }
}

TEST(PictureScalerTest, RowsKeepASharpBodyAtEverySize) {
  // Enlarged, each row of the picture gets a body of output rows of its own colour, one fewer
  // than the whole times it is enlarged at least, in order, and at most one mixed output row
  // where it meets the next.
  for (const int height : {240, 480, 600, 720, 721, 1080, 1200}) {
    SCOPED_TRACE(testing::Message() << height << " rows");
    std::vector<int> pure(200, 0), mixed(200, 0);
    int last = 0;
    for (int y = 0; y < height; ++y) {
      const auto tap = PictureScaler::TapFor(y, height, 200);
      ASSERT_GE(tap.first, last);
      last = tap.first;
      ASSERT_LT(tap.weight, 256u);
      ++(tap.weight ? mixed : pure)[tap.first];
    }
    const int least = height / 200 - 1;  // a row 3.6 output rows tall has a body of 2 or 3
    // A mixed row wherever two rows meet inside an output row rather than on its edge.
    int unaligned = 0;
    for (int r = 1; r < 200; ++r) unaligned += (r * height) % 200 != 0;
    EXPECT_EQ(std::count(mixed.begin(), mixed.end(), 1), unaligned);
    for (int r = 0; r < 200; ++r) {
      ASSERT_LE(mixed[r], 1) << "row " << r;
      ASSERT_GE(pure[r], least) << "row " << r;
    }
  }
  // 960 columns: each picture column exactly 3 wide, none mixed.
  for (int x = 0; x < 960; ++x) {
    EXPECT_EQ(PictureScaler::TapFor(x, 960, 320).first, x / 3);
    EXPECT_EQ(PictureScaler::TapFor(x, 960, 320).weight, 0u);
  }
  // Smaller than the picture: the pixel under each output pixel's centre.
  EXPECT_EQ(PictureScaler::TapFor(0, 160, 320).first, 1);
  EXPECT_EQ(PictureScaler::TapFor(159, 160, 320).first, 319);
}

}  // namespace
}  // namespace host

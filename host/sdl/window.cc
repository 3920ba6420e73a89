// The SDL2 window: picture upload and scaling, keyboard and window events, and pacing.
#include "host/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "host/sdl/event_wait.h"
#include "host/sdl/geometry.h"
#include "host/sdl/icon.h"
#include "host/sdl/picture.h"
#include "host/sdl/window_manager.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/hardware/keymap.h"

namespace host {
namespace {

constexpr uint32_t kPixelFormat = SDL_PIXELFORMAT_ARGB8888;

// After the window is closed, Esc is offered again at this interval (a held key's typematic
// rate) for as long as the program keeps running and has taken the last one.
constexpr uint64_t kEscRepeatNs = 50'000'000;

constexpr uint16_t kUsageEsc = 41;

// How often an idle program looks at the watched files: often enough that a save is shown well
// within half a second, seldom enough to cost nothing.
constexpr uint64_t kWatchIntervalNs = 25'000'000;
// How long a file read may hold the program before the title says it is reading.
constexpr uint64_t kBusyQuietNs = 250'000'000;
// How long the title shows what F12 or F6 did.
constexpr uint64_t kNoticeNs = 4'000'000'000;

// SDL falls back to drivers that show nothing when there is no display. They count as a
// display only when asked for by name (SDL_VIDEODRIVER), as tests do.
bool ShowsNothing(const char* driver) {
  for (const char* name : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(driver, name) == 0) return true;
  }
  return false;
}

// Whether the renderer's pixels are all made by the CPU: SDL's own software renderer, or OpenGL
// running on one of Mesa's software rasterisers (a virtual X server, a machine without a GPU
// driver), where every texel of a scaling pass costs the CPU as well.
bool DrawsOnTheCpu(const SDL_RendererInfo& info) {
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (!info.name || SDL_strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const char* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader"}) {
    if (SDL_strstr(name, software)) return true;
  }
  return false;
}

int SoftwareRendererIndex() {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name &&
        SDL_strcmp(info.name, "software") == 0) {
      return i;
    }
  }
  return -1;
}

// What Open has made so far, undone in reverse on every way out until the window takes it.
class SdlSession {
 public:
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  // All of SDL, not only video: SDL_Quit also closes its D-Bus connection.
  ~SdlSession() {
    if (active_) SDL_Quit();
  }
  void Release() { active_ = false; }

 private:
  bool active_ = true;
};
struct DestroyWindow {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct DestroyRenderer {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
using WindowHandle = std::unique_ptr<SDL_Window, DestroyWindow>;
using RendererHandle = std::unique_ptr<SDL_Renderer, DestroyRenderer>;

RendererHandle CreateRenderer(SDL_Window* window, int index, uint32_t flags) {
  return RendererHandle(SDL_CreateRenderer(window, index, flags));
}

// Whether SDL's driver `name` can reach a display from this environment: an X server that
// answers, or a Wayland compositor's socket. Only those two are tried: a driver tried without
// a display has its library say on the terminal why it cannot start, before the program's own
// words, and SDL's failed start leaves behind what it set up.
bool ReachesDisplay(const char* name) {
  if (SDL_strcasecmp(name, "x11") == 0) return std::getenv("DISPLAY") && XServerAnswers();
  if (SDL_strcasecmp(name, "wayland") != 0) return false;
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (socket && socket[0] == '/') return std::filesystem::exists(socket, error);
  if (!runtime || runtime[0] != '/') return false;
  return std::filesystem::exists(std::filesystem::path(runtime) / (socket ? socket : "wayland-0"),
                                 error);
}

// Starts SDL's video on the driver SDL_VIDEODRIVER names, or else on the first, in SDL's own
// order, that reaches a display.
bool InitVideo(std::string& why) {
  if (std::getenv("SDL_VIDEODRIVER")) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    why = SDL_GetError();
    SDL_Quit();
    return false;
  }
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || !ReachesDisplay(name)) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    SDL_Quit();
  }
  return false;
}

bool HasDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  if (!ShowsNothing(driver)) return true;
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return requested && SDL_strcasecmp(requested, driver) == 0;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(std::string title, bool fullscreen, std::string& why) {
  why = "no display";
  // Without a display to name, SDL would try each driver in turn, and the libraries behind them
  // say on the terminal why they cannot start.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    return nullptr;
  }
  // The program's executable handles SIGINT and SIGTERM itself, through the program's
  // termination; SDL would turn them into a close of the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!InitVideo(why)) return nullptr;
  SdlSession session;
  if (!HasDisplay()) return nullptr;

  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0) {
    usable = {0, 0, 640, 480};
  }
  const int scale = DefaultScale(usable.w, usable.h);
  WindowHandle window(SDL_CreateWindow(
      title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kAspectWidth * scale,
      kAspectHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window) {
    why = SDL_GetError();
    return nullptr;
  }
  auto icon = WindowIcon();
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          icon.data(), kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window.get(), surface);
    SDL_FreeSurface(surface);
  }

  RendererHandle renderer = CreateRenderer(
      window.get(), -1,
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) renderer = CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = CreateRenderer(window.get(), -1, 0);
  if (!renderer) {
    why = SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer.get(), &info);
  // Stays so when the renderer below replaces OpenGL: SDL's software renderer draws on the CPU.
  const bool cpu_renderer = DrawsOnTheCpu(info);
  if (!(info.flags & SDL_RENDERER_SOFTWARE) && cpu_renderer) {
    // OpenGL on a software rasteriser only adds its own copies and threads to a picture the
    // CPU makes anyway: SDL's software renderer hands it to the window as it is.
    if (const int index = SoftwareRendererIndex(); index >= 0) {
      // A window has one renderer at a time: the old one goes before the new one is made.
      renderer.reset();
      // SDL would otherwise make the window's own pixels a texture of an OpenGL renderer again.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer = CreateRenderer(window.get(), index, SDL_RENDERER_PRESENTVSYNC);
      if (!renderer) renderer = CreateRenderer(window.get(), index, 0);
      if (!renderer) {
        why = SDL_GetError();
        return nullptr;
      }
      SDL_GetRendererInfo(renderer.get(), &info);
    }
  }
  // The smallest window still shows every pixel of the picture. Set only now: a renderer that
  // needs OpenGL makes SDL create the X window again, with size hints that have no minimum.
  SDL_SetWindowMinimumSize(window.get(), kAspectWidth, kAspectHeight);
  SDL_DisplayMode display_mode{};
  int refresh_hz = 0;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window.get())),
                                &display_mode) == 0) {
    refresh_hz = display_mode.refresh_rate;
  }

  // From here the window owns them all, and its destructor undoes them.
  std::unique_ptr<SdlWindow> w(new SdlWindow(window.release(), renderer.release(),
                                             (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0,
                                             refresh_hz));
  session.Release();
  w->target_textures_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  w->cpu_renderer_ = cpu_renderer;
  w->max_texture_width_ = info.max_texture_width;
  w->max_texture_height_ = info.max_texture_height;
  if (!w->CreateTextures()) {
    why = SDL_GetError();
    return nullptr;
  }
  // The keyboard is a PC keyboard here, not a text source, and the PC has no mouse: such
  // events are not even queued, so they cannot wake an idle program.
  SDL_StopTextInput();
  for (const Uint32 type : {SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
                            SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL}) {
    SDL_EventState(type, SDL_IGNORE);
  }
  // Fullscreen the way Alt+Enter makes it, so Alt+Enter gives back the default window.
  if (fullscreen) w->ToggleFullscreen();
  // Black until the program has a picture.
  w->UploadPicture();
  w->Render();
  return w;
}

SdlWindow::SdlWindow(SDL_Window* window, SDL_Renderer* renderer, bool vsync, int refresh_hz)
    : LiveLoop(FramePacer(vsync, refresh_hz), false),
      window_(window),
      renderer_(renderer),
      scaler_(std::make_unique<PictureScaler>()) {
  start_ns_ = NowNs();
  if (const char* path = std::getenv("TILEDEMO_FRAME_LOG"); path && *path) {
    frame_log_ = std::fopen(path, "a");
  }
}

SdlWindow::~SdlWindow() {
  if (frame_log_) std::fclose(frame_log_);
  DestroyTextures();
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  // All of SDL, not only video: SDL_Quit also closes its D-Bus connection.
  SDL_Quit();
}

bool SdlWindow::CreateTextures() {
  picture_ = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STREAMING, kPictureWidth,
                               kPictureHeight);
  if (!picture_) return false;
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  // The picture is opaque; blending it would only cost time on a software renderer.
  SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
  return true;
}

void SdlWindow::DestroyTextures() {
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (upscaled_) SDL_DestroyTexture(upscaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  scaled_ = upscaled_ = picture_ = nullptr;
  upscaled_width_ = upscaled_height_ = 0;
}

uint64_t SdlWindow::NowNs() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SdlWindow::UploadPicture() {
  // RenderScaled works from the pixels themselves; a texture that has the picture keeps it.
  if (cpu_renderer_ || !picture_changed_) return;
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, nullptr, &texels, &pitch) != 0) return;
  ConvertPicture(shown().pixels(), shown().dac(), shown().graphics(), texels, pitch);
  SDL_UnlockTexture(picture_);
  picture_changed_ = false;
}

void SdlWindow::RenderScaled() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Rect dest = PictureRect(width, height);
  if (dest.w > 0 && (!scaled_ || dest.w != scaler_->width() || dest.h != scaler_->height())) {
    if (scaled_) SDL_DestroyTexture(scaled_);
    // In the window's own layout where it is one of the two the scaler writes (which differ only
    // in whether the top byte counts), so that the renderer's copy is a plain one.
    const uint32_t window_format = SDL_GetWindowPixelFormat(window_);
    const uint32_t format = window_format == SDL_PIXELFORMAT_RGB888 ? window_format : kPixelFormat;
    scaled_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, dest.w, dest.h);
    if (scaled_) {
      SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeNearest);
      SDL_SetTextureBlendMode(scaled_, SDL_BLENDMODE_NONE);
    }
    scaler_->Resize(dest.w, dest.h);
    picture_changed_ = true;  // a new texture has no picture yet
  }
  // Bars only where the picture leaves some: a picture that fills the window covers every pixel.
  if (dest.w != width || dest.h != height || !scaled_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  // Scaled only when the picture changed: a held key's frames and redraws after an expose show
  // the same picture again, which the streaming texture still holds.
  void* texels = nullptr;
  int pitch = 0;
  if (scaled_ && picture_changed_ && SDL_LockTexture(scaled_, nullptr, &texels, &pitch) == 0) {
    std::array<uint32_t, 256> colours;
    if (shown().graphics()) {
      colours = DacColours(shown().dac());
    } else {
      colours.fill(0xFF000000u);  // a text mode, which the window does not show
    }
    scaler_->Scale(shown().pixels(), colours, texels, pitch);
    SDL_UnlockTexture(scaled_);
    picture_changed_ = false;
  }
  if (scaled_) {
    const SDL_Rect to{dest.x, dest.y, dest.w, dest.h};
    SDL_RenderCopy(renderer_, scaled_, nullptr, &to);
  }
  SDL_RenderPresent(renderer_);
}

void SdlWindow::Render() {
  if (cpu_renderer_) {
    RenderScaled();
    return;
  }
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Rect dest = PictureRect(width, height);

  SDL_Texture* source = picture_;
  if (target_textures_ && dest.w > 0) {
    // Stage 1: whole-number nearest-neighbour enlargement, so every pixel is an even block.
    // Stage 2, below: a smooth shrink to the 4:3 rectangle by less than a destination pixel a
    // block, which only softens the block edges instead of making some rows one line taller
    // than others.
    const Factors f = UpscaleFactors(dest.w, dest.h);
    int w = kPictureWidth * f.x, h = kPictureHeight * f.y;
    if (max_texture_width_ > 0) w = std::min(w, max_texture_width_);
    if (max_texture_height_ > 0) h = std::min(h, max_texture_height_);
    if (!upscaled_ || w != upscaled_width_ || h != upscaled_height_) {
      if (upscaled_) SDL_DestroyTexture(upscaled_);
      upscaled_ = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_TARGET, w, h);
      upscaled_width_ = w;
      upscaled_height_ = h;
      if (upscaled_) {
        SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(upscaled_, SDL_BLENDMODE_NONE);
      }
    }
    if (upscaled_ && SDL_SetRenderTarget(renderer_, upscaled_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      source = upscaled_;
    }
  }

  if (dest.w != width || dest.h != height) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (dest.w > 0) {
    const SDL_Rect to{dest.x, dest.y, dest.w, dest.h};
    SDL_RenderCopy(renderer_, source, nullptr, &to);
  }
  SDL_RenderPresent(renderer_);
}

void SdlWindow::Present(bool new_picture) {
  // A held key's frame that changed nothing presents the same picture again: its present is
  // what waits for the refresh.
  if (new_picture) picture_changed_ = true;
  // The caught-up run's first frame: the title is the run's again.
  if (catching_up_shown_) {
    catching_up_shown_ = false;
    SetTitle(run_title_);
  }
  UploadPicture();
  Render();
  ++frames_;
  if (frame_log_) {
    // Frame number, milliseconds since the window opened, and what paces the frames.
    std::fprintf(frame_log_, "%" PRIu64 " %.3f %s\n", frames_,
                 static_cast<double>(NowNs() - start_ns_) / 1e6,
                 pacer().timer_paced() ? "timer" : "vsync");
    std::fflush(frame_log_);
  }
}

void SdlWindow::SleepNs(uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

void SdlWindow::Send(pc::EmulatedPc& machine, const std::vector<uint8_t>& bytes) {
  SendKeys(machine, bytes);
}

void SdlWindow::OfferEsc(pc::EmulatedPc& machine) {
  const uint64_t now = NowNs();
  if (machine.keyboard().HasPending() || now < next_esc_ns_) return;
  Send(machine, pc::MakeBytes(*pc::FindKeyByHidUsage(kUsageEsc)));
  next_esc_ns_ = now + kEscRepeatNs;
}

bool SdlWindow::fullscreen() const { return fullscreen_ != Fullscreen::kNo; }

void SdlWindow::SetTitle(const std::string& title) {
  // News of the run (its report, a catch-up, a restart) takes the place of a notice at once.
  title_ = title;
  notice_until_ns_ = 0;
  SDL_SetWindowTitle(window_, title.c_str());
}

std::string SdlWindow::shown_title() const { return SDL_GetWindowTitle(window_); }

void SdlWindow::Notify(const std::string& words) {
  if (words.empty()) return;
  SDL_SetWindowTitle(window_, words.c_str());
  notice_until_ns_ = std::max<uint64_t>(NowNs() + kNoticeNs, 1);
}

void SdlWindow::EndNoticeIfDue() {
  if (notice_until_ns_ == 0 || NowNs() < notice_until_ns_) return;
  notice_until_ns_ = 0;
  SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlWindow::BeginRun(const std::string& title, bool keep_keys) {
  SetTitle(title);
  run_title_ = title;
  // Keys still held belong to the run that ended; a held key's repeats reach the new one.
  if (!keep_keys) keys_.ReleaseAll();
  restart_requested_ = false;
  files_changed_ = false;
  NewRun();
  busy_since_ns_ = 0;
  busy_shown_ = false;
}

void SdlWindow::ToggleFullscreen() {
  if (fullscreen_ == Fullscreen::kNo) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    if (WindowManagerDoesFullscreen(window_)) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      fullscreen_ = Fullscreen::kByWindowManager;
    } else {
      // Nobody to ask: the window itself covers its display, without a border.
      SDL_Rect display{};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0)
        return;
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, display.x, display.y);
      SDL_SetWindowSize(window_, display.w, display.h);
      fullscreen_ = Fullscreen::kByItself;
    }
  } else {
    if (fullscreen_ == Fullscreen::kByWindowManager) {
      SDL_SetWindowFullscreen(window_, 0);
    } else {
      SDL_SetWindowBordered(window_, SDL_TRUE);
    }
    // Back to the size and place it had, which SDL does not restore everywhere by itself.
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    fullscreen_ = Fullscreen::kNo;
  }
  redraw_ = true;
}

// The window's own keys, one row each: what the help says of it, which key event it is, and
// what the window does.
struct SdlWindow::OwnKey {
  const char* name;
  const char* does;
  bool (*is)(const SdlWindow& window, const SDL_KeyboardEvent& key);
  void (SdlWindow::*act)(pc::EmulatedPc& machine);
};

std::span<const SdlWindow::OwnKey> SdlWindow::OwnKeys() {
  static const OwnKey keys[] = {
      {"F5", "starts the program again with the same files",
       [](const SdlWindow&, const SDL_KeyboardEvent& k) {
         return k.keysym.scancode == SDL_SCANCODE_F5;
       },
       &SdlWindow::Restart},
      // F6's "there" is F12's folder.
      {"F12", "saves the screen as tiledemo-NNNN.png in the folder tiledemo was started from",
       [](const SdlWindow&, const SDL_KeyboardEvent& k) {
         return k.keysym.scancode == SDL_SCANCODE_F12;
       },
       &SdlWindow::Screenshot},
      {"F6",
       "saves the keys so far there as tiledemo-NNNN.txt, a key script tiledemo-replay plays "
       "back to the same frames",
       [](const SdlWindow&, const SDL_KeyboardEvent& k) {
         return k.keysym.scancode == SDL_SCANCODE_F6;
       },
       &SdlWindow::SaveScript},
      // Either Alt, either Enter; an Enter already down as the PC's key stays the PC's.
      {"Alt+Enter", "switches fullscreen",
       [](const SdlWindow& w, const SDL_KeyboardEvent& k) {
         const bool enter =
             k.keysym.scancode == SDL_SCANCODE_RETURN || k.keysym.scancode == SDL_SCANCODE_KP_ENTER;
         return enter && (k.keysym.mod & KMOD_ALT) &&
                !w.keys_.IsDown(static_cast<uint16_t>(k.keysym.scancode));
       },
       &SdlWindow::SwitchFullscreen},
  };
  return keys;
}

const SdlWindow::OwnKey* SdlWindow::OwnKeyOf(const SDL_KeyboardEvent& key) const {
  for (const OwnKey& own : OwnKeys()) {
    if (own.is(*this, key)) return &own;
  }
  return nullptr;
}

std::string SdlWindow::KeysText() {
  constexpr size_t kWidth = 90;
  std::string sentence = "Keys of the window, never the program's:";
  const std::span<const OwnKey> keys = OwnKeys();
  for (size_t i = 0; i < keys.size(); ++i)
    sentence +=
        std::string(" ") + keys[i].name + " " + keys[i].does + (i + 1 < keys.size() ? "," : ".");
  // Wrapped at kWidth columns, a word at a time.
  std::string text, line;
  std::istringstream words(sentence);
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return text + line + "\n";
}

void SdlWindow::Restart(pc::EmulatedPc& machine) {
  // The program ends as after Esc (or its prompt's key), and starts again.
  if (close_requested_ || restart_requested_) return;
  restart_requested_ = true;
  machine.RequestStop();
}

void SdlWindow::Screenshot(pc::EmulatedPc& machine) {
  if (screenshot_) Notify(screenshot_(machine));
}

void SdlWindow::SaveScript(pc::EmulatedPc& /*machine*/) {
  if (save_script_) Notify(save_script_(recording()));
}

void SdlWindow::SwitchFullscreen(pc::EmulatedPc& /*machine*/) { ToggleFullscreen(); }

void SdlWindow::HandleEvent(const SDL_Event& event, pc::EmulatedPc& machine) {
  switch (event.type) {
    case SDL_QUIT:
      // The program ends as it does when the user presses Esc, through its own termination.
      if (!close_requested_) {
        close_requested_ = true;
        next_esc_ns_ = 0;
        OfferEsc(machine);
      }
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Send(machine, keys_.ReleaseAll());
          break;
        case SDL_WINDOWEVENT_CLOSE: {
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          HandleEvent(quit, machine);
          break;
        }
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      const auto usage = static_cast<uint16_t>(event.key.keysym.scancode);
      const bool repeat = event.key.repeat != 0;
      // The window's own keys; the emulated keyboard sees neither their presses nor their
      // repeats or releases (the tracker never learns they went down). A held one acts once.
      if (const OwnKey* own = OwnKeyOf(event.key)) {
        if (!repeat) (this->*own->act)(machine);
        break;
      }
      // Inside a long read the program cannot see Esc until the read ends: it ends the program
      // now, as Esc does.
      if (busy_ && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) machine.RequestStop();
      Send(machine, keys_.Down(usage, repeat));
      break;
    }
    case SDL_KEYUP:
      Send(machine, keys_.Up(static_cast<uint16_t>(event.key.keysym.scancode)));
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      DestroyTextures();
      CreateTextures();
      picture_changed_ = true;
      UploadPicture();
      redraw_ = true;
      break;
    default:
      break;
  }
}

void SdlWindow::WhileBusy(pc::EmulatedPc& machine) {
  const uint64_t now = NowNs();
  if (busy_since_ns_ == 0) busy_since_ns_ = now;
  busy_ = true;
  DrainEvents(machine, pc::PollPoint::kBusy);
  busy_ = false;
  // Closing ends the program now too, rather than by the Esc it is offered after the read.
  if (close_requested_) machine.RequestStop();
  // A read that takes longer than a person waits without wondering says so, until the next
  // frame.
  if (!busy_shown_ && now - busy_since_ns_ > kBusyQuietNs && !machine.stop_requested()) {
    busy_shown_ = true;
    catching_up_shown_ = true;
    const auto& opened = machine.dos().last_file_opened();
    SetTitle("tiledemo: reading " + (opened ? opened->name : std::string("a file")) + "...");
  }
}

void SdlWindow::CatchingUp(uint64_t done, uint64_t total) {
  SetTitle("tiledemo: catching up with the session, " + std::to_string(done * 100 / total) + "%");
  catching_up_shown_ = true;
  // The window manager sees a window that answers; its events wait for the caught-up run.
  SDL_PumpEvents();
}

void SdlWindow::DrainEvents(pc::EmulatedPc& machine, pc::PollPoint /*point*/) {
  EndNoticeIfDue();
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event, machine);
  // The files are looked at like another source of events: a change ends the run as F5 does.
  if (watch_ && !files_changed_ && !restart_requested_ && !close_requested_ && watch_()) {
    files_changed_ = true;
    machine.RequestStop();
  }
  if (redraw_ && picture_) {
    redraw_ = false;
    Render();
  }
}

bool SdlWindow::BeforePoll(pc::EmulatedPc& machine, pc::PollPoint /*point*/) {
  busy_since_ns_ = 0;
  busy_shown_ = false;
  if (close_requested_) OfferEsc(machine);
  return true;
}

uint64_t SdlWindow::IdleTimeoutNs() const {
  if (!close_requested_) {
    const uint64_t timeout = watch_ ? kWatchIntervalNs : kIdleTimeoutNs;
    // Woken when a notice's time is up, to take it out of the title.
    const uint64_t now = NowNs();
    if (notice_until_ns_ == 0) return timeout;
    return std::clamp<uint64_t>(notice_until_ns_ > now ? notice_until_ns_ - now : 0, 1'000'000,
                                timeout);
  }
  // Woken in time for the next Esc, on SDL's millisecond clock.
  const uint64_t now = NowNs();
  const uint64_t left_ns = next_esc_ns_ > now ? next_esc_ns_ - now : 0;
  return std::clamp<uint64_t>(left_ns / 1'000'000 + 1, 1, kIdleTimeoutNs / 1'000'000) * 1'000'000;
}

void SdlWindow::WaitForEvent(uint64_t timeout_ns) {
  // The event stays queued for DrainEvents.
  WaitForWindowEvent(window_, static_cast<int>(timeout_ns / 1'000'000), watch_fd_);
}

}  // namespace host

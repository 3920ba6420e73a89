// The SDL2 window the emulated PC is shown in: the VGA's mode 13h picture at 4:3 with sharp
// pixels, the physical keyboard as the PC's keyboard, and the pacing of the program to the
// display's refresh.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/common/key_tracker.h"
#include "host/common/live_loop.h"
#include "host/common/session_recorder.h"
#include "pc/emulator/emulated_pc.h"

struct SDL_KeyboardEvent;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace host {

class PictureScaler;

// At every interrupt point the live loop presents a changed picture and paces it to the
// display's refresh, or, when there is nothing to show and no key to deliver, sleeps until the
// next host event. Host events become keyboard bytes.
class SdlWindow : public LiveLoop {
 public:
  // Nullptr, with the reason in `why` ("no display", or SDL's own words), when no window can be
  // opened. SDL's drivers that show nothing (offscreen, dummy, evdev) count only when named in
  // SDL_VIDEODRIVER, as the tests do.
  static std::unique_ptr<SdlWindow> Open(std::string title, bool fullscreen, std::string& why);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // The help's paragraph on the window's own keys, from the table HandleEvent acts on.
  static std::string KeysText();

  // The user has closed the window; Esc is being offered to the program until it ends.
  bool close_requested() const { return close_requested_; }
  // New pictures presented so far (re-presenting the same one after a resize does not count).
  uint64_t frames_presented() const { return frames_; }
  bool fullscreen() const;

  // What F12 does: the window takes the key and calls this with the machine whose screen to
  // save, and shows the words it returns (what was saved, or why nothing was) in its title for
  // a few seconds; without one, F12 does nothing.
  void set_screenshot(std::function<std::string(const pc::EmulatedPc&)> screenshot) {
    screenshot_ = std::move(screenshot);
  }
  // What F6 does, as F12: called with this run's keys, whose key script to save.
  void set_save_script(std::function<std::string(const SessionRecorder&)> save_script) {
    save_script_ = std::move(save_script);
  }

  // F5 belongs to the window as F12 does: it stops the program through its termination, as Esc
  // would, and answers a waiting prompt; the caller then starts the program again.
  bool restart_requested() const { return restart_requested_; }
  // What --watch looks at between events: true when the program's files have changed and
  // settled, and the program is to start again on them and catch up with the session.
  void set_watch(std::function<bool()> changed) { watch_ = std::move(changed); }
  // A descriptor that is readable when the watched files have news, which the idle window
  // wakes for at once rather than at its next look.
  void set_watch_fd(int fd) { watch_fd_ = fd; }
  bool files_changed() const { return files_changed_; }

  // Before each run of the program: no restart asked for, the title `title`, and no key held
  // unless `keep_keys` (a catch-up gives the program back the keys the session holds down).
  void BeginRun(const std::string& title, bool keep_keys = false);
  void SetTitle(const std::string& title);
  // The title as the window shows it now.
  std::string shown_title() const;

 private:
  SdlWindow(SDL_Window* window, SDL_Renderer* renderer, bool vsync, int refresh_hz);

  bool CreateTextures();
  void DestroyTextures();
  void UploadPicture();
  void Render();
  // The picture made at the window's size by the host's own scaler, for renderers that draw on
  // the CPU: one texel a window pixel, copied as it is.
  void RenderScaled();
  void HandleEvent(const SDL_Event& event, pc::EmulatedPc& machine);

  bool BeforePoll(pc::EmulatedPc& machine, pc::PollPoint point) override;
  void Present(bool new_picture) override;
  void DrainEvents(pc::EmulatedPc& machine, pc::PollPoint point) override;
  bool AnyKeyDown() const override { return keys_.AnyDown(); }
  void WaitForEvent(uint64_t timeout_ns) override;
  uint64_t IdleTimeoutNs() const override;
  uint64_t NowNs() const override;
  void SleepNs(uint64_t ns) override;
  void CatchingUp(uint64_t done, uint64_t total) override;
  void WhileBusy(pc::EmulatedPc& machine) override;
  void ToggleFullscreen();
  // The window's own keys (F5, F6, F12, Alt+Enter), their table and their actions.
  struct OwnKey;
  static std::span<const OwnKey> OwnKeys();
  const OwnKey* OwnKeyOf(const SDL_KeyboardEvent& key) const;
  void Restart(pc::EmulatedPc& machine);
  void SaveScript(pc::EmulatedPc& machine);
  void Screenshot(pc::EmulatedPc& machine);
  // `words` in the title for kNoticeNs, or until the title changes, then the title it had; and
  // the end of that time.
  void Notify(const std::string& words);
  void EndNoticeIfDue();
  void SwitchFullscreen(pc::EmulatedPc& machine);
  void Send(pc::EmulatedPc& machine, const std::vector<uint8_t>& bytes);
  void OfferEsc(pc::EmulatedPc& machine);

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* picture_ = nullptr;   // 320 x 200, one texel a pixel
  SDL_Texture* upscaled_ = nullptr;  // whole multiple of 320 x 200, nearest neighbour
  int upscaled_width_ = 0, upscaled_height_ = 0;
  bool target_textures_ = false;
  // The renderer draws on the CPU (SDL's software renderer, or OpenGL on a software rasteriser):
  // the host's own scaler makes the picture, and the renderer only copies it.
  bool cpu_renderer_ = false;
  std::unique_ptr<PictureScaler> scaler_;
  SDL_Texture* scaled_ = nullptr;  // the window's picture rectangle, one texel a pixel
  int max_texture_width_ = 0, max_texture_height_ = 0;

  bool picture_changed_ = true;  // shown() holds a picture no texture has yet
  bool redraw_ = false;          // the window needs the same picture again (exposed, resized)

  enum class Fullscreen { kNo, kByWindowManager, kByItself };
  Fullscreen fullscreen_ = Fullscreen::kNo;
  struct {
    int x = 0, y = 0, w = 0, h = 0;
  } windowed_;  // where the window was before it went fullscreen

  std::function<std::string(const pc::EmulatedPc&)> screenshot_;
  std::function<std::string(const SessionRecorder&)> save_script_;
  std::string title_;             // the title, a notice's words aside
  uint64_t notice_until_ns_ = 0;  // while the title shows a notice: when it goes
  bool restart_requested_ = false;
  std::function<bool()> watch_;
  int watch_fd_ = -1;
  bool files_changed_ = false;
  std::string run_title_;           // the title BeginRun gave
  bool catching_up_shown_ = false;  // the title says a catch-up is going on, or a read
  bool busy_ = false;               // taking events inside a service busy with the host
  bool busy_shown_ = false;         // the title says a file is being read
  uint64_t busy_since_ns_ = 0;      // when the service's first busy point came
  KeyTracker keys_;
  bool close_requested_ = false;
  uint64_t next_esc_ns_ = 0;

  uint64_t frames_ = 0;
  uint64_t start_ns_ = 0;
  std::FILE* frame_log_ = nullptr;  // TILEDEMO_FRAME_LOG: one line a presented frame
};

}  // namespace host

// The window on a real X server (run under a virtual one by with_xvfb.sh): what its wait for
// events leaves behind when the window is closed right after an event came in while it waited.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "host/sdl/window.h"
#include "pc/emulator/emulated_pc.h"

// Last: the X11 headers' macros (None, Bool, Status) would clash with names in the headers
// above.
#include <SDL_syswm.h>  // NOLINT(build/include_order)
#include <X11/Xlib.h>   // NOLINT(build/include_order)

namespace host {
namespace {

std::atomic<bool> close_seen{false};

// Runs as SDL queues each event. At the close, the test takes the X server for the window's own
// connection alone: a request any other connection sends from then on waits until that
// connection is closed, after the window is gone, which is the order a loaded server can pick.
int HoldServerAtClose(void* display, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE &&
      !close_seen.exchange(true)) {
    XGrabServer(static_cast<::Display*>(display));
    XSync(static_cast<::Display*>(display), False);
  }
  return 1;
}

// The close button, as a window manager presses it, from a connection of its own.
void PressCloseButton(::Window window) {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

SDL_Window* OnlyWindow() {
  for (Uint32 id = 1; id < 16; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  }
  return nullptr;
}

// In the child: the window waits, the close comes while it sleeps, the window goes. Ends with 0
// unless Xlib's error handler ended the process first.
[[noreturn]] void CloseWhileWaiting() {
  alarm(30);  // a wait that never ends fails the test instead of hanging it
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  std::string why;
  pc::EmulatedPc machine{pc::Config{}};
  std::unique_ptr<SdlWindow> window = SdlWindow::Open("x11 test", false, why);
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", why.c_str());
    std::_Exit(3);
  }
  machine.set_host(window.get());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(OnlyWindow(), &info) || info.subsystem != SDL_SYSWM_X11) std::_Exit(4);
  SDL_AddEventWatch(HoldServerAtClose, info.info.x11.display);
  // Late enough that the window is asleep in its wait when the close arrives.
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PressCloseButton(info.info.x11.window);
  });
  while (!close_seen) window->OnPoll(machine, pc::PollPoint::kProgram);
  window.reset();  // destroys the window, then closes SDL's X connections
  user.join();
  std::_Exit(0);  // skips the leak check: the X and SDL libraries keep allocations until exit
}

TEST(WindowX11Test, ClosingRightAfterAnEventLeavesNothingAddressedToTheWindow) {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X server";
  XCloseDisplay(display);
  // The child is forked, not started again: under an emulator this binary is no program the
  // host can start. The parent runs no thread of its own before it forks.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(CloseWhileWaiting(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace host

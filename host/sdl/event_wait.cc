// Waiting for the window's next event: on the X connection itself where the window has one.
#include "host/sdl/event_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace host {

bool WaitForWindowEvent(SDL_Window* window, int timeout_ms, int also) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    ::Display* display = info.info.x11.display;
    // XPending sends the requests still buffered (the last frame) and reads what has arrived, so
    // that poll only waits for what is still to come.
    if (XPending(display) > 0) return true;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {also, POLLIN, 0}};
    return poll(fds, also >= 0 ? 2 : 1, timeout_ms) > 0;
  }
#else
  (void)window;
#endif
  (void)also;
  // The other drivers wake their wait on the connection the window's own requests go through.
  return SDL_WaitEventTimeout(nullptr, timeout_ms) != 0;
}

}  // namespace host

// A window manager that can make a window fullscreen on request says so on the root window
// (_NET_SUPPORTING_WM_CHECK); the other video drivers always have something that does it. And
// whether there is an X server to ask.
#include "host/sdl/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace host {

bool WindowManagerDoesFullscreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  ::Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &left, &data);
  const bool present = status == Success && data != nullptr && count == 1;
  if (data) XFree(data);
  return present;
#else
  (void)window;
  return true;
#endif
}

bool XServerAnswers() {
#if defined(SDL_VIDEO_DRIVER_X11)
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
#else
  return false;
#endif
}

}  // namespace host

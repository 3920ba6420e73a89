// Whether something will make the window fullscreen when SDL asks for it. Under X11 that takes a
// window manager; without one, SDL believes the window fullscreen while it keeps its size.
#pragma once

struct SDL_Window;

namespace host {

bool WindowManagerDoesFullscreen(SDL_Window* window);

}  // namespace host

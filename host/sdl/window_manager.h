// Whether something will make the window fullscreen when SDL asks for it. Under X11 that takes a
// window manager; without one, SDL believes the window fullscreen while it keeps its size.
#pragma once

struct SDL_Window;

namespace host {

bool WindowManagerDoesFullscreen(SDL_Window* window);

// Whether the X server DISPLAY names answers, asked before SDL is: SDL's start on a server that
// is not there fails, and leaves behind what it set up.
bool XServerAnswers();

}  // namespace host

// Waiting, without using the CPU, until the window has an event to take.
#pragma once

struct SDL_Window;

namespace host {

// Sleeps until an event for the window may be queued, or `also` (a descriptor of the host's
// own, -1 for none) is readable, for at most timeout_ms; false when the time ran out (or a
// signal came) with nothing there. Takes no event out of the queue. Only a window on X11 wakes
// for `also`; on other drivers it is looked at when the time runs out.
//
// On X11 it sleeps on the window's own connection. SDL's wait would, for every event that comes
// while it sleeps, also ask the X server over a second connection to send the window a wake-up
// message; nothing orders that message after the window's other requests, so a window destroyed
// right after an event (Esc) could be gone when the server gets to it, and the X error that
// follows ends the program with exit code 1 when SDL closes that connection.
bool WaitForWindowEvent(SDL_Window* window, int timeout_ms, int also = -1);

}  // namespace host

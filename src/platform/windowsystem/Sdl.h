// The SDL of the build (CHESS_SDL, 2 or 3) for the window system's files
// that both share. What the two spell differently and those files need is
// said once here, and made in SdlWindowSystem2.cpp or SdlWindowSystem3.cpp.
#pragma once

#if CHESS_SDL == 3
#include <SDL3/SDL.h>
#else
#include <SDL.h>
#endif

#include <cstdint>

namespace Sdl {

// The X11 display (a Display*) and window of a window; false where it is
// not an X11 one.
bool X11Window(SDL_Window* Window, void*& Display, unsigned long& Id);
// The first display's desktop in the window system's units and its largest
// mode; false where the two cannot differ or SDL cannot say.
bool DisplayModes(int& DesktopWidth, int& DesktopHeight, int& LargestWidth, int& LargestHeight);
// SDL's own full screen over the desktop, or none.
void FullScreen(SDL_Window* Window, bool On);
// Whether SDL's own full screen on X11 waits for the window manager.
bool X11FullScreenWaits();
// A surface over the caller's RGBA pixels (bytes R, G, B, A), freed with
// FreeSurface; null with SDL's reason.
SDL_Surface* RgbaSurface(std::uint8_t* Pixels, int Width, int Height);
void FreeSurface(SDL_Surface* Surface);
// An environment variable set where it is not set yet, where SDL reads it.
void SetEnvDefault(const char* Name, const char* Value);

} // namespace Sdl

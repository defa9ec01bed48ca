// What SDL leaves undone in naming a window to the desktop: its icon in every
// size we have, and a title that X11 tools read as UTF-8.
#pragma once

#include <string>

struct SDL_Window;
struct SDL_Surface;

// Asks an X11 window manager for full screen (or no longer) without waiting
// for its answer, as SDL does for 100 ms each time the window is shown.
// False when the window is not an X11 one.
bool RequestX11FullScreen(SDL_Window* Window, bool On);
// Names the program to the window system before SDL starts it: the X11
// window class and the Wayland app id, whichever name SDL reads them by; a
// user's own setting wins.
void SetApplicationId();
// Gives a new, unmapped window the program's class (both parts of WM_CLASS:
// SDL3 puts the program file's name in the first) and its icon, in all its
// sizes where the window system takes several.
void IdentifyWindow(SDL_Window* Window);
// After SDL_SetWindowTitle: on X11, WM_NAME and WM_ICON_NAME become UTF8_STRING
// (SDL types them STRING, which cannot hold Cyrillic).
void SetNativeTitle(SDL_Window* Window, const std::string& Title);

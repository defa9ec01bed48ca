#include "windowsystem/Quirks.h"

#include <SDL.h>

void TQuirks::RequestFullScreen(SDL_Window* Window, bool On)
{
    SDL_SetWindowFullscreen(Window, On ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

std::unique_ptr<TQuirks> QuirksFor(const std::string& Driver)
{
    if (auto Q = X11Quirks(Driver))
        return Q;
    if (auto Q = WaylandQuirks(Driver))
        return Q;
    return std::make_unique<TQuirks>();
}

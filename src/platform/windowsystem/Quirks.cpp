/*
 * Asks each kind's factory in turn and falls back on plain TQuirks, whose full screen is SDL's
 * own.
 */
#include "windowsystem/Quirks.h"

#include "windowsystem/Sdl.h"

void TQuirks::RequestFullScreen(SDL_Window* Window, bool On)
{
    Sdl::FullScreen(Window, On);
}

std::unique_ptr<TQuirks> QuirksFor(const std::string& Driver)
{
    if (auto Q = X11Quirks(Driver))
        return Q;
    if (auto Q = WaylandQuirks(Driver))
        return Q;
    return std::make_unique<TQuirks>();
}

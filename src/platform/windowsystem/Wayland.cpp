// Wayland: SDL2 gives a window no software framebuffer there (its texture
// framebuffer is the window's logical size, blurred on a scaled output), so
// windows present through a renderer over EGL, at the output's own pixels.
#include "windowsystem/Quirks.h"

#include <SDL.h>

namespace {

class TWaylandQuirks : public TQuirks {
public:
    std::uint32_t WindowFlags() override { return SDL_WINDOW_OPENGL; }
    bool PresentsThroughRenderer() override { return true; }
    // An output the compositor scales reports its desktop in the
    // compositor's units; its native mode, the first in SDL's list, counts
    // pixels.
    bool OutputPixels(int& Width, int& Height) override
    {
        SDL_DisplayMode Desktop{}, Native{};
        if (SDL_GetDesktopDisplayMode(0, &Desktop) != 0 || SDL_GetDisplayMode(0, 0, &Native) != 0)
            return false;
        if (Native.w <= Desktop.w || Native.h <= Desktop.h)
            return false;
        Width = Native.w;
        Height = Native.h;
        return true;
    }
};

} // namespace

std::unique_ptr<TQuirks> WaylandQuirks(const std::string& Driver)
{
    if (Driver != "wayland")
        return nullptr;
    return std::make_unique<TWaylandQuirks>();
}

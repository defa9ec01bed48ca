// Wayland: SDL gives a window no software framebuffer there (SDL 2's texture
// framebuffer is the window's logical size, blurred on a scaled output), so
// windows present through a renderer over EGL, at the output's own pixels.
#include "windowsystem/Quirks.h"

#include "windowsystem/Sdl.h"

namespace {

class TWaylandQuirks : public TQuirks {
public:
    std::uint64_t WindowFlags() override { return SDL_WINDOW_OPENGL; }
    bool PresentsThroughRenderer() override { return true; }
    // An output the compositor scales reports its desktop in the
    // compositor's units; its native mode counts pixels (SDL 2: SDL 3 counts
    // the window's own pixels itself).
    bool OutputPixels(int& Width, int& Height) override
    {
        int DesktopW = 0, DesktopH = 0, NativeW = 0, NativeH = 0;
        if (!Sdl::DisplayModes(DesktopW, DesktopH, NativeW, NativeH) || NativeW <= DesktopW || NativeH <= DesktopH)
            return false;
        Width = NativeW;
        Height = NativeH;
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

// How one kind of window system under SDL differs from what SDL does there by
// itself. X11.cpp and Wayland.cpp each hold one kind, and are the only files
// that name theirs; another kind gets a file of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

// One size of the icon: rows of RGBA bytes (R, G, B, A), packed.
struct TIconImage {
    int Width = 0;
    int Height = 0;
    const std::uint8_t* Rgba = nullptr;
};

class TQuirks {
public:
    virtual ~TQuirks() = default;
    // Flags every window is created with.
    virtual std::uint64_t WindowFlags() { return 0; }
    // The window system gives windows no software framebuffer: they present
    // through a renderer instead.
    virtual bool PresentsThroughRenderer() { return false; }
    // The screen's own pixels where the window system counts in larger units
    // (a scaled output); false where its units are the pixels.
    virtual bool OutputPixels(int& Width, int& Height)
    {
        (void)Width;
        (void)Height;
        return false;
    }
    // Full screen asked for, or no longer.
    virtual void RequestFullScreen(SDL_Window* Window, bool On);
    // After SDL has set them its way: the title, the class, the icons.
    virtual void SetTitle(SDL_Window*, const std::string&) {}
    virtual void SetClass(SDL_Window*, const std::string&) {}
    virtual void SetIcons(SDL_Window*, const std::vector<TIconImage>&) {}
};

// The quirks of the running video driver: each kind's factory answers null
// for another driver.
std::unique_ptr<TQuirks> X11Quirks(const std::string& Driver);
std::unique_ptr<TQuirks> WaylandQuirks(const std::string& Driver);
std::unique_ptr<TQuirks> QuirksFor(const std::string& Driver);

// How a window's picture reaches the screen under SDL.
#pragma once

#include "graphics/Pixels.h"
#include "core/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Window;

class TPresenter {
public:
    virtual ~TPresenter() = default;
    // Gets the picture ready ahead of the first drawing, where that costs
    // nothing the window system would do otherwise.
    virtual void Prepare() {}
    // Whether the picture given last is out of date (the window's size has
    // changed): the next Picture replaces its memory.
    virtual bool PictureOutdated() = 0;
    // A view of the picture drawn into, as large as the window's device
    // pixels, good until the next Picture or the presenter's end.
    virtual TPixels Picture() = 0;
    // The given rectangles of it go out as one frame.
    virtual void Present(const std::vector<TRect>& Rects) = 0;
};

// The window's own software framebuffer (X11, offscreen): the rectangles are
// copied to the screen in one update. Prepare makes it at once and has its
// memory paged in on a thread, waited for when it is first drawn into.
std::unique_ptr<TPresenter> NewSurfacePresenter(SDL_Window* Window);
// A picture of our own at the window's pixel size (its size in the window
// system's units times PixelsPerUnit), streamed into a texture and
// presented through a renderer: the hardware one, or SDL's software one.
// Each frame is the whole picture.
std::unique_ptr<TPresenter> NewRendererPresenter(SDL_Window* Window, int PixelsPerUnit, bool Software);

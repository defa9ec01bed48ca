// A window of the window system over SDL, the same under SDL 2 and 3: its
// place and size held until it is first shown or drawn, its picture through
// a presenter (Presenters.h), its icons once its first frame is out.
#pragma once

#include "windowsystem/WindowSystem.h"
#include "core/Types.h"

#include <cstdint>
#include <memory>
#include <optional>

class TPresenter;
class TQuirks;
struct SDL_Window;

class TSdlWindow : public TNativeWindow {
public:
    // Hidden, borderless over the whole screen, with the quirks' Flags;
    // presented as the quirks say, or through SDL's software renderer when
    // SoftwareRenderer. EOutOfResources where SDL cannot make it.
    TSdlWindow(TQuirks& Quirks, std::uint64_t Flags, bool SoftwareRenderer, int PixelsPerUnit);
    ~TSdlWindow() override;

    // SDL's window, for a box over it.
    SDL_Window* Handle() const { return FWindow; }
    std::uint32_t Id() const override;
    void SetTitle(const std::string& Title) override;
    void SetFrame(bool Bordered, bool Resizable) override;
    // Until the window is first shown or drawn, only the last place and size
    // count: SDL waits on the X server after each change.
    void Move(int X, int Y) override;
    void Resize(int Width, int Height) override;
    void SetFullScreen(bool On) override;
    // Not raised by hand: SDL's raise sends the window manager a request
    // without a timestamp. Mapping a window (and full screen) brings it up.
    void Show() override;
    void Hide() override;
    bool PictureOutdated() override;
    TPixels Picture() override;
    void Present(const std::vector<TRect>& Rects) override;

private:
    // The place and size asked for so far, from now on at once.
    void Place();

    TQuirks& FQuirks;
    SDL_Window* FWindow = nullptr;
    std::unique_ptr<TPresenter> FPresenter;
    bool FPlaced = false;
    bool FIconsGiven = false;
    std::optional<TPoint> FPlace, FSize;
};

// A window of the window system over SDL, the same under SDL 2 and 3.
#include "windowsystem/SdlWindow.h"

#include "core/Exceptions.h"
#include "windowsystem/Identity.h"
#include "windowsystem/Presenters.h"
#include "windowsystem/Quirks.h"
#include "windowsystem/Sdl.h"

#include <algorithm>

TSdlWindow::TSdlWindow(TQuirks& Quirks, std::uint64_t Flags, bool SoftwareRenderer, int PixelsPerUnit)
    : FQuirks(Quirks)
{
    // Made borderless over the whole screen, as the program's windows
    // mostly end up: each later change of place or size waits on the X
    // server, and one to what the window has already is not made.
    FWindow = Sdl::NewWindow(Flags);
    if (!FWindow)
        throw EOutOfResources(std::string("Cannot create window: ") + SDL_GetError());
    if (SoftwareRenderer)
        FPresenter = NewRendererPresenter(FWindow, PixelsPerUnit, true);
    else if (Quirks.PresentsThroughRenderer())
        FPresenter = NewRendererPresenter(FWindow, PixelsPerUnit, false);
    else
        FPresenter = NewSurfacePresenter(FWindow);
    IdentifyWindow(FWindow, FQuirks);
    FPresenter->Prepare();
}

TSdlWindow::~TSdlWindow()
{
    FPresenter.reset();
    SDL_DestroyWindow(FWindow);
}

std::uint32_t TSdlWindow::Id() const { return SDL_GetWindowID(FWindow); }

void TSdlWindow::SetTitle(const std::string& Title) { NameWindow(FWindow, Title, FQuirks); }

void TSdlWindow::SetFrame(bool Bordered, bool Resizable) { Sdl::SetFrame(FWindow, Bordered, Resizable); }

void TSdlWindow::Move(int X, int Y)
{
    FPlace = TPoint{X, Y};
    if (FPlaced)
        Place();
}

void TSdlWindow::Resize(int Width, int Height)
{
    FSize = TPoint{std::max(1, Width), std::max(1, Height)};
    if (FPlaced)
        Place();
}

void TSdlWindow::SetFullScreen(bool On) { FQuirks.RequestFullScreen(FWindow, On); }

void TSdlWindow::Show()
{
    Place();
    SDL_ShowWindow(FWindow);
}

void TSdlWindow::Hide() { SDL_HideWindow(FWindow); }

bool TSdlWindow::PictureOutdated()
{
    Place();
    return FPresenter->PictureOutdated();
}

TPixels TSdlWindow::Picture()
{
    Place();
    return FPresenter->Picture();
}

void TSdlWindow::Present(const std::vector<TRect>& Rects)
{
    FPresenter->Present(Rects);
    if (!FIconsGiven) {
        FIconsGiven = true;
        GiveIcons(FWindow, FQuirks);
    }
}

void TSdlWindow::Place()
{
    FPlaced = true;
    Sdl::PlaceWindow(FWindow, FPlace, FSize);
    FPlace.reset();
    FSize.reset();
}

#include "Presenters.h"

#include "Exceptions.h"
#include "Graphics.h"
#include "Scale.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void CannotDraw() { throw EOutOfResources(std::string("Cannot draw in the window: ") + SDL_GetError()); }

std::vector<SDL_Rect> Clipped(const std::vector<TRect>& Rects, const SDL_Surface* S)
{
    std::vector<SDL_Rect> Out;
    for (const TRect& R : Rects) {
        TRect C = IntersectRect(R, Rect(0, 0, S->w, S->h));
        if (!C.IsEmpty())
            Out.push_back(SDL_Rect{C.Left, C.Top, C.Width(), C.Height()});
    }
    return Out;
}

// The bitmaps kept in a picture about to go, as the window goes: a copy of
// their own each, or where there is no memory for one, nothing.
void TakeBackAll(SDL_Surface* Picture) noexcept
{
    if (!Picture)
        return;
    try {
        ReleaseKeptIn(Picture);
    } catch (...) {
        LoseKeptIn(Picture);
    }
}

// Has the kernel back Size bytes from Start with memory at once; contents
// stay as they are. Nothing where the kernel cannot (before Linux 5.14).
void PageIn(void* Start, std::size_t Size)
{
#ifdef MADV_POPULATE_WRITE
    const auto Page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto From = std::uintptr_t(Start) / Page * Page;
    const auto To = (std::uintptr_t(Start) + Size + Page - 1) / Page * Page;
    // A megabyte at a time: the kernel holds the process's memory map
    // throughout a call, and any other thread's mmap or munmap (malloc's,
    // fontconfig's) waits for its end.
    const std::uintptr_t Step = std::uintptr_t(1) << 20;
    for (std::uintptr_t At = From; At < To; At += Step)
        madvise(reinterpret_cast<void*>(At), std::min(Step, To - At), MADV_POPULATE_WRITE);
#else
    (void)Start;
    (void)Size;
#endif
}

class TSurfacePresenter : public TPresenter {
public:
    explicit TSurfacePresenter(SDL_Window* Window) : FWindow(Window) {}
    ~TSurfacePresenter() override
    {
        Settle();
        TakeBackAll(FLast);
    }

    void Prepare() override
    {
        // All at once, beside what the program does before its first
        // drawing: the first squares drawn would fault a page in for each
        // row. The thread only makes system calls and takes no lock a child
        // forked meanwhile could be left waiting on.
        if (SDL_Surface* S = SDL_GetWindowSurface(FWindow))
            FPaging = std::thread(PageIn, S->pixels, std::size_t(S->pitch) * std::size_t(S->h));
    }

    SDL_Surface* Picture() override
    {
        // SDL replaces the surface here when the window's size has changed,
        // so bitmaps kept in it take their pixels back first.
        Settle();
        TSizes Now = Sizes();
        if (FLast && Now != FSizes)
            ReleaseKeptIn(FLast);
        SDL_Surface* S = SDL_GetWindowSurface(FWindow);
        if (FLast && (S != FLast || !S || S->pixels != FLastPixels))
            LoseKeptIn(FLast);
        FLast = S;
        FLastPixels = S ? S->pixels : nullptr;
        FSizes = Now;
        if (!S)
            CannotDraw();
        return S;
    }

    void Present(const std::vector<TRect>& Rects) override
    {
        std::vector<SDL_Rect> Areas = Clipped(Rects, Picture());
        if (!Areas.empty())
            SDL_UpdateWindowSurfaceRects(FWindow, Areas.data(), int(Areas.size()));
    }

private:
    // What the surface's size follows, in units and in pixels.
    struct TSizes {
        int W = 0, H = 0, PixelW = 0, PixelH = 0;
        bool operator!=(const TSizes& O) const { return W != O.W || H != O.H || PixelW != O.PixelW || PixelH != O.PixelH; }
    };
    TSizes Sizes() const
    {
        TSizes Now;
        SDL_GetWindowSize(FWindow, &Now.W, &Now.H);
        SDL_GetWindowSizeInPixels(FWindow, &Now.PixelW, &Now.PixelH);
        return Now;
    }

    void Settle()
    {
        if (FPaging.joinable())
            FPaging.join();
    }

    SDL_Window* FWindow;
    std::thread FPaging;
    SDL_Surface* FLast = nullptr;  // the surface given last, and its pixels
    void* FLastPixels = nullptr;
    TSizes FSizes;
};

class TRendererPresenter : public TPresenter {
public:
    TRendererPresenter(SDL_Window* Window, int PixelsPerUnit, std::uint32_t Flags)
        : FWindow(Window), FScale(1, PixelsPerUnit), FFlags(Flags)
    {
    }
    ~TRendererPresenter() override
    {
        if (FPicture) {
            TakeBackAll(FPicture);
            SDL_FreeSurface(FPicture);
        }
        if (FTexture)
            SDL_DestroyTexture(FTexture);
        if (FRenderer)
            SDL_DestroyRenderer(FRenderer);
    }

    SDL_Surface* Picture() override
    {
        int W = 0, H = 0;
        SDL_GetWindowSize(FWindow, &W, &H);
        W = FScale.UnitsToDevice(W);
        H = FScale.UnitsToDevice(H);
        if (FPicture && FPicture->w == W && FPicture->h == H)
            return FPicture;
        if (!FRenderer && !(FRenderer = SDL_CreateRenderer(FWindow, -1, FFlags)))
            CannotDraw();
        if (FTexture)
            SDL_DestroyTexture(FTexture);
        if (FPicture) {
            ReleaseKeptIn(FPicture);
            SDL_FreeSurface(FPicture);
        }
        FPicture = nullptr;
        FTexture = SDL_CreateTexture(FRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, W, H);
        if (!FTexture)
            CannotDraw();
        FPicture = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGB888);
        if (!FPicture)
            CannotDraw();
        SDL_FillRect(FPicture, nullptr, 0);
        return FPicture;
    }

    void Present(const std::vector<TRect>& Rects) override
    {
        SDL_Surface* S = Picture();
        std::vector<SDL_Rect> Areas = Clipped(Rects, S);
        if (Areas.empty())
            return;
        for (const SDL_Rect& A : Areas) {
            const auto* Pixels = static_cast<const Uint8*>(S->pixels) + A.y * S->pitch + A.x * 4;
            SDL_UpdateTexture(FTexture, &A, Pixels, S->pitch);
        }
        SDL_Rect All{0, 0, S->w, S->h};
        SDL_RenderSetViewport(FRenderer, nullptr);
        SDL_RenderCopy(FRenderer, FTexture, nullptr, &All);
        SDL_RenderPresent(FRenderer);
    }

private:
    SDL_Window* FWindow;
    TScale FScale;  // the window system's units
    std::uint32_t FFlags;
    SDL_Renderer* FRenderer = nullptr;
    SDL_Texture* FTexture = nullptr;
    SDL_Surface* FPicture = nullptr;
};

} // namespace

std::unique_ptr<TPresenter> NewSurfacePresenter(SDL_Window* Window)
{
    return std::make_unique<TSurfacePresenter>(Window);
}

std::unique_ptr<TPresenter> NewRendererPresenter(SDL_Window* Window, int PixelsPerUnit, std::uint32_t RendererFlags)
{
    return std::make_unique<TRendererPresenter>(Window, PixelsPerUnit, RendererFlags);
}

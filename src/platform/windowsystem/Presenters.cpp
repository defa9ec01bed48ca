// How pictures reach the screen, the same under SDL 2 and 3: what the two
// spell differently comes from Sdl.h.
#include "windowsystem/Presenters.h"

#include "core/Exceptions.h"
#include "core/Scale.h"

#include "windowsystem/Sdl.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void CannotDraw() { throw EOutOfResources(std::string("Cannot draw in the window: ") + SDL_GetError()); }

std::vector<SDL_Rect> Clipped(const std::vector<TRect>& Rects, int Width, int Height)
{
    std::vector<SDL_Rect> Out;
    for (const TRect& R : Rects) {
        TRect C = IntersectRect(R, Rect(0, 0, Width, Height));
        if (!C.IsEmpty())
            Out.push_back(SDL_Rect{C.Left, C.Top, C.Width(), C.Height()});
    }
    return Out;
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
    ~TSurfacePresenter() override { Settle(); }

    void Prepare() override
    {
        // All at once, beside what the program does before its first
        // drawing: the first squares drawn would fault a page in for each
        // row. The thread only makes system calls and takes no lock a child
        // forked meanwhile could be left waiting on.
        if (SDL_Surface* S = SDL_GetWindowSurface(FWindow))
            FPaging = std::thread(PageIn, S->pixels, std::size_t(S->pitch) * std::size_t(S->h));
    }

    // SDL replaces the surface when the window's size has changed, the
    // next time it is asked for.
    bool PictureOutdated() override { return !FSurface || Sizes() != FSizes; }

    TPixels Picture() override
    {
        Settle();
        FSizes = Sizes();
        FSurface = SDL_GetWindowSurface(FWindow);
        if (!FSurface)
            CannotDraw();
        FOwn = TPixels();
        if (Sdl::SurfaceFormat(FSurface) == SDL_PIXELFORMAT_XRGB8888)
            return TPixels::View(static_cast<std::uint32_t*>(FSurface->pixels), FSurface->w, FSurface->h,
                                 FSurface->pitch);
        // A screen of another depth: drawn in our own pixels, converted as
        // they go out.
        FOwn = TPixels(FSurface->w, FSurface->h);
        return TPixels::View(FOwn.Row(0), FOwn.Width(), FOwn.Height(), FOwn.Stride());
    }

    void Present(const std::vector<TRect>& Rects) override
    {
        if (!FSurface)
            return;
        std::vector<SDL_Rect> Areas = Clipped(Rects, FSurface->w, FSurface->h);
        if (Areas.empty())
            return;
        if (FOwn)
            for (const SDL_Rect& A : Areas)
                SDL_ConvertPixels(A.w, A.h, SDL_PIXELFORMAT_XRGB8888, FOwn.Row(A.y) + A.x, FOwn.Stride(),
                                  Sdl::SurfaceFormat(FSurface),
                                  static_cast<Uint8*>(FSurface->pixels) + A.y * FSurface->pitch +
                                      A.x * Sdl::BytesPerPixel(FSurface),
                                  FSurface->pitch);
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
    SDL_Surface* FSurface = nullptr;  // the surface given last
    TPixels FOwn;                     // where it is not of our pixels
    TSizes FSizes;
};

class TRendererPresenter : public TPresenter {
public:
    TRendererPresenter(SDL_Window* Window, int PixelsPerUnit, bool Software)
        : FWindow(Window), FScale(1, PixelsPerUnit), FSoftware(Software)
    {
    }
    ~TRendererPresenter() override
    {
        if (FTexture)
            SDL_DestroyTexture(FTexture);
        if (FRenderer)
            SDL_DestroyRenderer(FRenderer);
    }

    bool PictureOutdated() override
    {
        const TPoint Size = PixelSize();
        return !FPicture || FPicture.Width() != Size.X || FPicture.Height() != Size.Y;
    }

    TPixels Picture() override
    {
        const TPoint Size = PixelSize();
        if (!FRenderer && !(FRenderer = Sdl::NewRenderer(FWindow, FSoftware)))
            CannotDraw();
        if (FTexture)
            SDL_DestroyTexture(FTexture);
        FPicture = TPixels();
        FTexture = SDL_CreateTexture(FRenderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, Size.X, Size.Y);
        if (!FTexture)
            CannotDraw();
        // Copied as it is: the fourth byte of our pixels is no alpha.
        SDL_SetTextureBlendMode(FTexture, SDL_BLENDMODE_NONE);
        FPicture = TPixels(Size.X, Size.Y);
        return TPixels::View(FPicture.Row(0), FPicture.Width(), FPicture.Height(), FPicture.Stride());
    }

    void Present(const std::vector<TRect>& Rects) override
    {
        if (!FPicture)
            return;
        std::vector<SDL_Rect> Areas = Clipped(Rects, FPicture.Width(), FPicture.Height());
        if (Areas.empty())
            return;
        for (const SDL_Rect& A : Areas)
            SDL_UpdateTexture(FTexture, &A, FPicture.Row(A.y) + A.x, FPicture.Stride());
        Sdl::CopyTexture(FRenderer, FTexture, FPicture.Width(), FPicture.Height());
        SDL_RenderPresent(FRenderer);
    }

private:
    // The window's size in device pixels.
    TPoint PixelSize() const
    {
        int W = 0, H = 0;
        Sdl::WindowSize(FWindow, W, H);
        return TPoint{FScale.UnitsToDevice(W), FScale.UnitsToDevice(H)};
    }

    SDL_Window* FWindow;
    TScale FScale;  // the window system's units
    bool FSoftware;
    SDL_Renderer* FRenderer = nullptr;
    SDL_Texture* FTexture = nullptr;
    TPixels FPicture;
};

} // namespace

std::unique_ptr<TPresenter> NewSurfacePresenter(SDL_Window* Window)
{
    return std::make_unique<TSurfacePresenter>(Window);
}

std::unique_ptr<TPresenter> NewRendererPresenter(SDL_Window* Window, int PixelsPerUnit, bool Software)
{
    return std::make_unique<TRendererPresenter>(Window, PixelsPerUnit, Software);
}

// The window system over SDL 2 where it is SDL 2's own: what the shared
// files need (Sdl.h) in SDL 2's terms, its events among them.
#include "windowsystem/SdlWindowSystem.h"

#include "windowsystem/Quirks.h"
#include "windowsystem/Sdl.h"
#include "windowsystem/SdlShared.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>

// ---- the start

// In a Wayland session the window is the compositor's own client, drawn at
// the output's pixels, rather than Xwayland's; where no Wayland display
// answers, X11. A user's SDL_VIDEODRIVER comes first. Without a Wayland
// socket to try, SDL's Wayland libraries are not even loaded.
const char* Sdl::ChooseDriver()
{
    if (WaylandSocketNamed())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland,x11", SDL_HINT_DEFAULT);
    return std::getenv("SDL_VIDEODRIVER");
}

bool Sdl::InitVideo() { return SDL_Init(SDL_INIT_VIDEO) == 0; }

// SDL 2 gives a window on a fractionally scaled output the next whole
// factor (the compositor shrinks it to the output).
int Sdl::PixelsPerUnit(TQuirks& Quirks)
{
    SDL_DisplayMode Desktop{};
    int W = 0, H = 0;
    if (SDL_GetDesktopDisplayMode(0, &Desktop) == 0 && Desktop.w > 0 && Quirks.OutputPixels(W, H))
        return std::max(1, (W + Desktop.w - 1) / Desktop.w);
    return 1;
}

void Sdl::StopTextInput() { SDL_StopTextInput(); }

void Sdl::ReadScreen(int PixelsPerUnit, TScreenInfo& Info)
{
    SDL_DisplayMode Mode{};
    if (SDL_GetDesktopDisplayMode(0, &Mode) != 0)
        return;
    // The window's own pixels, which are the output's at a whole factor.
    Info.DeviceWidth = Mode.w * PixelsPerUnit;
    Info.DeviceHeight = Mode.h * PixelsPerUnit;
    float Diagonal = 0, Horizontal = 0, Vertical = 0;
    if (SDL_GetDisplayDPI(0, &Diagonal, &Horizontal, &Vertical) == 0 && Vertical >= 1.0f)
        Info.DotsPerInch = int(Vertical + 0.5f);
}

// ---- events

TWindowEvent Sdl::Translate(const SDL_Event& E)
{
    TWindowEvent Out;
    switch (E.type) {
    case SDL_QUIT:
        Out.Kind = TEventKind::Quit;
        break;
    case SDL_WINDOWEVENT:
        Out.Window = E.window.windowID;
        if (E.window.event == SDL_WINDOWEVENT_EXPOSED)
            Out.Kind = TEventKind::Exposed;
        else if (E.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Out.Kind = TEventKind::Resized;
            Out.X = E.window.data1;
            Out.Y = E.window.data2;
        } else if (E.window.event == SDL_WINDOWEVENT_CLOSE)
            Out.Kind = TEventKind::CloseRequested;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return ButtonEvent(E.type == SDL_MOUSEBUTTONDOWN, E.button.windowID, E.button.button, E.button.x, E.button.y);
    case SDL_MOUSEMOTION:
        return PointerEvent(E.motion.windowID, E.motion.x, E.motion.y, E.motion.state);
    case SDL_KEYDOWN:
        return KeyEvent(E.key.windowID, E.key.keysym.sym, E.key.keysym.mod);
    default:
        break;
    }
    return Out;
}

const std::uint16_t Sdl::ShiftKeys = KMOD_SHIFT, Sdl::CtrlKeys = KMOD_CTRL, Sdl::AltKeys = KMOD_ALT;

std::uint32_t Sdl::NewEventType()
{
    const Uint32 Type = SDL_RegisterEvents(1);
    return Type == Uint32(-1) ? 0 : Type;
}

// ---- windows

SDL_Window* Sdl::NewWindow(std::uint64_t Flags)
{
    SDL_Rect Screen{0, 0, 1, 1};
    SDL_GetDisplayBounds(0, &Screen);
    return SDL_CreateWindow("", Screen.x, Screen.y, std::max(1, Screen.w), std::max(1, Screen.h),
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI | Uint32(Flags));
}

void Sdl::SetFrame(SDL_Window* Window, bool Bordered, bool Resizable)
{
    SDL_SetWindowBordered(Window, Bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(Window, Resizable ? SDL_TRUE : SDL_FALSE);
}

void Sdl::PlaceWindow(SDL_Window* Window, const std::optional<TPoint>& Place, const std::optional<TPoint>& Size)
{
    int X = 0, Y = 0, W = 0, H = 0;
    SDL_GetWindowPosition(Window, &X, &Y);
    SDL_GetWindowSize(Window, &W, &H);
    if (Place && (Place->X != X || Place->Y != Y))
        SDL_SetWindowPosition(Window, Place->X, Place->Y);
    if (Size && (Size->X != W || Size->Y != H))
        SDL_SetWindowSize(Window, Size->X, Size->Y);
}

void Sdl::WindowSize(SDL_Window* Window, int& Width, int& Height) { SDL_GetWindowSize(Window, &Width, &Height); }

bool Sdl::X11Window(SDL_Window* Window, void*& Display, unsigned long& Id)
{
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (!Window || !SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11)
        return false;
    Display = Info.info.x11.display;
    Id = Info.info.x11.window;
    return true;
}

// SDL 2 lists a scaled Wayland output's native mode first, in pixels.
bool Sdl::DisplayModes(int& DesktopWidth, int& DesktopHeight, int& LargestWidth, int& LargestHeight)
{
    SDL_DisplayMode Desktop{}, Native{};
    if (SDL_GetDesktopDisplayMode(0, &Desktop) != 0 || SDL_GetDisplayMode(0, 0, &Native) != 0)
        return false;
    DesktopWidth = Desktop.w;
    DesktopHeight = Desktop.h;
    LargestWidth = Native.w;
    LargestHeight = Native.h;
    return true;
}

void Sdl::FullScreen(SDL_Window* Window, bool On)
{
    SDL_SetWindowFullscreen(Window, On ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// For the window manager's answer, 100 ms each time the window is shown.
bool Sdl::X11FullScreenWaits() { return true; }

void Sdl::ShowErrorBox(const std::string& Caption, const std::string& Text, SDL_Window* Parent)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Caption.c_str(), Text.c_str(), Parent);
}

// ---- pictures

Sdl::TPixelFormat Sdl::SurfaceFormat(const SDL_Surface* Surface) { return TPixelFormat(Surface->format->format); }

int Sdl::BytesPerPixel(const SDL_Surface* Surface) { return Surface->format->BytesPerPixel; }

SDL_Surface* Sdl::RgbaSurface(std::uint8_t* Pixels, int Width, int Height)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(Pixels, Width, Height, 32, Width * 4, SDL_PIXELFORMAT_RGBA32);
}

void Sdl::FreeSurface(SDL_Surface* Surface) { SDL_FreeSurface(Surface); }

SDL_Renderer* Sdl::NewRenderer(SDL_Window* Window, bool Software)
{
    return SDL_CreateRenderer(Window, -1, Software ? SDL_RENDERER_SOFTWARE : 0);
}

void Sdl::CopyTexture(SDL_Renderer* Renderer, SDL_Texture* Texture, int, int)
{
    SDL_RenderSetViewport(Renderer, nullptr);
    SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
}

// ---- the environment

void Sdl::SetEnvDefault(const char* Name, const char* Value) { SDL_setenv(Name, Value, 0); }

// The window system over SDL 3 where it is SDL 3's own: what the shared
// files need (Sdl.h) in SDL 3's terms, its events among them. Its windows
// ask for the output's own pixels (high pixel density), and every position
// and size it hands on counts those: its unit is the device pixel at any
// scale the compositor gives, whole or not.
#include "windowsystem/SdlWindowSystem.h"

#include "core/SysUtils.h"
#include "windowsystem/Sdl.h"
#include "windowsystem/SdlShared.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The window's pixels per unit of SDL's window coordinates: 1.25, 1.5...
// on a Wayland output scaled so.
float Density(SDL_WindowID Id)
{
    SDL_Window* Window = SDL_GetWindowFromID(Id);
    const float D = Window ? SDL_GetWindowPixelDensity(Window) : 0.0f;
    return D > 0.0f ? D : 1.0f;
}

// The pixel under a point in window coordinates. Wayland counts the pointer
// in 1/256 of a unit, cut off or rounded: one such step more keeps a pointer
// placed on a pixel's edge on that pixel rather than the one before.
int PixelAt(float Coordinate, float Density)
{
    return int(std::floor((double(Coordinate) + 1.0 / 256) * Density));
}

// Whether the environment's locale (LC_ALL, else LC_CTYPE, else LANG) is a
// UTF-8 one.
bool Utf8Locale()
{
    const char* Name = UserOwn("LC_ALL");
    if (!Name)
        Name = UserOwn("LC_CTYPE");
    if (!Name)
        Name = UserOwn("LANG");
    if (!Name)
        return false;
    std::string Lower;
    for (const char* C = Name; *C; ++C)
        if (*C != '-')
            Lower += char(*C >= 'A' && *C <= 'Z' ? *C - 'A' + 'a' : *C);
    return Lower.find("utf8") != std::string::npos;
}

} // namespace

// ---- the start

// In a Wayland session the window is the compositor's own client, drawn at
// the output's pixels, rather than Xwayland's; where no Wayland display
// answers, X11. SDL 3.2 itself takes X11 first where the compositor lacks
// the frame pacing it wants. A user's SDL_VIDEO_DRIVER (or SDL 2's
// SDL_VIDEODRIVER) comes first; without a Wayland socket to try, SDL's
// Wayland libraries are not even loaded.
const char* Sdl::ChooseDriver()
{
    const char* Asked = UserOwn("SDL_VIDEO_DRIVER");
    if (!Asked)
        Asked = UserOwn("SDL_VIDEODRIVER");
    if (!Asked && WaylandSocketNamed())
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "wayland,x11");
    return Asked;
}

bool Sdl::InitVideo() { return SDL_Init(SDL_INIT_VIDEO); }

// Positions and sizes go in and out in pixels already.
int Sdl::PixelsPerUnit(TQuirks&) { return 1; }

// SDL 3 starts text input only when asked.
void Sdl::StopTextInput() {}

void Sdl::ReadScreen(int, TScreenInfo& Info)
{
    const SDL_DisplayMode* Mode = SDL_GetDesktopDisplayMode(SDL_GetPrimaryDisplay());
    if (!Mode)
        return;
    // A scaled output's desktop counts window coordinates; its pixels are
    // those times its density.
    const float Density = Mode->pixel_density > 0.0f ? Mode->pixel_density : 1.0f;
    Info.DeviceWidth = int(std::lround(Mode->w * Density));
    Info.DeviceHeight = int(std::lround(Mode->h * Density));
}

// ---- events

TWindowEvent Sdl::Translate(const SDL_Event& E)
{
    TWindowEvent Out;
    switch (E.type) {
    case SDL_EVENT_QUIT:
        Out.Kind = TEventKind::Quit;
        break;
    case SDL_EVENT_WINDOW_EXPOSED:
        Out.Kind = TEventKind::Exposed;
        Out.Window = E.window.windowID;
        break;
    // In pixels: SDL_EVENT_WINDOW_RESIZED, which comes beside it, counts
    // window coordinates.
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        Out.Kind = TEventKind::Resized;
        Out.Window = E.window.windowID;
        Out.X = E.window.data1;
        Out.Y = E.window.data2;
        break;
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
        Out.Kind = TEventKind::CloseRequested;
        Out.Window = E.window.windowID;
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        const float D = Density(E.button.windowID);
        return ButtonEvent(E.type == SDL_EVENT_MOUSE_BUTTON_DOWN, E.button.windowID, E.button.button,
                           PixelAt(E.button.x, D), PixelAt(E.button.y, D));
    }
    case SDL_EVENT_MOUSE_MOTION: {
        const float D = Density(E.motion.windowID);
        return PointerEvent(E.motion.windowID, PixelAt(E.motion.x, D), PixelAt(E.motion.y, D), E.motion.state);
    }
    case SDL_EVENT_KEY_DOWN:
        return KeyEvent(E.key.windowID, std::int32_t(E.key.key), E.key.mod);
    default:
        break;
    }
    return Out;
}

const std::uint16_t Sdl::ShiftKeys = SDL_KMOD_SHIFT, Sdl::CtrlKeys = SDL_KMOD_CTRL, Sdl::AltKeys = SDL_KMOD_ALT;

std::uint32_t Sdl::NewEventType() { return SDL_RegisterEvents(1); }

// ---- windows

SDL_Window* Sdl::NewWindow(std::uint64_t Flags)
{
    SDL_Rect Screen{0, 0, 1, 1};
    SDL_GetDisplayBounds(SDL_GetPrimaryDisplay(), &Screen);
    SDL_PropertiesID Create = SDL_CreateProperties();
    SDL_SetStringProperty(Create, SDL_PROP_WINDOW_CREATE_TITLE_STRING, "");
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_X_NUMBER, Screen.x);
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_Y_NUMBER, Screen.y);
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, std::max(1, Screen.w));
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, std::max(1, Screen.h));
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER,
                          Sint64(SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIGH_PIXEL_DENSITY | Flags));
    SDL_Window* Window = SDL_CreateWindowWithProperties(Create);
    SDL_DestroyProperties(Create);
    return Window;
}

void Sdl::SetFrame(SDL_Window* Window, bool Bordered, bool Resizable)
{
    SDL_SetWindowBordered(Window, Bordered);
    SDL_SetWindowResizable(Window, Resizable);
}

// SDL takes them in window coordinates.
void Sdl::PlaceWindow(SDL_Window* Window, const std::optional<TPoint>& Place, const std::optional<TPoint>& Size)
{
    const float D = Density(SDL_GetWindowID(Window));
    int X = 0, Y = 0, W = 0, H = 0;
    SDL_GetWindowPosition(Window, &X, &Y);
    SDL_GetWindowSizeInPixels(Window, &W, &H);
    if (Place && (Place->X != PixelAt(float(X), D) || Place->Y != PixelAt(float(Y), D)))
        SDL_SetWindowPosition(Window, int(std::floor(Place->X / D)), int(std::floor(Place->Y / D)));
    if (Size && (Size->X != W || Size->Y != H))
        SDL_SetWindowSize(Window, std::max(1, int(std::ceil(Size->X / D))), std::max(1, int(std::ceil(Size->Y / D))));
}

void Sdl::WindowSize(SDL_Window* Window, int& Width, int& Height) { SDL_GetWindowSizeInPixels(Window, &Width, &Height); }

bool Sdl::X11Window(SDL_Window* Window, void*& Display, unsigned long& Id)
{
    if (!Window)
        return false;
    const SDL_PropertiesID Properties = SDL_GetWindowProperties(Window);
    Display = SDL_GetPointerProperty(Properties, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    Id = static_cast<unsigned long>(SDL_GetNumberProperty(Properties, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
    return Display && Id;
}

// SDL 3 hands on the window's own pixels, so no mode needs to be found.
bool Sdl::DisplayModes(int&, int&, int&, int&) { return false; }

// Its window operations do not wait, and its own request before mapping is
// the one that stands: it writes the window's state as it maps it.
void Sdl::FullScreen(SDL_Window* Window, bool On) { SDL_SetWindowFullscreen(Window, On); }
bool Sdl::X11FullScreenWaits() { return false; }

// SDL 3 shows the box through zenity where it can, in the environment SDL
// keeps; zenity refuses a text that is not ASCII without a UTF-8 locale, and
// then no box comes at all.
void Sdl::ShowErrorBox(const std::string& Caption, const std::string& Text, SDL_Window* Parent)
{
    SDL_Environment* Environment = SDL_GetEnvironment();
    const bool Utf8 = Utf8Locale();
    if (!Utf8)
        SDL_SetEnvironmentVariable(Environment, "LC_ALL", "C.UTF-8", true);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Caption.c_str(), Text.c_str(), Parent);
    if (!Utf8) {
        if (const char* Was = UserOwn("LC_ALL"))
            SDL_SetEnvironmentVariable(Environment, "LC_ALL", Was, true);
        else
            SDL_UnsetEnvironmentVariable(Environment, "LC_ALL");
    }
}

// ---- pictures

Sdl::TPixelFormat Sdl::SurfaceFormat(const SDL_Surface* Surface) { return Surface->format; }

int Sdl::BytesPerPixel(const SDL_Surface* Surface) { return SDL_BYTESPERPIXEL(Surface->format); }

SDL_Surface* Sdl::RgbaSurface(std::uint8_t* Pixels, int Width, int Height)
{
    return SDL_CreateSurfaceFrom(Width, Height, SDL_PIXELFORMAT_RGBA32, Pixels, Width * 4);
}

void Sdl::FreeSurface(SDL_Surface* Surface) { SDL_DestroySurface(Surface); }

SDL_Renderer* Sdl::NewRenderer(SDL_Window* Window, bool Software)
{
    return SDL_CreateRenderer(Window, Software ? SDL_SOFTWARE_RENDERER : nullptr);
}

// Pixel for pixel: the renderer's output is the window's pixels.
void Sdl::CopyTexture(SDL_Renderer* Renderer, SDL_Texture* Texture, int Width, int Height)
{
    const SDL_FRect All{0.0f, 0.0f, float(Width), float(Height)};
    SDL_SetRenderViewport(Renderer, nullptr);
    SDL_RenderTexture(Renderer, Texture, nullptr, &All);
}

// ---- the environment

// SDL 3 reads its hints from a copy of the environment that it may have
// taken already.
void Sdl::SetEnvDefault(const char* Name, const char* Value)
{
    SDL_setenv_unsafe(Name, Value, 0);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), Name, Value, false);
}

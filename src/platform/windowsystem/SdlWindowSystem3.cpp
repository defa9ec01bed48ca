// The window system over SDL 3: its events, windows, screen and boxes. Its
// windows ask for the output's own pixels (high pixel density), and every
// position and size it hands on counts those: its unit is the device pixel
// at any scale the compositor gives, whole or not.
#include "windowsystem/SdlWindowSystem.h"

#include "core/Exceptions.h"
#include "windowsystem/Identity.h"
#include "windowsystem/Presenters.h"
#include "windowsystem/Quirks.h"
#include "windowsystem/Sdl.h"
#include "windowsystem/SdlShared.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// ---- events in our own terms

TShiftState ModState(SDL_Keymod Mod)
{
    TShiftState S;
    if (Mod & SDL_KMOD_SHIFT)
        S.insert(ssShift);
    if (Mod & SDL_KMOD_CTRL)
        S.insert(ssCtrl);
    if (Mod & SDL_KMOD_ALT)
        S.insert(ssAlt);
    return S;
}

TShiftState MouseState(SDL_MouseButtonFlags Buttons)
{
    TShiftState S = ModState(SDL_GetModState());
    if (Buttons & SDL_BUTTON_LMASK)
        S.insert(ssLeft);
    if (Buttons & SDL_BUTTON_RMASK)
        S.insert(ssRight);
    if (Buttons & SDL_BUTTON_MMASK)
        S.insert(ssMiddle);
    return S;
}

bool ToButton(Uint8 Button, TMouseButton& Out)
{
    switch (Button) {
    case SDL_BUTTON_LEFT: Out = mbLeft; return true;
    case SDL_BUTTON_RIGHT: Out = mbRight; return true;
    case SDL_BUTTON_MIDDLE: Out = mbMiddle; return true;
    default: return false;
    }
}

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

TWindowEvent Translate(const SDL_Event& E, const std::set<std::uint32_t>& Notices)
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
    case SDL_EVENT_MOUSE_BUTTON_UP:
        if (ToButton(E.button.button, Out.Button)) {
            const float D = Density(E.button.windowID);
            Out.Kind = E.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? TEventKind::ButtonDown : TEventKind::ButtonUp;
            Out.Window = E.button.windowID;
            Out.X = PixelAt(E.button.x, D);
            Out.Y = PixelAt(E.button.y, D);
            Out.Shift = ModState(SDL_GetModState());
        }
        break;
    case SDL_EVENT_MOUSE_MOTION: {
        const float D = Density(E.motion.windowID);
        Out.Kind = TEventKind::PointerMoved;
        Out.Window = E.motion.windowID;
        Out.X = PixelAt(E.motion.x, D);
        Out.Y = PixelAt(E.motion.y, D);
        Out.Shift = MouseState(E.motion.state);
        break;
    }
    case SDL_EVENT_KEY_DOWN:
        if ((Out.Key = VirtualKey(std::int32_t(E.key.key))) != 0) {
            Out.Kind = TEventKind::KeyDown;
            Out.Window = E.key.windowID;
            Out.Shift = ModState(E.key.mod);
        }
        break;
    default:
        if (Notices.count(E.type)) {
            Out.Kind = TEventKind::Notice;
            Out.Notice = E.type;
            Out.Data = reinterpret_cast<std::uintptr_t>(E.user.data1);
        }
        break;
    }
    return Out;
}

// ---- windows

class TSdlWindow : public TNativeWindow {
public:
    TSdlWindow(TQuirks& Quirks, SDL_WindowFlags Flags, TPresenting Presenting) : FQuirks(Quirks)
    {
        // Made borderless over the whole screen, as the program's windows
        // mostly end up: each later change of place or size waits on the X
        // server, and one to what the window has already is not made.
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
        FWindow = SDL_CreateWindowWithProperties(Create);
        SDL_DestroyProperties(Create);
        if (!FWindow)
            throw EOutOfResources(std::string("Cannot create window: ") + SDL_GetError());
        if (Presenting == TPresenting::SoftwareRenderer)
            FPresenter = NewRendererPresenter(FWindow, 1, true);
        else if (Quirks.PresentsThroughRenderer())
            FPresenter = NewRendererPresenter(FWindow, 1, false);
        else
            FPresenter = NewSurfacePresenter(FWindow);
        IdentifyWindow(FWindow, FQuirks);
        FPresenter->Prepare();
    }
    ~TSdlWindow() override
    {
        FPresenter.reset();
        SDL_DestroyWindow(FWindow);
    }

    SDL_Window* Handle() const { return FWindow; }
    std::uint32_t Id() const override { return SDL_GetWindowID(FWindow); }
    void SetTitle(const std::string& Title) override { NameWindow(FWindow, Title, FQuirks); }
    void SetFrame(bool Bordered, bool Resizable) override
    {
        SDL_SetWindowBordered(FWindow, Bordered);
        SDL_SetWindowResizable(FWindow, Resizable);
    }
    // In pixels. Until the window is first shown or drawn, only the last
    // place and size count: SDL waits on the X server after each change.
    void Move(int X, int Y) override
    {
        FPlace = TPoint{X, Y};
        if (FPlaced)
            Place();
    }
    void Resize(int Width, int Height) override
    {
        FSize = TPoint{std::max(1, Width), std::max(1, Height)};
        if (FPlaced)
            Place();
    }
    void SetFullScreen(bool On) override { FQuirks.RequestFullScreen(FWindow, On); }
    // Not raised by hand: SDL's raise sends the window manager a request
    // without a timestamp. Mapping a window (and full screen) brings it up.
    void Show() override
    {
        Place();
        SDL_ShowWindow(FWindow);
    }
    void Hide() override { SDL_HideWindow(FWindow); }
    bool PictureOutdated() override
    {
        Place();
        return FPresenter->PictureOutdated();
    }
    TPixels Picture() override
    {
        Place();
        return FPresenter->Picture();
    }
    void Present(const std::vector<TRect>& Rects) override
    {
        FPresenter->Present(Rects);
        if (!FIconsGiven) {
            FIconsGiven = true;
            GiveIcons(FWindow, FQuirks);
        }
    }

private:
    // The place and size asked for so far, from now on at once; SDL takes
    // them in window coordinates.
    void Place()
    {
        FPlaced = true;
        const float D = Density(SDL_GetWindowID(FWindow));
        int X = 0, Y = 0, W = 0, H = 0;
        SDL_GetWindowPosition(FWindow, &X, &Y);
        SDL_GetWindowSizeInPixels(FWindow, &W, &H);
        if (FPlace && (FPlace->X != PixelAt(float(X), D) || FPlace->Y != PixelAt(float(Y), D)))
            SDL_SetWindowPosition(FWindow, int(std::floor(FPlace->X / D)), int(std::floor(FPlace->Y / D)));
        if (FSize && (FSize->X != W || FSize->Y != H))
            SDL_SetWindowSize(FWindow, std::max(1, int(std::ceil(FSize->X / D))), std::max(1, int(std::ceil(FSize->Y / D))));
        FPlace.reset();
        FSize.reset();
    }

    TQuirks& FQuirks;
    SDL_Window* FWindow = nullptr;
    std::unique_ptr<TPresenter> FPresenter;
    bool FPlaced = false;
    bool FIconsGiven = false;
    std::optional<TPoint> FPlace, FSize;
};

const char* UserOwn(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value && *Value ? Value : nullptr;
}

} // namespace

TSdlWindowSystem::~TSdlWindowSystem()
{
    if (FStarted)
        SDL_Quit();
}

bool TSdlWindowSystem::Start(std::string& Reason)
{
    // The desktop names, groups and themes the window by its class (X11
    // WM_CLASS, Wayland app id).
    SetApplicationId();
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The form follows a press to its release itself; SDL's grab of the
    // pointer at every press and its release would cost the window system
    // four round trips a press.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // In a Wayland session the window is the compositor's own client, drawn
    // at the output's pixels, rather than Xwayland's; where no Wayland
    // display answers, X11. SDL 3.2 itself takes X11 first where the
    // compositor lacks the frame pacing it wants. A user's SDL_VIDEO_DRIVER
    // (or SDL 2's SDL_VIDEODRIVER) comes first; without a Wayland socket to
    // try, SDL's Wayland libraries are not even loaded.
    const char* Asked = UserOwn("SDL_VIDEO_DRIVER");
    if (!Asked)
        Asked = UserOwn("SDL_VIDEODRIVER");
    if (!Asked && WaylandSocketNamed())
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "wayland,x11");
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        Reason = std::string("no display found (") + SDL_GetError() + "); set DISPLAY or WAYLAND_DISPLAY";
        return false;
    }
    FStarted = true;
    const char* Running = SDL_GetCurrentVideoDriver();
    std::string Driver = Running ? Running : "";
    if (!AcceptsDriver(Driver, Asked && Driver == Asked)) {
        Reason = "no display found; set DISPLAY to an X server or WAYLAND_DISPLAY to a Wayland compositor";
        return false;
    }
    FQuirks = QuirksFor(Driver);
    // A driver with a software framebuffer of its own (X11, offscreen) keeps
    // it: going through GL there would load it and recreate the window.
    if (!FQuirks->PresentsThroughRenderer())
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Positions and sizes go in and out in pixels already.
    FPixelsPerUnit = 1;
    InstallTerminationHandler();
    return true;
}

TScreenInfo TSdlWindowSystem::Screen() const
{
    TScreenInfo Info;
    Info.PixelsPerUnit = FPixelsPerUnit;
    const SDL_DisplayMode* Mode = FStarted ? SDL_GetDesktopDisplayMode(SDL_GetPrimaryDisplay()) : nullptr;
    if (!Mode)
        return Info;
    // A scaled output's desktop counts window coordinates; its pixels are
    // those times its density.
    const float Density = Mode->pixel_density > 0.0f ? Mode->pixel_density : 1.0f;
    Info.DeviceWidth = int(std::lround(Mode->w * Density));
    Info.DeviceHeight = int(std::lround(Mode->h * Density));
    return Info;
}

std::unique_ptr<TNativeWindow> TSdlWindowSystem::CreateWindow()
{
    if (!FStarted || !FQuirks)
        throw EOutOfResources("Cannot create window: the window system has not been started");
    return std::make_unique<TSdlWindow>(*FQuirks, SDL_WindowFlags(FQuirks->WindowFlags()), FPresenting);
}

bool TSdlWindowSystem::WaitEvent(TWindowEvent& Event)
{
    SDL_Event E;
    if (!SDL_WaitEvent(&E))
        return false;
    Event = Translate(E, FNotices);
    return true;
}

bool TSdlWindowSystem::PollEvent(TWindowEvent& Event)
{
    SDL_Event E;
    if (!SDL_PollEvent(&E))
        return false;
    Event = Translate(E, FNotices);
    return true;
}

std::uint32_t TSdlWindowSystem::RegisterNotice()
{
    const Uint32 Type = SDL_RegisterEvents(1);
    if (Type == 0)
        throw EOutOfResources("No event types left");
    FNotices.insert(Type);
    return Type;
}

void TSdlWindowSystem::PostNotice(std::uint32_t Notice, std::uintptr_t Data)
{
    SDL_Event Event{};
    Event.type = Notice;
    Event.user.data1 = reinterpret_cast<void*>(Data);
    SDL_PushEvent(&Event);
}

namespace {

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

void TSdlWindowSystem::ShowMessageBox(const std::string& Caption, const std::string& Text, TNativeWindow* Parent)
{
    auto* Own = dynamic_cast<TSdlWindow*>(Parent);
    TModalBox Modal;
    // SDL 3 shows the box through zenity where it can, in the environment
    // SDL keeps; zenity refuses a text that is not ASCII without a UTF-8
    // locale, and then no box comes at all.
    SDL_Environment* Environment = SDL_GetEnvironment();
    const bool Utf8 = Utf8Locale();
    if (!Utf8)
        SDL_SetEnvironmentVariable(Environment, "LC_ALL", "C.UTF-8", true);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Caption.c_str(), Text.c_str(), Own ? Own->Handle() : nullptr);
    if (!Utf8) {
        if (const char* Was = UserOwn("LC_ALL"))
            SDL_SetEnvironmentVariable(Environment, "LC_ALL", Was, true);
        else
            SDL_UnsetEnvironmentVariable(Environment, "LC_ALL");
    }
}

// ---- what the shared files need, in SDL 3's terms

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

SDL_Surface* Sdl::RgbaSurface(std::uint8_t* Pixels, int Width, int Height)
{
    return SDL_CreateSurfaceFrom(Width, Height, SDL_PIXELFORMAT_RGBA32, Pixels, Width * 4);
}

void Sdl::FreeSurface(SDL_Surface* Surface) { SDL_DestroySurface(Surface); }

// SDL 3 reads its hints from a copy of the environment that it may have
// taken already.
void Sdl::SetEnvDefault(const char* Name, const char* Value)
{
    SDL_setenv_unsafe(Name, Value, 0);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), Name, Value, false);
}

// The window system over SDL 2: its events, windows, screen and boxes.
#include "windowsystem/SdlWindowSystem.h"

#include "core/Exceptions.h"
#include "windowsystem/Identity.h"
#include "windowsystem/Presenters.h"
#include "windowsystem/Quirks.h"
#include "windowsystem/Sdl.h"
#include "windowsystem/SdlShared.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// ---- events in our own terms

TShiftState ModState(Uint16 Mod)
{
    TShiftState S;
    if (Mod & KMOD_SHIFT)
        S.insert(ssShift);
    if (Mod & KMOD_CTRL)
        S.insert(ssCtrl);
    if (Mod & KMOD_ALT)
        S.insert(ssAlt);
    return S;
}

TShiftState MouseState(Uint32 Buttons)
{
    TShiftState S = ModState(Uint16(SDL_GetModState()));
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

TWindowEvent Translate(const SDL_Event& E, const std::set<std::uint32_t>& Notices)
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
        if (ToButton(E.button.button, Out.Button)) {
            Out.Kind = E.type == SDL_MOUSEBUTTONDOWN ? TEventKind::ButtonDown : TEventKind::ButtonUp;
            Out.Window = E.button.windowID;
            Out.X = E.button.x;
            Out.Y = E.button.y;
            Out.Shift = ModState(Uint16(SDL_GetModState()));
        }
        break;
    case SDL_MOUSEMOTION:
        Out.Kind = TEventKind::PointerMoved;
        Out.Window = E.motion.windowID;
        Out.X = E.motion.x;
        Out.Y = E.motion.y;
        Out.Shift = MouseState(E.motion.state);
        break;
    case SDL_KEYDOWN:
        if ((Out.Key = VirtualKey(E.key.keysym.sym)) != 0) {
            Out.Kind = TEventKind::KeyDown;
            Out.Window = E.key.windowID;
            Out.Shift = ModState(E.key.keysym.mod);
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
    TSdlWindow(TQuirks& Quirks, std::uint32_t Flags, TPresenting Presenting, int PixelsPerUnit) : FQuirks(Quirks)
    {
        // Made borderless over the whole screen, as the program's windows
        // mostly end up: each later change of place or size waits on the X
        // server, and one to what the window has already is not made.
        SDL_Rect Screen{0, 0, 1, 1};
        SDL_GetDisplayBounds(0, &Screen);
        FWindow = SDL_CreateWindow("", Screen.x, Screen.y, std::max(1, Screen.w), std::max(1, Screen.h),
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI | Flags);
        if (!FWindow)
            throw EOutOfResources(std::string("Cannot create window: ") + SDL_GetError());
        if (Presenting == TPresenting::SoftwareRenderer)
            FPresenter = NewRendererPresenter(FWindow, PixelsPerUnit, true);
        else if (Quirks.PresentsThroughRenderer())
            FPresenter = NewRendererPresenter(FWindow, PixelsPerUnit, false);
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
        SDL_SetWindowBordered(FWindow, Bordered ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(FWindow, Resizable ? SDL_TRUE : SDL_FALSE);
    }
    // Until the window is first shown or drawn, only the last place and size
    // count: SDL waits on the X server after each change.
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
    // The place and size asked for so far, from now on at once.
    void Place()
    {
        FPlaced = true;
        int X = 0, Y = 0, W = 0, H = 0;
        SDL_GetWindowPosition(FWindow, &X, &Y);
        SDL_GetWindowSize(FWindow, &W, &H);
        if (FPlace && (FPlace->X != X || FPlace->Y != Y))
            SDL_SetWindowPosition(FWindow, FPlace->X, FPlace->Y);
        if (FSize && (FSize->X != W || FSize->Y != H))
            SDL_SetWindowSize(FWindow, FSize->X, FSize->Y);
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
    // display answers, X11. A user's SDL_VIDEODRIVER comes first. Without a
    // Wayland socket to try, SDL's Wayland libraries are not even loaded.
    if (WaylandSocketNamed())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland,x11", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        Reason = std::string("no display found (") + SDL_GetError() + "); set DISPLAY or WAYLAND_DISPLAY";
        return false;
    }
    FStarted = true;
    const char* Running = SDL_GetCurrentVideoDriver();
    std::string Driver = Running ? Running : "";
    const char* Asked = std::getenv("SDL_VIDEODRIVER");
    if (!AcceptsDriver(Driver, Asked && Driver == Asked)) {
        Reason = "no display found; set DISPLAY to an X server or WAYLAND_DISPLAY to a Wayland compositor";
        return false;
    }
    FQuirks = QuirksFor(Driver);
    // A driver with a software framebuffer of its own (X11, offscreen) keeps
    // it: going through GL there would load it and recreate the window.
    if (!FQuirks->PresentsThroughRenderer())
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The window system's unit, measured once for the run.
    SDL_DisplayMode Desktop{};
    int W = 0, H = 0;
    // SDL 2 gives a window on a fractionally scaled output the next whole
    // factor (the compositor shrinks it to the output).
    if (SDL_GetDesktopDisplayMode(0, &Desktop) == 0 && Desktop.w > 0 && FQuirks->OutputPixels(W, H))
        FPixelsPerUnit = std::max(1, (W + Desktop.w - 1) / Desktop.w);
    InstallTerminationHandler();
    SDL_StopTextInput();
    return true;
}

TScreenInfo TSdlWindowSystem::Screen() const
{
    TScreenInfo Info;
    Info.PixelsPerUnit = FPixelsPerUnit;
    SDL_DisplayMode Mode{};
    if (!FStarted || SDL_GetDesktopDisplayMode(0, &Mode) != 0)
        return Info;
    // The window's own pixels, which are the output's at a whole factor.
    Info.DeviceWidth = Mode.w * FPixelsPerUnit;
    Info.DeviceHeight = Mode.h * FPixelsPerUnit;
    float Diagonal = 0, Horizontal = 0, Vertical = 0;
    if (SDL_GetDisplayDPI(0, &Diagonal, &Horizontal, &Vertical) == 0 && Vertical >= 1.0f)
        Info.DotsPerInch = int(Vertical + 0.5f);
    return Info;
}

std::unique_ptr<TNativeWindow> TSdlWindowSystem::CreateWindow()
{
    if (!FStarted || !FQuirks)
        throw EOutOfResources("Cannot create window: the window system has not been started");
    return std::make_unique<TSdlWindow>(*FQuirks, FQuirks->WindowFlags(), FPresenting, FPixelsPerUnit);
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
    Uint32 Type = SDL_RegisterEvents(1);
    if (Type == Uint32(-1))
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

void TSdlWindowSystem::ShowMessageBox(const std::string& Caption, const std::string& Text, TNativeWindow* Parent)
{
    auto* Own = dynamic_cast<TSdlWindow*>(Parent);
    TModalBox Modal;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Caption.c_str(), Text.c_str(), Own ? Own->Handle() : nullptr);
}


// ---- what the shared files need, in SDL 2's terms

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

SDL_Surface* Sdl::RgbaSurface(std::uint8_t* Pixels, int Width, int Height)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(Pixels, Width, Height, 32, Width * 4, SDL_PIXELFORMAT_RGBA32);
}

void Sdl::FreeSurface(SDL_Surface* Surface) { SDL_FreeSurface(Surface); }

void Sdl::SetEnvDefault(const char* Name, const char* Value) { SDL_setenv(Name, Value, 0); }

#include "Application.h"

#include "Headless.h"
#include "SysUtils.h"
#include "WindowSystem.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

TApplication* Application = nullptr;
THeadless Headless;

namespace {

// SIGTERM (a logout, kill) must end the program also while a modal box waits:
// SDL's own handler only queues a quit that nobody reads then.
std::atomic<int> BoxesShown{0};
struct sigaction SDLTermAction;
bool HaveSDLTermAction = false;

// Async-signal-safe: the boxes SDL shows run as our child processes (its X11
// box, zenity); end them with us, then die of the signal as asked.
void KillChildren()
{
    char Path[64];
    std::snprintf(Path, sizeof Path, "/proc/self/task/%d/children", int(syscall(SYS_gettid)));
    int Fd = open(Path, O_RDONLY);
    if (Fd < 0)
        return;
    char Buffer[512];
    ssize_t Got = read(Fd, Buffer, sizeof Buffer - 1);
    close(Fd);
    long Pid = 0;
    for (ssize_t I = 0; I < Got; ++I) {
        if (Buffer[I] >= '0' && Buffer[I] <= '9') {
            Pid = Pid * 10 + (Buffer[I] - '0');
        } else {
            if (Pid > 0)
                kill(pid_t(Pid), SIGTERM);
            Pid = 0;
        }
    }
    if (Pid > 0)
        kill(pid_t(Pid), SIGTERM);
}

void OnTerminate(int Signal, siginfo_t* Info, void* Context)
{
    if (BoxesShown.load() > 0) {
        KillChildren();
        signal(Signal, SIG_DFL);
        raise(Signal);
        return;
    }
    // Otherwise the loop ends through SDL's quit event, and the window closes as after Escape.
    if (HaveSDLTermAction) {
        if (SDLTermAction.sa_flags & SA_SIGINFO)
            SDLTermAction.sa_sigaction(Signal, Info, Context);
        else if (SDLTermAction.sa_handler != SIG_DFL && SDLTermAction.sa_handler != SIG_IGN)
            SDLTermAction.sa_handler(Signal);
        else {
            signal(Signal, SIG_DFL);
            raise(Signal);
        }
    } else {
        signal(Signal, SIG_DFL);
        raise(Signal);
    }
}

struct TModalBox {
    TModalBox() { ++BoxesShown; }
    ~TModalBox() { --BoxesShown; }
    TModalBox(const TModalBox&) = delete;
    TModalBox& operator=(const TModalBox&) = delete;
};

void InstallTerminationHandler()
{
    struct sigaction Old {};
    if (sigaction(SIGTERM, nullptr, &Old) == 0 && Old.sa_sigaction != OnTerminate) {
        SDLTermAction = Old;
        HaveSDLTermAction = true;
    }
    struct sigaction Action {};
    Action.sa_sigaction = OnTerminate;
    Action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGTERM, &Action, nullptr);
}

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

// The desktop's virtual key codes for the keys a window may care about.
std::uint16_t VirtualKey(SDL_Keycode Sym)
{
    if (Sym >= SDLK_a && Sym <= SDLK_z)
        return std::uint16_t('A' + (Sym - SDLK_a));
    if (Sym >= SDLK_0 && Sym <= SDLK_9)
        return std::uint16_t(Sym);
    if (Sym >= SDLK_F1 && Sym <= SDLK_F12)
        return std::uint16_t(112 + (Sym - SDLK_F1));
    switch (Sym) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_SPACE: return 32;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_DELETE: return 46;
    case SDLK_INSERT: return 45;
    case SDLK_HOME: return 36;
    case SDLK_END: return 35;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    default: return 0;
    }
}

std::string ClassNameOf(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->ClassName();
    return "Exception";
}

} // namespace

std::string WithFullStop(const std::string& Message)
{
    if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.')
        return Message + ".";
    return Message;
}

TApplication::TApplication() : TComponent(nullptr)
{
    Application = this;
    Title = TitleFromFileName(ParamStr0());
}

TApplication::~TApplication()
{
    DestroyMainForm();
    DestroyComponents();
    if (FVideo) {
        CloseFonts();
        if (TTF_WasInit())
            TTF_Quit();
        SDL_Quit();
    }
    if (Application == this)
        Application = nullptr;
    SetPixelScale(1);
    Screen->ResetPixelsPerUnit();
}

bool TApplication::Initialize()
{
    // The desktop names, groups and themes the window by this class (X11
    // WM_CLASS, Wayland app id).
    SetApplicationId();
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: no display found (%s); set DISPLAY or WAYLAND_DISPLAY\n", Title.c_str(),
                     SDL_GetError());
        return false;
    }
    FVideo = true;
    const char* Driver = SDL_GetCurrentVideoDriver();
    const char* Asked = std::getenv("SDL_VIDEODRIVER");
    bool Invisible = Driver && (std::strcmp(Driver, "offscreen") == 0 || std::strcmp(Driver, "dummy") == 0);
    if (Invisible && !(Asked && std::strcmp(Asked, Driver) == 0)) {
        std::fprintf(stderr, "%s: no display found; set DISPLAY to an X server or WAYLAND_DISPLAY to a Wayland compositor\n",
                     Title.c_str());
        return false;
    }
    // X11 and the offscreen driver give a window a software framebuffer of its
    // own; going through a renderer there would load GL and recreate the
    // window. Wayland has no such framebuffer: SDL presents through EGL.
    if (Driver && std::strcmp(Driver, "wayland") == 0)
        WindowFlags |= SDL_WINDOW_OPENGL;
    else
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Where the window system scales on its own, draw at its full pixel count.
    WindowFlags |= SDL_WINDOW_ALLOW_HIGHDPI;
    Screen->MeasurePixelsPerUnit();
    // Large screens draw the window as if they were smaller by a whole factor,
    // once for the run.
    SetPixelScale(PixelScaleFor(Screen->DeviceWidth(), Screen->DeviceHeight()));
    InstallTerminationHandler();
    SDL_StopTextInput();
    return true;
}

void TApplication::ShowMainForm()
{
    if (!MainForm)
        return;
    MainForm->Show();
    try {
        MainForm->Activate();
    } catch (const std::exception& E) {
        ShowException(E);
    }
    try {
        MainForm->PaintAll();
    } catch (const std::exception& E) {
        ShowException(E);
    }
    if (MainForm)
        MainForm->ShowFrame();
}

void TApplication::Run()
{
    ShowMainForm();
    while (!Terminated && MainForm)
        HandleMessage();
    DestroyMainForm();
}

void TApplication::DestroyMainForm()
{
    if (!MainForm)
        return;
    TForm* Form = MainForm;
    try {
        Form->BeforeDestruction();
    } catch (const std::exception& E) {
        ShowException(E);
    }
    MainForm = nullptr;
    delete Form;
}

void TApplication::HandleMessage()
{
    SDL_Event Event;
    if (SDL_WaitEvent(&Event))
        Dispatch(Event);
}

void TApplication::ProcessMessages()
{
    SDL_Event Event;
    while (!Terminated && SDL_PollEvent(&Event))
        Dispatch(Event);
}

void TApplication::Dispatch(const SDL_Event& Event)
{
    try {
        Handle(Event);
    } catch (const std::exception& E) {
        ShowException(E);
    }
    // The window (it may be gone after Exit) shows what this event drew.
    if (MainForm)
        MainForm->ShowFrame();
}

void TApplication::Handle(const SDL_Event& Event)
{
    TForm* Form = MainForm;
    switch (Event.type) {
    case SDL_QUIT:
        if (Form)
            Form->Close();
        return;
    case SDL_WINDOWEVENT:
        if (!Form || Event.window.windowID != Form->WindowID())
            return;
        if (Event.window.event == SDL_WINDOWEVENT_EXPOSED)
            Form->PaintAll();
        else if (Event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            Form->HandleSizeChanged(Event.window.data1, Event.window.data2);
        else if (Event.window.event == SDL_WINDOWEVENT_CLOSE)
            Form->Close();
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        TMouseButton Button;
        if (!Form || Event.button.windowID != Form->WindowID() || !ToButton(Event.button.button, Button))
            return;
        TShiftState Shift = ModState(Uint16(SDL_GetModState()));
        TPoint P = Form->LogicalPoint(Event.button.x, Event.button.y);
        if (Event.type == SDL_MOUSEBUTTONDOWN)
            Form->HandleMouseDown(Button, Shift, P.X, P.Y);
        else
            Form->HandleMouseUp(Button, Shift, P.X, P.Y);
        return;
    }
    case SDL_MOUSEMOTION:
        if (Form && Event.motion.windowID == Form->WindowID()) {
            TPoint P = Form->LogicalPoint(Event.motion.x, Event.motion.y);
            Form->HandleMouseMove(MouseState(Event.motion.state), P.X, P.Y);
        }
        return;
    case SDL_KEYDOWN:
        if (Form) {
            std::uint16_t Key = VirtualKey(Event.key.keysym.sym);
            if (Key != 0)
                Form->HandleKeyDown(Key, ModState(Event.key.keysym.mod));
        }
        return;
    default:
        for (auto& Entry : FHandlers)
            if (Entry.first == Event.type) {
                Entry.second(Event);
                return;
            }
        return;
    }
}

std::uint32_t TApplication::RegisterEventType(std::function<void(const SDL_Event&)> Handler)
{
    Uint32 Type = SDL_RegisterEvents(1);
    if (Type == Uint32(-1))
        throw EOutOfResources("No event types left");
    FHandlers.emplace_back(Type, std::move(Handler));
    return Type;
}

void TApplication::MessageBox(const std::string& Caption, const std::string& Text)
{
    // Written first: a box may be lost (a helper that cannot show it and says
    // it did) or never answered before the session ends.
    std::string Line = Text;
    for (char& C : Line)
        if (C == '\n' || C == '\r')
            C = ' ';
    std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Line.c_str());
    std::fflush(stderr);
    // The box holds the loop until it is answered: show the window as it is
    // now behind it rather than an unpainted one.
    if (MainForm && MainForm->Showing()) {
        try {
            MainForm->PaintAll();
            MainForm->ShowFrame();
        } catch (const std::exception&) {
        }
    }
    if (Headless.OnMessageBox) {
        Headless.OnMessageBox(Caption, Text);
        return;
    }
    SDL_Window* Parent = MainForm ? MainForm->Window() : nullptr;
    TModalBox Modal;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Caption.c_str(), Text.c_str(), Parent);
}

void TApplication::ShowException(const std::exception& E)
{
    MessageBox(Title, WithFullStop(E.what()));
}

void TApplication::ShowStartupError(const std::exception& E)
{
    MessageBox("Application Error",
               WithFullStop("Exception " + ClassNameOf(E) + " in module " + Title + ": " + E.what()));
}

namespace {
TScreen TheScreen;
SDL_Rect DisplayBounds()
{
    SDL_DisplayMode Mode{};
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &Mode) == 0)
        return SDL_Rect{0, 0, Mode.w, Mode.h};
    return SDL_Rect{0, 0, 0, 0};
}

// The output's own pixels. A Wayland output that the compositor scales
// reports its desktop in the compositor's units; its native mode, the first
// in SDL's list, counts pixels.
SDL_Rect DevicePixels()
{
    SDL_Rect Desktop = DisplayBounds();
    const char* Driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    SDL_DisplayMode Native{};
    if (Driver && std::strcmp(Driver, "wayland") == 0 && SDL_GetDisplayMode(0, 0, &Native) == 0 &&
        Native.w > Desktop.w && Native.h > Desktop.h)
        return SDL_Rect{0, 0, Native.w, Native.h};
    return Desktop;
}
} // namespace

TScreen* Screen = &TheScreen;

int TScreen::DeviceWidth() const { return Headless.ScreenWidth > 0 ? Headless.ScreenWidth : DevicePixels().w; }
int TScreen::DeviceHeight() const { return Headless.ScreenHeight > 0 ? Headless.ScreenHeight : DevicePixels().h; }
int TScreen::Width() const { return DeviceWidth() / PixelScale(); }
int TScreen::Height() const { return DeviceHeight() / PixelScale(); }

void TScreen::MeasurePixelsPerUnit()
{
    SDL_Rect Desktop = DisplayBounds();
    FPixelsPerUnit = Headless.ScreenWidth > 0 || Desktop.w <= 0 ? 1 : std::max(1, DevicePixels().w / Desktop.w);
}

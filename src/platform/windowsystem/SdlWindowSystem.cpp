// The part of the window system over SDL that is the same under SDL 2 and 3:
// its start, screen, events and boxes, over what Sdl.h says in each SDL's
// terms (SdlWindowSystem2.cpp, SdlWindowSystem3.cpp).
#include "windowsystem/SdlWindowSystem.h"

#include "windowsystem/Identity.h"
#include "windowsystem/Quirks.h"
#include "windowsystem/Sdl.h"
#include "windowsystem/SdlShared.h"
#include "windowsystem/SdlWindow.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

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

} // namespace

TModalBox::TModalBox() { ++BoxesShown; }
TModalBox::~TModalBox() { --BoxesShown; }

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

bool WaylandSocketNamed()
{
    if (UserOwn("WAYLAND_DISPLAY"))
        return true;
    const char* Runtime = UserOwn("XDG_RUNTIME_DIR");
    struct stat Info {};
    return Runtime && ::stat((std::string(Runtime) + "/wayland-0").c_str(), &Info) == 0 &&
           S_ISSOCK(Info.st_mode);
}

TSdlWindowSystem::TSdlWindowSystem(TPresenting Presenting) : FPresenting(Presenting) {}

bool TSdlWindowSystem::AcceptsDriver(const std::string& Driver, bool Asked) const
{
    return Asked || (Driver != "offscreen" && Driver != "dummy");
}

std::string TSdlWindowSystem::ProgramPath() const { return ProgramFile(); }

TSdlWindowSystem::~TSdlWindowSystem()
{
    if (FStarted)
        SDL_Quit();
}

void TSdlWindowSystem::SetEnvironment()
{
    if (FEnvironmentSet)
        return;
    FEnvironmentSet = true;
    // The desktop names, groups and themes the window by its class (X11
    // WM_CLASS, Wayland app id).
    SetApplicationId();
    // The game takes no text, so its keys need no compose table: the X
    // input method SDL opens (and xkbcommon on Wayland) would read the
    // locale's, thousands of lines, at every start: some 10 ms.
    setenv("XCOMPOSEFILE", "/dev/null", 1);
}

bool TSdlWindowSystem::Start(std::string& Reason)
{
    SetEnvironment();
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The form follows a press to its release itself; SDL's grab of the
    // pointer at every press and its release would cost the window system
    // four round trips a press.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    const char* Asked = Sdl::ChooseDriver();
    if (!Sdl::InitVideo()) {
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
    // The window system's unit, measured once for the run.
    FPixelsPerUnit = Sdl::PixelsPerUnit(*FQuirks);
    InstallTerminationHandler();
    Sdl::StopTextInput();
    return true;
}

TScreenInfo TSdlWindowSystem::Screen() const
{
    TScreenInfo Info;
    Info.PixelsPerUnit = FPixelsPerUnit;
    if (FStarted)
        Sdl::ReadScreen(FPixelsPerUnit, Info);
    return Info;
}

std::unique_ptr<TNativeWindow> TSdlWindowSystem::CreateWindow()
{
    if (!FStarted || !FQuirks)
        throw EOutOfResources("Cannot create window: the window system has not been started");
    return std::make_unique<TSdlWindow>(*FQuirks, FQuirks->WindowFlags(), FPresenting == TPresenting::SoftwareRenderer,
                                        FPixelsPerUnit);
}

namespace {

// Our own notices come as user events SDL has no names for; the rest as
// each SDL says.
TWindowEvent Translate(const SDL_Event& E, const std::set<std::uint32_t>& Notices)
{
    if (!Notices.count(E.type))
        return Sdl::Translate(E);
    TWindowEvent Out;
    Out.Kind = TEventKind::Notice;
    Out.Notice = E.type;
    Out.Data = reinterpret_cast<std::uintptr_t>(E.user.data1);
    return Out;
}

// The event Next (SDL's wait or poll) gives, in our terms; false where it
// gives none.
template <typename TNext>
bool NextEvent(TNext Next, const std::set<std::uint32_t>& Notices, TWindowEvent& Event)
{
    SDL_Event E;
    if (!Next(&E))
        return false;
    Event = Translate(E, Notices);
    return true;
}

} // namespace

bool TSdlWindowSystem::WaitEvent(TWindowEvent& Event) { return NextEvent(SDL_WaitEvent, FNotices, Event); }

bool TSdlWindowSystem::PollEvent(TWindowEvent& Event) { return NextEvent(SDL_PollEvent, FNotices, Event); }

std::uint32_t TSdlWindowSystem::RegisterNotice()
{
    const std::uint32_t Type = Sdl::NewEventType();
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

void TSdlWindowSystem::ShowMessageBox(const std::string& Caption, const std::string& Text, TNativeWindow* Parent)
{
    auto* Own = dynamic_cast<TSdlWindow*>(Parent);
    TModalBox Modal;
    Sdl::ShowErrorBox(Caption, Text, Own ? Own->Handle() : nullptr);
}

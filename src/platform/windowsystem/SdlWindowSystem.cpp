// The part of the window system over SDL that is the same under SDL 2 and 3.
#include "windowsystem/SdlWindowSystem.h"

#include "windowsystem/Quirks.h"
#include "windowsystem/Sdl.h"
#include "windowsystem/SdlShared.h"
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
    const char* Display = std::getenv("WAYLAND_DISPLAY");
    if (Display && *Display)
        return true;
    const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat Info {};
    return Runtime && *Runtime && ::stat((std::string(Runtime) + "/wayland-0").c_str(), &Info) == 0 &&
           S_ISSOCK(Info.st_mode);
}

std::uint16_t VirtualKey(std::int32_t Sym)
{
    // Letters are their lower-case characters in both SDLs.
    if (Sym >= 'a' && Sym <= 'z')
        return std::uint16_t('A' + (Sym - 'a'));
    if (Sym >= std::int32_t(SDLK_0) && Sym <= std::int32_t(SDLK_9))
        return std::uint16_t(Sym);
    if (Sym >= std::int32_t(SDLK_F1) && Sym <= std::int32_t(SDLK_F12))
        return std::uint16_t(112 + (Sym - std::int32_t(SDLK_F1)));
    switch (Sym) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case std::int32_t(SDLK_KP_ENTER): return 13;
    case SDLK_SPACE: return 32;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    case std::int32_t(SDLK_LEFT): return 37;
    case std::int32_t(SDLK_UP): return 38;
    case std::int32_t(SDLK_RIGHT): return 39;
    case std::int32_t(SDLK_DOWN): return 40;
    case std::int32_t(SDLK_LSHIFT):
    case std::int32_t(SDLK_RSHIFT): return 16;
    case std::int32_t(SDLK_LCTRL):
    case std::int32_t(SDLK_RCTRL): return 17;
    case std::int32_t(SDLK_LALT):
    case std::int32_t(SDLK_RALT): return 18;
    case SDLK_DELETE: return 46;
    case std::int32_t(SDLK_INSERT): return 45;
    case std::int32_t(SDLK_HOME): return 36;
    case std::int32_t(SDLK_END): return 35;
    case std::int32_t(SDLK_PAGEUP): return 33;
    case std::int32_t(SDLK_PAGEDOWN): return 34;
    default: return 0;
    }
}

TSdlWindowSystem::TSdlWindowSystem(TPresenting Presenting) : FPresenting(Presenting) {}

bool TSdlWindowSystem::AcceptsDriver(const std::string& Driver, bool Asked) const
{
    return Asked || (Driver != "offscreen" && Driver != "dummy");
}

std::string TSdlWindowSystem::ProgramPath() const { return ProgramFile(); }

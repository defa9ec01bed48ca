// From exec to the first whole frame on the screen, for the built program on
// bare Xvfb, under Metacity with a tint2 panel, and under sway (Wayland); and
// the time a whole-window exposure takes to be painted again on X11.
// Usage: start_visible [runs]   (the program beside this one, 1280 x 800)
//        start_visible --against-bare [runs [bare_window's options]]
//   the program and bare_window (a bare full-screen window of the same SDL) started
//   in turn on bare Xvfb at 1024 x 768 and at 2880 x 1800 (scale 3): exec to
//   the first frame of each, the ratio, and their resident memory then.
#include "support/Desktop.h"
#include "support/Image.h"
#include "support/Layout.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "support/Sway.h"
#include "support/X11.h"
#include "support/Xvfb.h"

#include "core/Scale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace std::chrono_literals;

namespace {

constexpr int ScreenW = 1280, ScreenH = 800;

// A screen of device pixels and the program's scale on it.
struct TScreen {
    int W, H;
    int S() const { return TScale::ForScreen(W, H); }
    TLayout Logical() const { return {W / S(), H / S()}; }
};
constexpr TScreen Desk{ScreenW, ScreenH};

double Ms(TClock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

struct TFigures {
    std::vector<double> Listed, Visible, Exposed;
};

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

void PrintFigure(const char* Desktop, const char* What, std::vector<double> V, const char* Unit, const char* Note = "")
{
    if (V.empty()) {
        std::printf("%-22s %-34s %s\n", Desktop, What, Note[0] ? Note : "no figures");
        return;
    }
    std::sort(V.begin(), V.end());
    std::printf("%-22s %-34s median %7.1f %s  min %7.1f  max %7.1f  (%zu runs)%s\n", Desktop, What, V[V.size() / 2], Unit,
                V.front(), V.back(), V.size(), Note);
}

void Print(const char* Desktop, const char* What, std::vector<double> V, const char* Note = "")
{
    PrintFigure(Desktop, What, std::move(V), "ms", Note);
}

// The first frame is one present of the whole window: the board's corner, the
// side panel's bevel and its far edge all show at once. At (device) points
// of the screen, what each shows.
struct TProbe {
    int X, Y;
    TColor Colour;
};

std::vector<TProbe> FrameProbes(const TScreen& Screen, const TImage& Board)
{
    const TLayout L = Screen.Logical();
    const int S = Screen.S();
    return {{L.T() * S, L.T() * S, Board.At(0, 0)},
            {L.PanelLeft() * S, Screen.H / 2, clBtnHighlight},
            {Screen.W - 1, Screen.H / 2, clBtnShadow}};
}

TColor PixelAt(const TXDisplay& X, int Px, int Py) { return X.Shot(Rect(Px, Py, Px + 1, Py + 1)).At(0, 0); }

bool Shows(const TXDisplay& X, const std::vector<TProbe>& Probes)
{
    return std::all_of(Probes.begin(), Probes.end(), [&](const TProbe& P) { return PixelAt(X, P.X, P.Y) == P.Colour; });
}

bool Shows(const TImage& Shot, const std::vector<TProbe>& Probes)
{
    return std::all_of(Probes.begin(), Probes.end(), [&](const TProbe& P) { return Shot.At(P.X, P.Y) == P.Colour; });
}

// The window a process maps on the root, with or without a window manager.
Window WindowOf(const TXDisplay& X, pid_t Pid)
{
    if (Window W = X.ClientOf(Pid))
        return W;
    Window Root = 0, Parent = 0, *Children = nullptr;
    unsigned N = 0;
    Window Found = 0;
    if (XQueryTree(X.D, X.Root(), &Root, &Parent, &Children, &N)) {
        for (unsigned I = 0; I < N && !Found; ++I) {
            auto P = X.Get(Children[I], "_NET_WM_PID");
            XWindowAttributes A{};
            if (P && !P->Items.empty() && pid_t(P->Items[0]) == Pid && XGetWindowAttributes(X.D, Children[I], &A) &&
                A.map_state == IsViewable)
                Found = Children[I];
        }
        XFree(Children);
    }
    return Found;
}

// Bare Xvfb (Manager empty) or Xvfb with a window manager and tint2.
bool BenchX11(const char* Desktop, const std::vector<std::string>& Manager, int Runs, const TImage& Board)
{
    const std::vector<TProbe> Frame = FrameProbes(Desk, Board);
    TScratch S("bench-x11");
    TXServer X;
    TSessionBus Bus;
    if (!X.Start(S, ScreenW, ScreenH).empty() || !Bus.Start(S).empty()) {
        std::printf("%s: cannot start Xvfb or the session bus\n%s", Desktop, S.Logs().c_str());
        return false;
    }
    TChildEnv Env = DesktopEnv(S, X.Display, Bus.Address);
    TXDisplay Screen(X.Display);
    TXDesktop Wm;
    if (!Manager.empty()) {
        std::string Error = Wm.Start(S, Env, Screen, Manager, RGB(255, 0, 255), 30);
        if (!Error.empty()) {
            std::printf("%s: %s\n%s", Desktop, Error.c_str(), S.Logs().c_str());
            return false;
        }
    }
    TChildEnv ChessEnv = Env;
    ChessEnv["SDL_AUDIODRIVER"] = "dummy";
    ChessEnv["SDL_VIDEODRIVER"] = std::nullopt;
    TFigures F;
    for (int R = 0; R < Runs; ++R) {
        TProcess Chess;
        auto Start = TClock::now();
        Chess.Start({(ProgramDir() / "chess").string()}, ChessEnv, S.Path, S.Path / "chess.log");
        Window W = 0;
        if (!WaitFor([&] { return (W = WindowOf(Screen, Chess.Id())) != 0; }, 10s, 1ms))
            break;
        F.Listed.push_back(Ms(TClock::now() - Start));
        if (!WaitFor([&] { return Shows(Screen, Frame); }, 10s, 1ms))
            break;
        F.Visible.push_back(Ms(TClock::now() - Start));

        // Hidden, then shown: the whole window comes back exposed and is painted again.
        if (Manager.empty())
            XUnmapWindow(Screen.D, W);
        else
            XIconifyWindow(Screen.D, W, 0);
        XFlush(Screen.D);
        if (!WaitFor([&] { return !Shows(Screen, Frame); }, 5s, 1ms))
            break;
        auto Shown = TClock::now();
        if (Manager.empty()) {
            XMapWindow(Screen.D, W);
        } else {
            XEvent E{};
            E.xclient.type = ClientMessage;
            E.xclient.window = W;
            E.xclient.message_type = Screen.A("_NET_ACTIVE_WINDOW");
            E.xclient.format = 32;
            E.xclient.data.l[0] = 2; // from a pager, as a user's click on a task button
            E.xclient.data.l[1] = CurrentTime;
            XSendEvent(Screen.D, Screen.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
        }
        XFlush(Screen.D);
        if (!WaitFor([&] { return Shows(Screen, Frame); }, 5s, 1ms))
            break;
        F.Exposed.push_back(Ms(TClock::now() - Shown));
        Chess.Stop();
    }
    Print(Desktop, "exec to window mapped", F.Listed);
    Print(Desktop, "exec to first frame visible", F.Visible);
    Print(Desktop, Manager.empty() ? "unmap, map: exposure painted" : "minimize, activate: painted", F.Exposed);
    if (int(F.Exposed.size()) < Runs)
        std::printf("%s", S.Logs().c_str());
    return int(F.Exposed.size()) == Runs;
}

bool BenchSway(int Runs, const TImage& Board)
{
    const char* Desktop = "sway (Wayland)";
    const std::vector<TProbe> Frame = FrameProbes(Desk, Board);
    TScratch S("bench-sway");
    TSessionBus Bus;
    TSway Sway;
    if (!Bus.Start(S).empty() || !Sway.Start(S, ScreenW, ScreenH, RGB(255, 0, 255), 30).empty()) {
        std::printf("%s: cannot start sway\n%s", Desktop, S.Logs().c_str());
        return false;
    }
    TChildEnv E = Sway.ProgramEnv(S, Bus.Address);
    TFigures F;
    std::vector<double> ShotCost;
    for (int R = 0; R < Runs; ++R) {
        TProcess Chess;
        auto Start = TClock::now();
        Chess.Start({(ProgramDir() / "chess").string()}, E, S.Path, S.Path / "chess.log");
        if (!WaitFor([&] { auto T = Sway.Tree(); return T && FindView(*T, Chess.Id()); }, 10s, 0ms))
            break;
        F.Listed.push_back(Ms(TClock::now() - Start));
        bool Seen = WaitFor(
            [&] {
                auto Before = TClock::now();
                bool Whole = Shows(Sway.Shot(), Frame);
                ShotCost.push_back(Ms(TClock::now() - Before));
                return Whole;
            },
            10s, 0ms);
        if (!Seen)
            break;
        F.Visible.push_back(Ms(TClock::now() - Start));
        Chess.Stop();
        // The next start finds the output empty again.
        WaitFor([&] { return !Shows(Sway.Shot(), Frame); }, 5s);
    }
    std::sort(ShotCost.begin(), ShotCost.end());
    char Note[96] = "";
    if (!ShotCost.empty())
        std::snprintf(Note, sizeof Note, "; one grim shot %.1f ms", ShotCost[ShotCost.size() / 2]);
    Print(Desktop, "exec to window in sway's tree", F.Listed);
    Print(Desktop, "exec to first frame visible", F.Visible, Note);
    Print(Desktop, "exposure", {}, "none: the compositor keeps the last buffer (whole paint: chess_bench)");
    if (int(F.Visible.size()) < Runs)
        std::printf("%s", S.Logs().c_str());
    return int(F.Visible.size()) == Runs;
}

// Resident memory of a running process, in MB (its VmRSS line).
double ResidentMb(pid_t Pid)
{
    std::string Lines = ReadText("/proc/" + std::to_string(Pid) + "/status");
    std::size_t At = Lines.find("VmRSS:");
    return At == std::string::npos ? 0 : std::atof(Lines.c_str() + At + 6) / 1024;
}

int Threads(pid_t Pid)
{
    std::string Lines = ReadText("/proc/" + std::to_string(Pid) + "/status");
    std::size_t At = Lines.find("Threads:");
    return At == std::string::npos ? 0 : std::atoi(Lines.c_str() + At + 8);
}

// The bare window's colour (bare_window.cpp) at the screen's corners and middle.
std::vector<TProbe> BareProbes(const TScreen& Screen)
{
    const TColor Fill = RGB(0x20, 0xA0, 0x60);
    return {{0, 0, Fill},
            {Screen.W - 1, 0, Fill},
            {0, Screen.H - 1, Fill},
            {Screen.W - 1, Screen.H - 1, Fill},
            {Screen.W / 2, Screen.H / 2, Fill}};
}

struct TStarted {
    const char* Name;
    std::vector<std::string> Argv;
    std::vector<TProbe> Probes;
    std::vector<double> Visible, Resident, Settled;
    int SettledThreads = 0;
};

// Ours and the bare window started in turn on one bare Xvfb of Screen's size,
// each until its first frame shows; then how much it holds, at once and a
// second later (the first tune playing by then).
bool BenchAgainstBare(const TScreen& Screen, int Runs, const TImage& Board, std::vector<std::string> Bare)
{
    TScratch S("bench-bare");
    TXServer X;
    TSessionBus Bus;
    if (!X.Start(S, Screen.W, Screen.H).empty() || !Bus.Start(S).empty()) {
        std::printf("cannot start Xvfb or the session bus\n%s", S.Logs().c_str());
        return false;
    }
    TChildEnv Env = DesktopEnv(S, X.Display, Bus.Address);
    Env["SDL_AUDIODRIVER"] = "dummy";
    Env["SDL_VIDEODRIVER"] = std::nullopt;
    TXDisplay Shots(X.Display);
    std::vector<TStarted> Cases = {{"ours (chess)", {(ProgramDir() / "chess").string()}, FrameProbes(Screen, Board), {}, {}, {}},
                                   {CHESS_SDL == 3 ? "bare SDL 3 window" : "bare SDL 2 window", Bare, BareProbes(Screen), {}, {}, {}}};
    std::vector<TProbe> Empty = {{Screen.W / 2, Screen.H / 2, RGB(0, 0, 0)}};
    bool Ok = true;
    for (int R = 0; R < Runs && Ok; ++R)
        for (TStarted& C : Cases) {
            // The screen as Xvfb keeps it when nothing covers it: black.
            if (!WaitFor([&] { return Shows(Shots, Empty); }, 5s, 1ms)) {
                std::printf("%s: the screen did not clear\n", C.Name);
                Ok = false;
                break;
            }
            TProcess P;
            auto Start = TClock::now();
            P.Start(C.Argv, Env, S.Path, S.Path / "programs.log");
            if (!WaitFor([&] { return Shows(Shots, C.Probes); }, 10s, 1ms)) {
                std::printf("%s: no first frame in 10 s\n", C.Name);
                Ok = false;
                break;
            }
            C.Visible.push_back(Ms(TClock::now() - Start));
            C.Resident.push_back(ResidentMb(P.Id()));
            std::this_thread::sleep_for(1s);
            C.Settled.push_back(ResidentMb(P.Id()));
            C.SettledThreads = Threads(P.Id());
            P.Stop();
        }
    char Desktop[48];
    std::snprintf(Desktop, sizeof Desktop, "Xvfb %d x %d (scale %d)", Screen.W, Screen.H, Screen.S());
    for (TStarted& C : Cases) {
        std::string What = std::string(C.Name) + ": exec to visible";
        Print(Desktop, What.c_str(), C.Visible);
        What = std::string(C.Name) + ": MB resident then";
        PrintFigure(Desktop, What.c_str(), C.Resident, "MB");
        char Note[48];
        std::snprintf(Note, sizeof Note, "  %d threads", C.SettledThreads);
        What = std::string(C.Name) + ": MB resident 1 s later";
        PrintFigure(Desktop, What.c_str(), C.Settled, "MB", Note);
    }
    if (!Cases[0].Visible.empty() && !Cases[1].Visible.empty())
        std::printf("%-22s %-34s %.2f\n", Desktop, "ours / bare, medians", Median(Cases[0].Visible) / Median(Cases[1].Visible));
    if (!Ok)
        std::printf("%s", S.Logs().c_str());
    return Ok;
}

} // namespace

int main(int Argc, char** Argv)
{
    const bool AgainstBare = Argc > 1 && std::strcmp(Argv[1], "--against-bare") == 0;
    const int RunsArg = AgainstBare ? 2 : 1;
    int Runs = Argc > RunsArg ? std::max(1, std::atoi(Argv[RunsArg])) : 7;
    TImage Board = TImage::FromBmp(ProgramDir() / "!Поле.bmp");
    if (!Board.Valid()) {
        std::fprintf(stderr, "start_visible: no board image beside the program\n");
        return 1;
    }
    if (AgainstBare) {
        std::vector<std::string> Bare = {(ProgramDir() / "bare_window").string()};
        Bare.insert(Bare.end(), Argv + std::min(Argc, 3), Argv + Argc);
        bool Ok = BenchAgainstBare({1024, 768}, Runs, Board, Bare);
        return BenchAgainstBare({2880, 1800}, Runs, Board, Bare) && Ok ? 0 : 1;
    }
    bool Ok = BenchX11("Xvfb, no window manager", {}, Runs, Board);
    Ok = BenchX11("Xvfb, Metacity, tint2", {"metacity", "--replace", "--sm-disable"}, Runs, Board) && Ok;
    Ok = BenchSway(Runs, Board) && Ok;
    return Ok ? 0 : 1;
}

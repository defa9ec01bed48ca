// From exec to the first whole frame on the screen, for the built program on
// bare Xvfb, under Metacity with a tint2 panel, and under sway (Wayland); and
// the time a whole-window exposure takes to be painted again on X11.
// Usage: start_visible [runs]   (the program beside this one, 1280 x 800)
#include "support/Desktop.h"
#include "support/Image.h"
#include "support/Layout.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "support/Sway.h"
#include "support/X11.h"
#include "support/Xvfb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

constexpr int ScreenW = 1280, ScreenH = 800;
const TLayout Layout{ScreenW, ScreenH};

double Ms(TClock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

struct TFigures {
    std::vector<double> Listed, Visible, Exposed;
};

void Print(const char* Desktop, const char* What, std::vector<double> V, const char* Note = "")
{
    if (V.empty()) {
        std::printf("%-22s %-34s %s\n", Desktop, What, Note[0] ? Note : "no figures");
        return;
    }
    std::sort(V.begin(), V.end());
    std::printf("%-22s %-34s median %7.1f ms  min %7.1f  max %7.1f  (%zu runs)%s\n", Desktop, What, V[V.size() / 2], V.front(),
                V.back(), V.size(), Note);
}

// The first frame is one present of the whole window: the board's corner, the
// side panel's bevel and its far edge all show at once.
bool FrameShows(const TXDisplay& X, const TImage& Board)
{
    const int T = Layout.T();
    return X.Shot(Rect(T, T, T + 1, T + 1)).At(0, 0) == Board.At(0, 0) &&
           X.Shot(Rect(Layout.PanelLeft(), ScreenH / 2, Layout.PanelLeft() + 1, ScreenH / 2 + 1)).At(0, 0) == clBtnHighlight &&
           X.Shot(Rect(ScreenW - 1, ScreenH / 2, ScreenW, ScreenH / 2 + 1)).At(0, 0) == clBtnShadow;
}

bool FrameShows(const TImage& Shot, const TImage& Board)
{
    const int T = Layout.T();
    return Shot.At(T, T) == Board.At(0, 0) && Shot.At(Layout.PanelLeft(), ScreenH / 2) == clBtnHighlight &&
           Shot.At(ScreenW - 1, ScreenH / 2) == clBtnShadow;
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
        if (!WaitFor([&] { return FrameShows(Screen, Board); }, 10s, 1ms))
            break;
        F.Visible.push_back(Ms(TClock::now() - Start));

        // Hidden, then shown: the whole window comes back exposed and is painted again.
        if (Manager.empty())
            XUnmapWindow(Screen.D, W);
        else
            XIconifyWindow(Screen.D, W, 0);
        XFlush(Screen.D);
        if (!WaitFor([&] { return !FrameShows(Screen, Board); }, 5s, 1ms))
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
        if (!WaitFor([&] { return FrameShows(Screen, Board); }, 5s, 1ms))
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
                bool Shows = FrameShows(Sway.Shot(), Board);
                ShotCost.push_back(Ms(TClock::now() - Before));
                return Shows;
            },
            10s, 0ms);
        if (!Seen)
            break;
        F.Visible.push_back(Ms(TClock::now() - Start));
        Chess.Stop();
        // The next start finds the output empty again.
        WaitFor([&] { return !FrameShows(Sway.Shot(), Board); }, 5s);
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

} // namespace

int main(int Argc, char** Argv)
{
    int Runs = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 7;
    TImage Board = TImage::FromBmp(ProgramDir() / "!Поле.bmp");
    if (!Board.Valid()) {
        std::fprintf(stderr, "start_visible: no board image beside the program\n");
        return 1;
    }
    bool Ok = BenchX11("Xvfb, no window manager", {}, Runs, Board);
    Ok = BenchX11("Xvfb, Metacity, tint2", {"metacity", "--replace", "--sm-disable"}, Runs, Board) && Ok;
    Ok = BenchSway(Runs, Board) && Ok;
    return Ok ? 0 : 1;
}

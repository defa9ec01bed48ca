// The built program on real desktops: X11 under window managers with a panel
// that stays above normal windows, and sway on Wayland with its bar. Pressed
// as a user would, read back from the screen.
// gtest first: Xlib's macros (None, Bool) would spoil its names.
#include <gtest/gtest.h>

#include "support/Desktop.h"
#include "support/Image.h"
#include "support/Layout.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "support/Sway.h"
#include "support/VirtualPointer.h"
#include "support/X11.h"
#include "support/Xvfb.h"

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

void PrintTo(const TRect& R, std::ostream* Out)
{
    *Out << "(" << R.Left << ", " << R.Top << ")-(" << R.Right << ", " << R.Bottom << ")";
}

namespace {

constexpr int ScreenW = 1280, ScreenH = 800, PanelH = 30;
// The panels' colour: the board and its side panel never use it.
constexpr TColor Magenta = RGB(255, 0, 255);
constexpr TColor Blue = RGB(0, 0, 255);
constexpr int WhiteKing = 18;
const TLayout Layout{ScreenW, ScreenH};
const std::string Title = "Шахматы", AppId = "shakhmaty";

const TImage& Board()
{
    static const TImage B = TImage::FromBmp(ProgramDir() / "!Поле.bmp");
    return B;
}

const TImage& Sheet()
{
    static const TImage S = TImage::FromBmp(fs::path(CHESS_ASSETS) / "pieces.bmp");
    return S;
}

double Num(const TJson& Node, const char* Key)
{
    const TJson* V = Node[Key];
    return V && V->Kind == TJson::JNumber ? V->Num : -1;
}

// Where the board image's top-left corner stands, for a failure's message.
std::string WhereBoard(const TImage& S)
{
    auto At = FindBoard(S, Board());
    return At ? "(" + std::to_string(At->X) + ", " + std::to_string(At->Y) + ")" : "nowhere";
}

bool PanelShows(const TImage& S) { return ::PanelShows(S, Magenta, PanelH); }

bool RingsShow(const TImage& S, std::initializer_list<TPoint> Squares)
{
    for (TPoint Q : Squares) {
        TPoint R = Layout.Ring(Q.X, Q.Y);
        if (S.At(R.X, R.Y) != Blue)
            return false;
    }
    return true;
}

// The whole screen is the program's: no panel pixel, the board image at
// (T, T), the side panel from there to the right and bottom edges.
bool StartPictureShows(const TImage& S)
{
    return S.Count(Magenta) == 0 && BoardShows(S, Board(), Layout) && TurnBoxShows(S, Sheet(), Layout, WhiteKing) &&
           S.At(ScreenW - 1, ScreenH / 2) == clBtnShadow;
}

void ExpectStartPicture(const TImage& S)
{
    ASSERT_EQ(S.Width(), ScreenW);
    ASSERT_EQ(S.Height(), ScreenH);
    const TColor Frame = Board().At(0, Board().Height() - 1);
    const int T = Layout.T(), P = Layout.PanelLeft();
    EXPECT_EQ(S.Count(Magenta), 0) << "panel pixels show";
    EXPECT_TRUE(BoardShows(S, Board(), Layout)) << "board image at " << WhereBoard(S) << ", not at (" << T << ", " << T << ")";
    EXPECT_EQ(S.At(T - 1, ScreenH / 2), Frame) << "window colour left of the board";
    EXPECT_EQ(S.At(T / 2, ScreenH - PanelH / 2), Frame) << "window colour where the panel stands";
    // The side panel's raised bevel: white on its left, shadow on the screen's right and bottom edges.
    EXPECT_EQ(S.At(P, ScreenH / 2), clBtnHighlight);
    EXPECT_EQ(S.At(P + 13, ScreenH / 2), Frame);
    EXPECT_EQ(S.At(ScreenW - 1, ScreenH / 2), clBtnShadow) << "the side panel reaches the right edge";
    EXPECT_EQ(S.At(P + 50, ScreenH - 1), clBtnShadow) << "the side panel reaches the bottom edge";
    EXPECT_EQ(S.At(P + 50, ScreenH - PanelH / 2), Frame);
    EXPECT_TRUE(TurnBoxShows(S, Sheet(), Layout, WhiteKing)) << "White to move";
}

// On failure: the servers' logs, and the last screenshot kept beside the test.
void Report(const TScratch& Scratch, const TImage& Last)
{
    std::printf("%s", Scratch.Logs().c_str());
    if (!Last.Valid())
        return;
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string(Info->test_suite_name()) + "." + Info->name();
    std::replace(Name.begin(), Name.end(), '/', '-');
    fs::path File = fs::current_path() / (Name + ".ppm");
    Last.SavePpm(File);
    std::printf("last screenshot: %s\n", File.c_str());
}

struct TWindowManager {
    std::string Name;
    std::vector<std::string> Command;
    friend void PrintTo(const TWindowManager& M, std::ostream* Out) { *Out << M.Name; }
};

// Xvfb, a session bus, a window manager and tint2 at the bottom in magenta.
class X11Desktop : public ::testing::TestWithParam<TWindowManager> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Board().Valid() && Sheet().Valid());
        ASSERT_EQ(X.Start(Scratch, ScreenW, ScreenH), "");
        ASSERT_EQ(Bus.Start(Scratch), "");
        Env = DesktopEnv(Scratch, X.Display, Bus.Address);
        Screen = std::make_unique<TXDisplay>(X.Display);
        ASSERT_TRUE(Screen->Valid());
        ASSERT_EQ(Desktop.Start(Scratch, Env, *Screen, GetParam().Command, Magenta, PanelH), "") << GetParam().Name;
    }

    void TearDown() override
    {
        if (HasFailure())
            Report(Scratch, Last);
        Chess.Stop();
        Other.Stop();
        Desktop.Stop();
        Screen.reset();
        Bus.Process.Stop();
        X.Stop();
    }

    // The program in the build directory, started from another directory.
    void StartChess()
    {
        fs::path Elsewhere = Scratch.Path / "elsewhere";
        fs::create_directories(Elsewhere);
        TChildEnv E = Env;
        E["SDL_AUDIODRIVER"] = "dummy";
        E["SDL_VIDEODRIVER"] = std::nullopt;
        ASSERT_TRUE(Chess.Start({(ProgramDir() / "chess").string()}, E, Elsewhere, Scratch.Path / "chess.log"));
    }

    int Tool(const std::vector<std::string>& Argv) { return RunCommand(Argv, Env, Scratch.Path).Exit; }
    void Press(TPoint P) { Tool({"xdotool", "mousemove", std::to_string(P.X), std::to_string(P.Y), "click", "1"}); }

    // Screenshots until Ready holds (at most 10 s); the last one either way.
    TImage ShotWhen(const std::function<bool(const TImage&)>& Ready)
    {
        return Last = ::ShotWhen([&] { return Screen->Shot(); }, Ready);
    }

    bool HasState(Window W, const char* State)
    {
        auto P = Screen->Get(W, "_NET_WM_STATE");
        if (P)
            for (unsigned long A : P->Items)
                if (Screen->AtomName(A) == State)
                    return true;
        return false;
    }

    TScratch Scratch{"desktop"};
    TXServer X;
    TSessionBus Bus;
    TChildEnv Env;
    std::unique_ptr<TXDisplay> Screen;
    TXDesktop Desktop;
    TProcess Chess, Other;
    TImage Last;
};

TEST_P(X11Desktop, FullScreenAboveThePanelThroughOverlapsSwitchingAndMinimizing)
{
    StartChess();
    Window W = 0;
    ASSERT_TRUE(WaitFor([&] { return (W = Screen->ClientOf(Chess.Id())) != 0 || !Chess.Running(); }, 10s) && W)
        << "no window of the program is managed" << (Chess.Running() ? "" : "; it ended with status " + std::to_string(Chess.Wait(0ms)));
    TImage S = ShotWhen(StartPictureShows);
    ExpectStartPicture(S);
    ASSERT_NE(WhereBoard(S), "nowhere") << "the board never showed";

    // What the window tells the desktop.
    EXPECT_TRUE(HasState(W, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ(Screen->Bounds(W), Rect(0, 0, ScreenW, ScreenH)) << "the window's own area, no frame";
    auto Class = Screen->Get(W, "WM_CLASS");
    ASSERT_TRUE(Class);
    EXPECT_EQ(std::string(Class->Text.begin(), Class->Text.end()), AppId + '\0' + AppId + '\0');
    for (const char* Name : {"WM_NAME", "_NET_WM_NAME"}) {
        auto P = Screen->Get(W, Name);
        ASSERT_TRUE(P) << Name;
        EXPECT_EQ(P->Type, "UTF8_STRING") << Name;
        EXPECT_EQ(std::string(P->Text.begin(), P->Text.end()), Title) << Name;
    }
    // _NET_WM_ICON: width, height, then that many ARGB pixels, some of them opaque.
    // It comes once the first frame is out.
    std::optional<TXProperty> Icon;
    WaitFor([&] { return bool(Icon = Screen->Get(W, "_NET_WM_ICON")); }, std::chrono::seconds(5));
    ASSERT_TRUE(Icon) << "no _NET_WM_ICON";
    ASSERT_GE(Icon->Items.size(), 2u);
    unsigned long IconW = Icon->Items[0], IconH = Icon->Items[1];
    EXPECT_GE(IconW, 16u);
    EXPECT_EQ(IconW, IconH);
    ASSERT_GE(Icon->Items.size(), 2 + IconW * IconH);
    EXPECT_TRUE(std::any_of(Icon->Items.begin() + 2, Icon->Items.begin() + 2 + long(IconW * IconH),
                            [](unsigned long Argb) { return ((Argb >> 24) & 0xFF) == 0xFF; }));

    // The white pawn e2: its two targets ringed.
    Press(Layout.Square(5, 2));
    S = ShotWhen([](const TImage& I) { return RingsShow(I, {{5, 3}, {5, 4}}); });
    ASSERT_TRUE(RingsShow(S, {{5, 3}, {5, 4}})) << "no rings after pressing the pawn";
    const TImage Base = S;
    auto Whole = [&](const TImage& I) { return I.Differences(Base) == 0; };
    auto Overlapped = [&](const TImage& I) { return I.Differences(Base) > 20000; };

    // Another window over the board.
    ASSERT_TRUE(Other.Start({"xmessage", "-geometry", "400x150+440+300", "A window over the board"}, Env, Scratch.Path,
                            Scratch.Path / "xmessage.log"));
    ASSERT_TRUE(Overlapped(ShotWhen(Overlapped))) << "the other window did not come up";
    // Alt+Tab back to the board: it covers everything again.
    Tool({"xdotool", "key", "alt+Tab"});
    S = ShotWhen(Whole);
    EXPECT_EQ(S.Differences(Base), 0) << "pixels changed after Alt+Tab to the board; panel pixels: " << S.Count(Magenta);
    // Alt+Tab to the other window, which then closes: the board is whole again.
    // The window manager ends a switch after it shows it: a second Alt+Tab
    // before the board is active can fall into the first one.
    WaitFor(
        [&] {
            auto Active = Screen->Get(Screen->Root(), "_NET_ACTIVE_WINDOW");
            return Active && !Active->Items.empty() && Window(Active->Items[0]) == W;
        },
        5s);
    Tool({"xdotool", "key", "alt+Tab"});
    ASSERT_TRUE(Overlapped(ShotWhen(Overlapped))) << "Alt+Tab did not bring the other window back";
    Other.Stop();
    S = ShotWhen(Whole);
    EXPECT_EQ(S.Differences(Base), 0) << "pixels changed after the window over the board closed; panel pixels: "
                                      << S.Count(Magenta);

    // Minimized and shown again.
    Tool({"xdotool", "windowminimize", std::to_string(W)});
    S = ShotWhen([](const TImage& I) { return !BoardShows(I, Board(), Layout) && PanelShows(I); });
    EXPECT_FALSE(BoardShows(S, Board(), Layout)) << "still there after minimizing";
    EXPECT_TRUE(PanelShows(S)) << "no panel over the desktop";
    Tool({"xdotool", "windowactivate", std::to_string(W)});
    S = ShotWhen(Whole);
    EXPECT_EQ(S.Differences(Base), 0) << "pixels changed after showing it again; panel pixels: " << S.Count(Magenta);

    Tool({"xdotool", "key", "Escape"});
    EXPECT_EQ(Chess.Wait(5s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, X11Desktop,
    ::testing::Values(TWindowManager{"Metacity", {"metacity", "--replace", "--sm-disable"}},
                      // No compositing: what reaches the screen is the program's own frame.
                      TWindowManager{"Xfwm4", {"xfwm4", "--replace", "--compositor=off"}}),
    [](const ::testing::TestParamInfo<TWindowManager>& I) { return I.param.Name; });

// The program in the build directory, started from another directory, as a
// client of Sway only.
bool StartOnSway(TProcess& Chess, const TSway& Sway, const TScratch& Scratch, const TSessionBus& Bus)
{
    fs::path Elsewhere = Scratch.Path / "elsewhere";
    fs::create_directories(Elsewhere);
    return Chess.Start({(ProgramDir() / "chess").string()}, Sway.ProgramEnv(Scratch, Bus.Address), Elsewhere,
                       Scratch.Path / "chess.log");
}

// sway on the headless backend with a magenta bar at the bottom.
class SwayDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Board().Valid() && Sheet().Valid());
        ASSERT_EQ(Bus.Start(Scratch), "");
        ASSERT_EQ(Sway.Start(Scratch, ScreenW, ScreenH, Magenta, PanelH), "");
        ASSERT_TRUE(WaitFor([&] { return PanelShows(Sway.Shot()); }, 10s)) << "the bar did not show";
    }

    void TearDown() override
    {
        if (HasFailure())
            Report(Scratch, Last);
        Chess.Stop();
        Sway.Process.Stop();
        Bus.Process.Stop();
    }

    void StartChess() { ASSERT_TRUE(StartOnSway(Chess, Sway, Scratch, Bus)); }

    TImage ShotWhen(const std::function<bool(const TImage&)>& Ready)
    {
        return Last = ::ShotWhen([&] { return Sway.Shot(); }, Ready);
    }

    TScratch Scratch{"sway"};
    TSessionBus Bus;
    TSway Sway;
    TProcess Chess;
    TImage Last;
};

TEST_F(SwayDesktop, FullScreenAboveTheBarPressesAndEscape)
{
    StartChess();
    std::optional<TJson> Tree;
    const TJson* View = nullptr;
    ASSERT_TRUE(WaitFor([&] { return ((Tree = Sway.Tree()) && (View = FindView(*Tree, Chess.Id()))) || !Chess.Running(); }, 10s, 50ms) &&
                View)
        << "no window of the program in sway's tree" << (Chess.Running() ? "" : "; it ended with status " + std::to_string(Chess.Wait(0ms)));
    TImage S = ShotWhen(StartPictureShows);
    ExpectStartPicture(S);
    ASSERT_NE(WhereBoard(S), "nowhere") << "the board never showed";

    // Fetched again: full screen may come after the first map.
    Tree = Sway.Tree();
    ASSERT_TRUE(Tree && (View = FindView(*Tree, Chess.Id())));
    const TJson* Id = (*View)["app_id"];
    EXPECT_EQ(Id && Id->Kind == TJson::JString ? Id->Str : "(none)", AppId);
    EXPECT_EQ(Num(*View, "fullscreen_mode"), 1) << "not full screen on its output";
    const TJson* R = (*View)["rect"];
    ASSERT_TRUE(R);
    EXPECT_EQ(Bounds(int(Num(*R, "x")), int(Num(*R, "y")), int(Num(*R, "width")), int(Num(*R, "height"))), Rect(0, 0, ScreenW, ScreenH));

    // The white pawn e2 through a virtual pointer: its two targets ringed.
    TVirtualPointer Pointer;
    ASSERT_TRUE(Pointer.Open(Sway.Socket, ScreenW, ScreenH)) << "sway offers no virtual pointer";
    // The seat gains a pointer with it; let the program take it up before pressing.
    Pointer.MoveTo(ScreenW / 2, ScreenH / 2);
    std::this_thread::sleep_for(300ms);
    TPoint Pawn = Layout.Square(5, 2);
    Pointer.Click(Pawn.X, Pawn.Y);
    S = ShotWhen([](const TImage& I) { return RingsShow(I, {{5, 3}, {5, 4}}); });
    EXPECT_TRUE(RingsShow(S, {{5, 3}, {5, 4}})) << "no rings after pressing the pawn";
    const TImage Base = S;

    // Away to an empty workspace, where the bar shows, and back.
    EXPECT_EQ(Sway.Msg({"workspace", "2"}).Exit, 0);
    EXPECT_TRUE(PanelShows(ShotWhen(PanelShows))) << "no bar on an empty workspace";
    EXPECT_EQ(Sway.Msg({"workspace", "1"}).Exit, 0);
    S = ShotWhen([&](const TImage& I) { return I.Differences(Base) == 0; });
    EXPECT_EQ(S.Differences(Base), 0) << "pixels changed after coming back; bar pixels: " << S.Count(Magenta);

    // Escape through a virtual keyboard; the pause lets the program bind it first.
    EXPECT_EQ(RunCommand({"wtype", "-s", "300", "-k", "Escape"}, Sway.ClientEnv(), Scratch.Path).Exit, 0);
    EXPECT_EQ(Chess.Wait(5s), 0);
}

// A 2560 x 1600 output that sway scales by 2: the program counts its pixels
// (a logical 1280 x 800 screen drawn twice over) and draws them itself,
// neither blurred by the compositor nor enlarged from the 1x pictures.
// A session with both a Wayland compositor and an X server, as Xwayland
// gives one: the game is the compositor's own client unless the user asks
// for X11, and where the Wayland display does not answer it goes to X11
// with no error box.
TEST_F(SwayDesktop, AWaylandClientByDefaultBesideAnXServer)
{
    TScratch XScratch{"xvfb"};
    TXServer X;
    ASSERT_EQ(X.Start(XScratch, 1024, 768), "");
    const TChildEnv OnX{{"DISPLAY", X.Display}};
    struct TCase {
        const char* Name;
        std::optional<std::string> Driver;
        bool WaylandAnswers;
        bool OnWayland;
    } Cases[] = {{"both there", std::nullopt, true, true},
                 {"X11 asked for", "x11", true, false},
                 {"no compositor at WAYLAND_DISPLAY", std::nullopt, false, false}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TChildEnv E = Sway.ProgramEnv(Scratch, Bus.Address);
        E["SDL_VIDEODRIVER"] = C.Driver;
        E["DISPLAY"] = X.Display;
        if (!C.WaylandAnswers)
            E["WAYLAND_DISPLAY"] = (Scratch.Path / "no-compositor-here").string();
        const fs::path Log = Scratch.Path / "chess-driver.log";
        TProcess Game;
        ASSERT_TRUE(Game.Start({(ProgramDir() / "chess").string()}, E, Scratch.Path, Log));
        bool InSway = false, InX = false;
        WaitFor(
            [&] {
                std::optional<TJson> Tree = Sway.Tree();
                InSway = Tree && FindView(*Tree, Game.Id());
                InX = Shell("xdotool search --onlyvisible --classname shakhmaty >/dev/null 2>&1", OnX).Exit == 0;
                return InSway || InX || !Game.Running();
            },
            10s, 100ms);
        EXPECT_EQ(InSway, C.OnWayland);
        EXPECT_EQ(InX, !C.OnWayland);
        EXPECT_TRUE(Game.Running()) << ReadText(Log);
        EXPECT_EQ(ReadText(Log).find("Error"), std::string::npos) << ReadText(Log);
        Game.Stop();
    }
    X.Stop();
}

// A user's own app id wins over the program's.
TEST_F(SwayDesktop, AUsersOwnAppIdStays)
{
    TChildEnv E = Sway.ProgramEnv(Scratch, Bus.Address);
    E["SDL_VIDEO_WAYLAND_WMCLASS"] = "users-own-id";
    ASSERT_TRUE(Chess.Start({(ProgramDir() / "chess").string()}, E, Scratch.Path, Scratch.Path / "chess.log"));
    std::optional<TJson> Tree;
    const TJson* View = nullptr;
    ASSERT_TRUE(WaitFor([&] { return ((Tree = Sway.Tree()) && (View = FindView(*Tree, Chess.Id()))) || !Chess.Running(); },
                        10s, 50ms) &&
                View);
    // The app id may come with the first commit after the view is listed.
    std::string Id;
    WaitFor(
        [&] {
            Tree = Sway.Tree();
            View = Tree ? FindView(*Tree, Chess.Id()) : nullptr;
            const TJson* Got = View ? (*View)["app_id"] : nullptr;
            Id = Got && Got->Kind == TJson::JString ? Got->Str : "";
            return !Id.empty();
        },
        5s, 50ms);
    EXPECT_EQ(Id, "users-own-id");
}

TEST(SwayScaledOutput, DrawsAtTheOutputsOwnPixels)
{
    constexpr int W = 2560, H = 1600, S = 2;
    TScratch Scratch{"sway-scaled"};
    TSessionBus Bus;
    TSway Sway;
    TProcess Chess;
    ASSERT_EQ(Bus.Start(Scratch), "");
    ASSERT_EQ(Sway.Start(Scratch, W, H, Magenta, PanelH, S), "");
    ASSERT_TRUE(WaitFor([&] { return Sway.Shot().Count(Magenta) == W * PanelH * S; }, 10s)) << "the bar did not show";
    const TImage Sheet2x = TImage::FromPng(fs::path(CHESS_ASSETS) / "pieces@2x.png");
    ASSERT_TRUE(Sheet2x.Valid()) << Sheet2x.Error;
    ASSERT_TRUE(StartOnSway(Chess, Sway, Scratch, Bus));

    const TLayout Logical{W / S, H / S};
    const int T = Logical.T();
    // Each image pixel 2 x 2 at device (2 T, 2 T).
    auto BoardAt = [&](const TImage& I) {
        for (TPoint P : {TPoint{0, 0}, TPoint{601, 597}, TPoint{13 + 73 * 3 + 20, 12 + 73 * 3 + 20}})
            for (int D : {0, 1})
                if (I.At((T + P.X) * S + D, (T + P.Y) * S + D) != Board().At(P.X, P.Y))
                    return false;
        return true;
    };
    TImage Shot;
    WaitFor([&] { return BoardAt(Shot = Sway.Shot()) || !Chess.Running(); }, 10s);
    ASSERT_EQ(Shot.Width(), W);
    EXPECT_TRUE(BoardAt(Shot)) << "board image at " << WhereBoard(Shot) << " of a " << Shot.Width() << " x " << Shot.Height() << " shot";
    EXPECT_EQ(Shot.Count(Magenta), 0) << "bar pixels show";
    EXPECT_EQ(Shot.At((T + 602) * S, H / 2), clBtnHighlight);
    EXPECT_EQ(Shot.At((T + 602) * S + S, H / 2), Board().At(0, Board().Height() - 1)) << "the bevel is 2 device pixels";
    // The turn box's king is the 2x sheet's own cell, pixel for pixel.
    const TPoint Box = Logical.TurnBox();
    int Mismatches = 0;
    for (int Y = 0; Y < 65 * S; ++Y)
        for (int X = 0; X < 65 * S; ++X)
            Mismatches += Shot.At((Box.X + 10) * S + X, (Box.Y + 5) * S + Y) !=
                          Sheet2x.At(65 * S * (WhiteKing % 6) + X, 65 * S * (WhiteKing / 6) + Y);
    EXPECT_EQ(Mismatches, 0) << "the turn box's king is not the 2x picture";
    EXPECT_EQ(RunCommand({"wtype", "-s", "300", "-k", "Escape"}, Sway.ClientEnv(), Scratch.Path).Exit, 0);
    EXPECT_EQ(Chess.Wait(5s), 0);
}

} // namespace

// The built program in a real X window: Xvfb, presses through xdotool, and
// screenshots read back pixel by pixel.
// gtest first: Xlib's macros (None, Bool) would spoil its names.
#include <gtest/gtest.h>

#include "core/Types.h"
#include "support/Image.h"
#include "support/Layout.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "support/X11.h"
#include "support/Xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The board at (85, 85) of the 1024 x 768 screen.
const TLayout Layout{1024, 768};

class RealWindow : public ::testing::Test {
protected:
    // The X screen's size.
    virtual TPoint ScreenSize() const { return {1024, 768}; }

    void SetUp() override
    {
        ASSERT_EQ(Server.Start(Scratch, ScreenSize().X, ScreenSize().Y), "");
        Screen = std::make_unique<TXDisplay>(Server.Display);
        ASSERT_TRUE(Screen->Valid());
    }

    void TearDown() override
    {
        Chess.Stop();
        Screen.reset();
        Server.Stop();
    }

    // What the program and the tools get: the display, SDL's own choice of
    // video driver, its silent sound driver.
    TChildEnv Env() const { return {{"DISPLAY", Server.Display}, {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}}; }

    // Starts the program from a directory that is not its own.
    void StartChess(const fs::path& Exe = ProgramDir() / "chess")
    {
        ASSERT_TRUE(Chess.Start({Exe.string()}, Env(), Scratch.Path, Scratch.Path / "chess.log"));
        WaitFor([&] { return Sh("xdotool search --onlyvisible --classname shakhmaty >/dev/null 2>&1") == 0; }, 10s, 100ms);
        // The first paint follows the mapping.
        std::this_thread::sleep_for(500ms);
    }

    int Sh(const std::string& Command) { return Shell(Command, Env()).Exit; }

    // Starts the program with a few more environment settings; its output
    // is in the log Output.
    void StartWith(const TChildEnv& Environment, const fs::path& Output)
    {
        TChildEnv E = Env();
        E["WAYLAND_DISPLAY"] = std::nullopt;
        for (auto& [Name, Value] : Environment)
            E[Name] = Value;
        ASSERT_TRUE(Chess.Start({(ProgramDir() / "chess").string()}, E, Scratch.Path, Output));
    }

    // The ids of top-level windows named Name ("" when there is none).
    std::string WindowsNamed(const std::string& Name)
    {
        return Shell("xwininfo -root -children | awk '/\"" + Name + "\"/ {print $1}'", Env()).Output;
    }

    // Screenshots until Ready holds, for at most 10 s: the program may still
    // be handling the last press. The last one is returned either way.
    TImage ShotWhen(const std::function<bool(const TImage&)>& Ready)
    {
        return ::ShotWhen([&] { return Screen->Shot(); }, Ready);
    }

    void Press(int X, int Y) { Sh("xdotool mousemove " + std::to_string(X) + " " + std::to_string(Y) + " click 1"); }

    // A press in the middle of a drawn square of the board.
    void PressSquare(int Column, int Row) { Press(Layout.Square(Column, Row).X, Layout.Square(Column, Row).Y); }

    // The ring's left edge of a square, on the screen.
    static TPoint RingPoint(int Column, int Row) { return Layout.Ring(Column, Row); }

    int WaitExit() { return Chess.Wait(10s); }

    TScratch Scratch{"xvfb"};
    TXServer Server;
    std::unique_ptr<TXDisplay> Screen;
    TProcess Chess;
};

constexpr TColor Blue = RGB(0, 0, 255), Red = RGB(255, 0, 0), Lime = RGB(0, 255, 0);

// The turn box's king: the sheet cell in the middle of the 85 x 75 box at
// (813, 128), inside the side panel, the turn box and their bevels.
bool TurnBoxShows(const TImage& Shot, int Cell)
{
    static const TImage Sheet = TImage::FromBmp(fs::path(CHESS_ASSETS) / "pieces.bmp");
    return ::TurnBoxShows(Shot, Sheet, Layout, Cell);
}

} // namespace

TEST_F(RealWindow, FullScreenBoardAGameToTheWinAndEscape)
{
    const TImage Board = TImage::FromBmp(ProgramDir() / "!Поле.bmp");
    ASSERT_TRUE(Board.Valid()) << Board.Error;
    StartChess();

    auto S = ShotWhen([&](const TImage& P) { return TurnBoxShows(P, 18) && P.At(85, 85) == Board.At(0, 0); });
    ASSERT_TRUE(S.Valid());
    ASSERT_EQ(S.Width(), 1024);
    TColor Frame = Board.At(0, Board.Height() - 1);
    // The board image at (85, 85): its frame corners and an empty square.
    for (TPoint P : BoardProbes)
        EXPECT_EQ(S.At(85 + P.X, 85 + P.Y), Board.At(P.X, P.Y)) << P.X << "," << P.Y;
    EXPECT_EQ(S.At(84, 300), Frame) << "window colour left of the board";
    // The side panel from x = 687: its raised bevel, then its face in the frame colour.
    EXPECT_EQ(S.At(687, 300), clBtnHighlight);
    EXPECT_EQ(S.At(700, 300), Frame);
    // Two buttons at the top of the panel, in the face colour.
    for (int X : {687 + 1 + 12 + 8, 687 + 1 + 92 + 8})
        EXPECT_EQ(S.At(X, 1 + 8 + 3), clBtnFace) << X;
    EXPECT_EQ(S.At(687 + 113 + 3, 80 + 3), clBtnFace);
    EXPECT_TRUE(TurnBoxShows(S, 18)) << "White to move";

    // 1. f2-f3: the pawn's two targets ringed in blue.
    PressSquare(6, 2);
    S = ShotWhen([](const TImage& P) { return P.At(RingPoint(6, 4).X, RingPoint(6, 4).Y) == Blue; });
    ASSERT_TRUE(S.Valid());
    for (TPoint P : {RingPoint(6, 3), RingPoint(6, 4)})
        EXPECT_EQ(S.At(P.X, P.Y), Blue);
    PressSquare(6, 3);
    S = ShotWhen([](const TImage& P) { return TurnBoxShows(P, 12); });
    EXPECT_NE(S.At(RingPoint(6, 4).X, RingPoint(6, 4).Y), Blue) << "rings gone after the move";
    EXPECT_TRUE(TurnBoxShows(S, 12)) << "Black to move";

    PressSquare(5, 7);
    PressSquare(5, 5);
    PressSquare(7, 2);
    PressSquare(7, 4);
    PressSquare(4, 8);
    PressSquare(8, 4);
    PressSquare(1, 2);
    PressSquare(1, 3);
    // The queen's way to the White king: a red ring on e1.
    PressSquare(8, 4);
    S = ShotWhen([](const TImage& P) { return P.At(RingPoint(5, 1).X, RingPoint(5, 1).Y) == Red; });
    EXPECT_EQ(S.At(RingPoint(5, 1).X, RingPoint(5, 1).Y), Red);
    PressSquare(5, 1);
    TRect Banner = Rect(85, 85 + 110, 85 + 602, 85 + 420);
    S = ShotWhen([&](const TImage& P) { return P.Count(Banner, Lime) > 500; });
    EXPECT_GT(S.Count(Banner, Red), 500);
    EXPECT_GT(S.Count(Banner, Lime), 500);
    EXPECT_TRUE(TurnBoxShows(S, 18)) << "the side that lost its king";

    // The next press anywhere on the board starts again.
    Press(85 + 3, 85 + 3);
    S = ShotWhen([&](const TImage& P) { return P.Count(Banner, Red) == 0; });
    EXPECT_EQ(S.Count(Banner, Red), 0);
    EXPECT_EQ(S.Count(Banner, Lime), 0);
    PressSquare(5, 2);
    S = ShotWhen([](const TImage& P) { return P.At(RingPoint(5, 3).X, RingPoint(5, 3).Y) == Blue; });
    EXPECT_EQ(S.At(RingPoint(5, 3).X, RingPoint(5, 3).Y), Blue) << "White to move again";

    Sh("xdotool key Escape");
    EXPECT_EQ(WaitExit(), 0);
}

// The program writes nothing: a home of its own is as empty after a game as
// before, but for fontconfig's own cache, which is fontconfig's business.
TEST_F(RealWindow, APlayedGameLeavesNothingInTheUsersHome)
{
    const fs::path Home = Scratch.Path / "home";
    fs::create_directories(Home);
    StartWith({{"HOME", Home.string()}, {"XDG_CACHE_HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt},
               {"XDG_DATA_HOME", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}},
              Scratch.Path / "chess.log");
    WaitFor([&] { return Sh("xdotool search --onlyvisible --classname shakhmaty >/dev/null 2>&1") == 0; }, 10s, 100ms);
    // Pressed once the first game shows, so that no press comes before the window takes them.
    ASSERT_TRUE(TurnBoxShows(ShotWhen([](const TImage& P) { return TurnBoxShows(P, 18); }), 18));
    PressSquare(6, 2);
    auto S = ShotWhen([](const TImage& P) { return P.At(RingPoint(6, 4).X, RingPoint(6, 4).Y) == Blue; });
    EXPECT_EQ(S.At(RingPoint(6, 4).X, RingPoint(6, 4).Y), Blue);
    PressSquare(6, 4);
    Sh("xdotool key Escape");
    EXPECT_EQ(WaitExit(), 0);
    std::vector<std::string> Written;
    for (const auto& Entry : fs::recursive_directory_iterator(Home)) {
        const std::string Relative = fs::relative(Entry.path(), Home).string();
        if (Relative != ".cache" && !Relative.starts_with(".cache/fontconfig"))
            Written.push_back(Relative);
    }
    EXPECT_TRUE(Written.empty()) << "written: " << ::testing::PrintToString(Written);
}

// A user's own window class wins over the program's.
TEST_F(RealWindow, AUsersOwnWindowClassStays)
{
    StartWith({{"SDL_VIDEO_X11_WMCLASS", "users-own-class"}}, Scratch.Path / "chess.log");
    EXPECT_TRUE(
        WaitFor([&] { return Sh("xdotool search --onlyvisible --classname users-own-class >/dev/null 2>&1") == 0; }, 10s,
                100ms));
    EXPECT_NE(Sh("xdotool search --onlyvisible --classname shakhmaty >/dev/null 2>&1"), 0);
    // Escape once the first game shows, so that the window takes the key.
    ASSERT_TRUE(TurnBoxShows(ShotWhen([](const TImage& P) { return TurnBoxShows(P, 18); }), 18));
    Sh("xdotool key Escape");
    EXPECT_EQ(WaitExit(), 0);
}

// The game takes no text: no compose table is read at its start, neither the
// one a user names nor the one in their home. Both are pipes here, whose
// opening would wait for a writer and hold the window back.
TEST_F(RealWindow, NoComposeTableIsReadAtTheStart)
{
    const fs::path Home = Scratch.Path / "home";
    fs::create_directories(Home);
    for (const fs::path& Pipe : {Scratch.Path / "compose", Home / ".XCompose"})
        ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0) << Pipe;
    StartWith({{"HOME", Home.string()}, {"LANG", "C.UTF-8"}, {"XCOMPOSEFILE", (Scratch.Path / "compose").string()}},
              Scratch.Path / "chess.log");
    EXPECT_TRUE(TurnBoxShows(ShotWhen([](const TImage& P) { return TurnBoxShows(P, 18); }), 18));
    Sh("xdotool key Escape");
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(RealWindow, ExitButtonEndsWithStatusZero)
{
    StartChess();
    Press(687 + 1 + 92 + 37, 1 + 8 + 12);
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(RealWindow, MissingBoardImageShowsTheErrorBoxAndGoesOn)
{
    // A copy of the program in a directory of its own, its synthesizer module
    // and tunes but no board image.
    fs::path Home = Scratch.Path / "home";
    fs::create_directories(Home);
    fs::copy_file(ProgramDir() / "chess", Home / "chess");
    fs::copy_file(ProgramDir() / FLUIDSYNTH_MODULE, Home / FLUIDSYNTH_MODULE);
    fs::create_directory_symlink(ProgramDir() / "MUSIC", Home / "MUSIC");
    ASSERT_TRUE(Chess.Start({(Home / "chess").string()}, Env(), {}, Scratch.Path / "chess.log"));
    // The box is captioned with the program's title.
    int Found = 1;
    for (int I = 0; I < 100 && Found != 0; ++I) {
        // Its name is UTF-8 typed, which xdotool's name search does not read.
        Found = Sh("xwininfo -root -children | awk '/\"Chess\"/ {print $1; f=1} END {exit !f}' > " +
                   (Scratch.Path / "box").string());
        if (Found != 0)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(Found, 0) << "no error box";
    // The box is modal: OK lets start-up go on.
    EXPECT_EQ(Sh("xdotool windowfocus --sync $(head -n 1 " + (Scratch.Path / "box").string() + ") key Return"), 0);
    auto S = ShotWhen([](const TImage& P) { return P.At(1024 - 185, 300) == clBtnHighlight; });
    ASSERT_TRUE(S.Valid());
    // Full screen in the design colours: the side panel at its design width.
    EXPECT_EQ(S.At(1024 - 185, 300), clBtnHighlight);
    EXPECT_EQ(S.At(400, 400), clBtnFace);
    Press(400, 400);
    Sh("xdotool key Escape");
    EXPECT_EQ(WaitExit(), 0);
}

namespace {

const std::string StartUpError =
    "Application Error: Exception EMCIDeviceError in module Chess: The sound output cannot be opened";

} // namespace

TEST_F(RealWindow, SigtermEndsTheProgramWhileTheStartUpBoxWaits)
{
    // No zenity on the path: SDL shows its own X11 box, which waits for OK.
    StartWith({{"PATH", (Scratch.Path / "empty").string()}, {"SDL_AUDIODRIVER", "no-such-driver"}}, Scratch.Path / "err");
    std::string Box;
    for (int I = 0; I < 100 && Box.empty(); ++I) {
        Box = WindowsNamed("Application Error");
        if (Box.empty())
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(Box.empty()) << "no error box";
    EXPECT_EQ(Occurrences(ReadText(Scratch.Path / "err"), StartUpError), 1) << "the text is on stderr while the box is up";
    EXPECT_TRUE(Chess.Running()) << "the box did not wait";
    kill(Chess.Id(), SIGTERM);
    int Code = WaitExit();
    EXPECT_EQ(Code, 128 + SIGTERM);
    for (int I = 0; I < 20 && !WindowsNamed("Application Error").empty(); ++I)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(WindowsNamed("Application Error"), "") << "the box outlived the program";
}

TEST_F(RealWindow, SigtermDuringPlayClosesTheWindowNormally)
{
    StartChess();
    kill(Chess.Id(), SIGTERM);
    EXPECT_EQ(WaitExit(), 0);
}

namespace {

// A 2880 x 1800 screen: drawn three times over, as a logical 960 x 600 one
// with the board box at (1, 1).
class RealWindowLarge : public RealWindow {
protected:
    TPoint ScreenSize() const override { return {2880, 1800}; }
    static constexpr int S = 3, T = 600 / 2 - 299;
    // Device pixels of a logical point of the board box.
    static TPoint Device(int X, int Y) { return {(T + X) * S + 1, (T + Y) * S + 1}; }
    void PressSquare(int Column, int Row)
    {
        TPoint P = Device(13 + 73 * (Column - 1) + 36, 12 + 73 * (Row - 1) + 36);
        Press(P.X, P.Y);
    }
    // Inside the pen of a square's ring, on its left side.
    static TPoint RingPoint(int Column, int Row)
    {
        int Left = T + 13 + 73 * (Column - 1) + 12, Top = T + 12 + 73 * (Row - 1) + 12;
        return {Left * S, (Top * S + (Top + 41) * S - 1) / 2};
    }
    TColor At(const TImage& P, TPoint Point) { return P.At(Point.X, Point.Y); }
    // The turn box's picture, to compare one side's king with the other's.
    static std::vector<TColor> TurnBox(const TImage& P)
    {
        std::vector<TColor> Pixels;
        const int Left = (T + 602 + (960 - T - 602) / 2 - 55 + 13) * S, Top = (80 + 13) * S;
        for (int Y = Top; Y < Top + 75 * S; Y += 2)
            for (int X = Left; X < Left + 85 * S; X += 2)
                Pixels.push_back(P.At(X, Y));
        return Pixels;
    }
};

} // namespace

TEST_F(RealWindowLarge, TheWholeWindowThreeTimesOverAndAGameToTheWin)
{
    const TImage Board = TImage::FromBmp(ProgramDir() / "!Поле.bmp");
    ASSERT_TRUE(Board.Valid()) << Board.Error;
    StartChess();
    auto S3 = ShotWhen([&](const TImage& P) { return P.At(T * S, T * S) == Board.At(0, 0); });
    ASSERT_TRUE(S3.Valid());
    ASSERT_EQ(S3.Width(), 2880);
    // The board image at device (3, 3), each of its pixels 3 x 3.
    for (TPoint P : BoardProbes)
        for (int D : {0, 2})
            EXPECT_EQ(S3.At((T + P.X) * S + D, (T + P.Y) * S + D), Board.At(P.X, P.Y)) << P.X << "," << P.Y;
    // The side panel from device x = 3 (T + 602) to the right edge.
    EXPECT_EQ(S3.At((T + 602) * S - 1, 900), Board.At(0, Board.Height() - 1));
    EXPECT_EQ(S3.At((T + 602) * S, 900), clBtnHighlight);
    EXPECT_EQ(S3.At((T + 602) * S + S, 900), Board.At(0, Board.Height() - 1));
    EXPECT_EQ(S3.At(2879, 1799), clBtnShadow) << "the panel's bevel at the screen's corner";
    const std::vector<TColor> WhiteKing = TurnBox(S3);

    // 1. f2-f3 for White, rings 9 device pixels wide.
    PressSquare(6, 2);
    S3 = ShotWhen([&](const TImage& P) { return At(P, RingPoint(6, 4)) == Blue; });
    for (TPoint P : {RingPoint(6, 3), RingPoint(6, 4)}) {
        EXPECT_EQ(At(S3, P), Blue);
        EXPECT_EQ(S3.At(P.X - 4, P.Y), Blue);
        EXPECT_EQ(S3.At(P.X + 4, P.Y), Blue);
        EXPECT_NE(S3.At(P.X + 6, P.Y), Blue);
    }
    PressSquare(6, 3);
    S3 = ShotWhen([&](const TImage& P) { return TurnBox(P) != WhiteKing; });
    EXPECT_NE(TurnBox(S3), WhiteKing) << "Black to move";
    for (auto [Column, Row] : {std::pair{5, 7}, std::pair{5, 5}, std::pair{7, 2}, std::pair{7, 4}, std::pair{4, 8},
                               std::pair{8, 4}, std::pair{1, 2}, std::pair{1, 3}, std::pair{8, 4}})
        PressSquare(Column, Row);
    S3 = ShotWhen([&](const TImage& P) { return At(P, RingPoint(5, 1)) == Red; });
    EXPECT_EQ(At(S3, RingPoint(5, 1)), Red) << "the queen's way to the White king";
    PressSquare(5, 1);
    TRect Banner = Rect((T + 100) * S, (T + 110) * S, (T + 500) * S, (T + 420) * S);
    S3 = ShotWhen([&](const TImage& P) { return P.Count(Banner, Lime) > 4500; });
    EXPECT_GT(S3.Count(Banner, Red), 4500);
    EXPECT_GT(S3.Count(Banner, Lime), 4500);
    EXPECT_EQ(TurnBox(S3), WhiteKing) << "the side that lost its king";

    Press(Device(3, 3).X, Device(3, 3).Y);
    S3 = ShotWhen([&](const TImage& P) { return P.Count(Banner, Red) == 0; });
    EXPECT_EQ(S3.Count(Banner, Lime), 0);
    Sh("xdotool key Escape");
    EXPECT_EQ(WaitExit(), 0);
}

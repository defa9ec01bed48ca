// The built program in a real X window: Xvfb, presses through xdotool, and
// screenshots read back pixel by pixel.
#include "Types.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path ProgramDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

class RealWindow : public ::testing::Test {
protected:
    // The X screen's size, as Xvfb's -screen takes it.
    virtual const char* ScreenSize() const { return "1024x768x24"; }

    void SetUp() override
    {
        Scratch = fs::temp_directory_path() / ("chess-xvfb-" + std::to_string(getpid()));
        fs::create_directories(Scratch);
        ASSERT_TRUE(Server.Start(ScreenSize())) << "Xvfb did not start";
    }

    void TearDown() override
    {
        Kill(Chess);
        Server.Stop();
        std::error_code Ignored;
        fs::remove_all(Scratch, Ignored);
    }

    // Starts the program from a directory that is not its own.
    void StartChess(const fs::path& Exe = ProgramDir() / "chess")
    {
        Chess = StartOnDisplay(Exe, "chess", Scratch);
        ASSERT_GT(Chess, 0);
        for (int I = 0; I < 100; ++I) {
            if (Sh("xdotool search --onlyvisible --classname shakhmaty >/dev/null 2>&1") == 0)
                break;
            std::this_thread::sleep_for(100ms);
        }
        // The first paint follows the mapping.
        std::this_thread::sleep_for(500ms);
    }

    int Sh(const std::string& Command) { return std::system(Command.c_str()); }

    // Starts the program with a few more environment settings and its stderr
    // in a file of the scratch directory.
    void StartWith(const std::vector<std::pair<std::string, std::string>>& Environment, const fs::path& Errors)
    {
        Chess = fork();
        if (Chess == 0) {
            if (chdir(Scratch.c_str()) != 0)
                _exit(126);
            int Fd = open(Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(Fd, 2);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (auto& [Name, Value] : Environment)
                setenv(Name.c_str(), Value.c_str(), 1);
            fs::path Exe = ProgramDir() / "chess";
            execl(Exe.c_str(), "chess", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(Chess, 0);
    }

    // The ids of top-level windows named Name ("" when there is none).
    std::string WindowsNamed(const std::string& Name)
    {
        fs::path List = Scratch / "windows";
        Sh("xwininfo -root -children | awk '/\"" + Name + "\"/ {print $1}' > " + List.string());
        return ReadFile(List);
    }

    static std::string ReadFile(const fs::path& File)
    {
        std::string Text;
        if (FILE* F = std::fopen(File.c_str(), "r")) {
            char Buffer[4096];
            std::size_t Got;
            while ((Got = std::fread(Buffer, 1, sizeof Buffer, F)) > 0)
                Text.append(Buffer, Got);
            std::fclose(F);
        }
        return Text;
    }

    // Screenshots until Ready holds, for at most 10 s: the program may still
    // be handling the last press. The last one is returned either way.
    std::unique_ptr<TPicture> ShotWhen(const std::function<bool(const TPicture&)>& Ready)
    {
        auto End = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            auto S = Shot();
            if (!S || !S->Valid() || Ready(*S) || std::chrono::steady_clock::now() > End)
                return S;
        }
    }

    std::unique_ptr<TPicture> Shot()
    {
        std::this_thread::sleep_for(50ms);
        return Screenshot(Scratch / "shot.bmp");
    }

    void Press(int X, int Y) { Sh("xdotool mousemove " + std::to_string(X) + " " + std::to_string(Y) + " click 1"); }

    // A press in the middle of a drawn square of the board at (85, 85).
    void PressSquare(int Column, int Row) { Press(85 + 13 + 73 * (Column - 1) + 36, 85 + 12 + 73 * (Row - 1) + 36); }

    // The ring's left edge of a square, on the screen.
    static TPoint RingPoint(int Column, int Row) { return {85 + 13 + 73 * (Column - 1) + 12, 85 + 12 + 73 * (Row - 1) + 32}; }

    int WaitExit() { return WaitForExit(Chess); }

    fs::path Scratch;
    TXvfb Server;
    pid_t Chess = 0;
};

constexpr TColor Blue = RGB(0, 0, 255), Red = RGB(255, 0, 0), Lime = RGB(0, 255, 0);

int CountColour(const TPicture& P, TRect Area, TColor C)
{
    int N = 0;
    for (int Y = Area.Top; Y < Area.Bottom; ++Y)
        for (int X = Area.Left; X < Area.Right; ++X)
            N += P.At(X, Y) == C;
    return N;
}

// The turn box's king: the sheet cell in the middle of the 85 x 75 box at
// (813, 128), inside the side panel, the turn box and their bevels.
bool TurnBoxShows(const TPicture& Shot, int Cell)
{
    static TPicture Sheet(fs::path(CHESS_ASSETS) / "pieces.bmp");
    for (int Y = 0; Y < 65; Y += 3)
        for (int X = 0; X < 65; X += 3)
            if (Shot.At(813 + 10 + X, 128 + 5 + Y) != Sheet.At(65 * (Cell % 6) + X, 65 * (Cell / 6) + Y))
                return false;
    return true;
}

} // namespace

TEST_F(RealWindow, FullScreenBoardAGameToTheWinAndEscape)
{
    TPicture Board(ProgramDir() / "!Поле.bmp");
    ASSERT_TRUE(Board.Valid());
    StartChess();

    auto S = ShotWhen([&](const TPicture& P) { return TurnBoxShows(P, 18) && P.At(85, 85) == Board.At(0, 0); });
    ASSERT_TRUE(S && S->Valid());
    ASSERT_EQ(S->Width(), 1024);
    TColor Frame = Board.At(0, Board.Height() - 1);
    // The board image at (85, 85): its frame corners and an empty square.
    for (TPoint P : {TPoint{0, 0}, TPoint{601, 0}, TPoint{0, 597}, TPoint{601, 597}, TPoint{13 + 73 * 3 + 20, 12 + 73 * 3 + 20}})
        EXPECT_EQ(S->At(85 + P.X, 85 + P.Y), Board.At(P.X, P.Y)) << P.X << "," << P.Y;
    EXPECT_EQ(S->At(84, 300), Frame) << "window colour left of the board";
    // The side panel from x = 687: its raised bevel, then its face in the frame colour.
    EXPECT_EQ(S->At(687, 300), clBtnHighlight);
    EXPECT_EQ(S->At(700, 300), Frame);
    // Two buttons at the top of the panel, in the face colour.
    for (int X : {687 + 1 + 12 + 8, 687 + 1 + 92 + 8})
        EXPECT_EQ(S->At(X, 1 + 8 + 3), clBtnFace) << X;
    EXPECT_EQ(S->At(687 + 113 + 3, 80 + 3), clBtnFace);
    EXPECT_TRUE(TurnBoxShows(*S, 18)) << "White to move";

    // 1. f2-f3: the pawn's two targets ringed in blue.
    PressSquare(6, 2);
    S = ShotWhen([](const TPicture& P) { return P.At(RingPoint(6, 4).X, RingPoint(6, 4).Y) == Blue; });
    ASSERT_TRUE(S);
    for (TPoint P : {RingPoint(6, 3), RingPoint(6, 4)})
        EXPECT_EQ(S->At(P.X, P.Y), Blue);
    PressSquare(6, 3);
    S = ShotWhen([](const TPicture& P) { return TurnBoxShows(P, 12); });
    EXPECT_NE(S->At(RingPoint(6, 4).X, RingPoint(6, 4).Y), Blue) << "rings gone after the move";
    EXPECT_TRUE(TurnBoxShows(*S, 12)) << "Black to move";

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
    S = ShotWhen([](const TPicture& P) { return P.At(RingPoint(5, 1).X, RingPoint(5, 1).Y) == Red; });
    EXPECT_EQ(S->At(RingPoint(5, 1).X, RingPoint(5, 1).Y), Red);
    PressSquare(5, 1);
    TRect Banner = Rect(85, 85 + 110, 85 + 602, 85 + 420);
    S = ShotWhen([&](const TPicture& P) { return CountColour(P, Banner, Lime) > 500; });
    EXPECT_GT(CountColour(*S, Banner, Red), 500);
    EXPECT_GT(CountColour(*S, Banner, Lime), 500);
    EXPECT_TRUE(TurnBoxShows(*S, 18)) << "the side that lost its king";

    // The next press anywhere on the board starts again.
    Press(85 + 3, 85 + 3);
    S = ShotWhen([&](const TPicture& P) { return CountColour(P, Banner, Red) == 0; });
    EXPECT_EQ(CountColour(*S, Banner, Red), 0);
    EXPECT_EQ(CountColour(*S, Banner, Lime), 0);
    PressSquare(5, 2);
    S = ShotWhen([](const TPicture& P) { return P.At(RingPoint(5, 3).X, RingPoint(5, 3).Y) == Blue; });
    EXPECT_EQ(S->At(RingPoint(5, 3).X, RingPoint(5, 3).Y), Blue) << "White to move again";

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
    // A copy of the program in a directory of its own, tunes but no board image.
    fs::path Home = Scratch / "home";
    fs::create_directories(Home);
    fs::copy_file(ProgramDir() / "chess", Home / "chess");
    fs::create_directory_symlink(ProgramDir() / "MUSIC", Home / "MUSIC");
    Chess = fork();
    if (Chess == 0) {
        unsetenv("SDL_VIDEODRIVER");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl((Home / "chess").c_str(), "chess", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The box is captioned with the program's title.
    int Found = 1;
    for (int I = 0; I < 100 && Found != 0; ++I) {
        // Its name is UTF-8 typed, which xdotool's name search does not read.
        Found = Sh("xwininfo -root -children | awk '/\"Chess\"/ {print $1; f=1} END {exit !f}' > " +
                   (Scratch / "box").string());
        if (Found != 0)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(Found, 0) << "no error box";
    // The box is modal: OK lets start-up go on.
    EXPECT_EQ(Sh("xdotool windowfocus --sync $(head -n 1 " + (Scratch / "box").string() + ") key Return"), 0);
    auto S = ShotWhen([](const TPicture& P) { return P.At(1024 - 185, 300) == clBtnHighlight; });
    ASSERT_TRUE(S);
    // Full screen in the design colours: the side panel at its design width.
    EXPECT_EQ(S->At(1024 - 185, 300), clBtnHighlight);
    EXPECT_EQ(S->At(400, 400), clBtnFace);
    Press(400, 400);
    Sh("xdotool key Escape");
    EXPECT_EQ(WaitExit(), 0);
}

namespace {

int Occurrences(const std::string& Text, const std::string& Part)
{
    int N = 0;
    for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++N;
    return N;
}

const std::string StartUpError =
    "Application Error: Exception EMCIDeviceError in module Chess: The sound output cannot be opened";

} // namespace

TEST_F(RealWindow, SigtermEndsTheProgramWhileTheStartUpBoxWaits)
{
    // No zenity on the path: SDL shows its own X11 box, which waits for OK.
    StartWith({{"PATH", (Scratch / "empty").string()}, {"SDL_AUDIODRIVER", "no-such-driver"}}, Scratch / "err");
    std::string Box;
    for (int I = 0; I < 100 && Box.empty(); ++I) {
        Box = WindowsNamed("Application Error");
        if (Box.empty())
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(Box.empty()) << "no error box";
    EXPECT_EQ(Occurrences(ReadFile(Scratch / "err"), StartUpError), 1) << "the text is on stderr while the box is up";
    int Status = 0;
    EXPECT_EQ(waitpid(Chess, &Status, WNOHANG), 0) << "the box did not wait";
    kill(Chess, SIGTERM);
    int Code = WaitExit();
    EXPECT_EQ(Code, 128 + SIGTERM);
    for (int I = 0; I < 20 && !WindowsNamed("Application Error").empty(); ++I)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(WindowsNamed("Application Error"), "") << "the box outlived the program";
}

TEST_F(RealWindow, SigtermDuringPlayClosesTheWindowNormally)
{
    StartChess();
    kill(Chess, SIGTERM);
    EXPECT_EQ(WaitExit(), 0);
}

namespace {

// A 2880 x 1800 screen: drawn three times over, as a logical 960 x 600 one
// with the board box at (1, 1).
class RealWindowLarge : public RealWindow {
protected:
    const char* ScreenSize() const override { return "2880x1800x24"; }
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
    TColor At(const TPicture& P, TPoint Point) { return P.At(Point.X, Point.Y); }
    // The turn box's picture, to compare one side's king with the other's.
    static std::vector<TColor> TurnBox(const TPicture& P)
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
    TPicture Board(ProgramDir() / "!Поле.bmp");
    ASSERT_TRUE(Board.Valid());
    StartChess();
    auto S3 = ShotWhen([&](const TPicture& P) { return P.At(T * S, T * S) == Board.At(0, 0); });
    ASSERT_TRUE(S3 && S3->Valid());
    ASSERT_EQ(S3->Width(), 2880);
    // The board image at device (3, 3), each of its pixels 3 x 3.
    for (TPoint P : {TPoint{0, 0}, TPoint{601, 0}, TPoint{0, 597}, TPoint{601, 597}, TPoint{13 + 73 * 3 + 20, 12 + 73 * 3 + 20}})
        for (int D : {0, 2})
            EXPECT_EQ(S3->At((T + P.X) * S + D, (T + P.Y) * S + D), Board.At(P.X, P.Y)) << P.X << "," << P.Y;
    // The side panel from device x = 3 (T + 602) to the right edge.
    EXPECT_EQ(S3->At((T + 602) * S - 1, 900), Board.At(0, Board.Height() - 1));
    EXPECT_EQ(S3->At((T + 602) * S, 900), clBtnHighlight);
    EXPECT_EQ(S3->At((T + 602) * S + S, 900), Board.At(0, Board.Height() - 1));
    EXPECT_EQ(S3->At(2879, 1799), clBtnShadow) << "the panel's bevel at the screen's corner";
    const std::vector<TColor> WhiteKing = TurnBox(*S3);

    // 1. f2-f3 for White, rings 9 device pixels wide.
    PressSquare(6, 2);
    S3 = ShotWhen([&](const TPicture& P) { return At(P, RingPoint(6, 4)) == Blue; });
    for (TPoint P : {RingPoint(6, 3), RingPoint(6, 4)}) {
        EXPECT_EQ(At(*S3, P), Blue);
        EXPECT_EQ(S3->At(P.X - 4, P.Y), Blue);
        EXPECT_EQ(S3->At(P.X + 4, P.Y), Blue);
        EXPECT_NE(S3->At(P.X + 6, P.Y), Blue);
    }
    PressSquare(6, 3);
    S3 = ShotWhen([&](const TPicture& P) { return TurnBox(P) != WhiteKing; });
    EXPECT_NE(TurnBox(*S3), WhiteKing) << "Black to move";
    for (auto [Column, Row] : {std::pair{5, 7}, std::pair{5, 5}, std::pair{7, 2}, std::pair{7, 4}, std::pair{4, 8},
                               std::pair{8, 4}, std::pair{1, 2}, std::pair{1, 3}, std::pair{8, 4}})
        PressSquare(Column, Row);
    S3 = ShotWhen([&](const TPicture& P) { return At(P, RingPoint(5, 1)) == Red; });
    EXPECT_EQ(At(*S3, RingPoint(5, 1)), Red) << "the queen's way to the White king";
    PressSquare(5, 1);
    TRect Banner = Rect((T + 100) * S, (T + 110) * S, (T + 500) * S, (T + 420) * S);
    S3 = ShotWhen([&](const TPicture& P) { return CountColour(P, Banner, Lime) > 4500; });
    EXPECT_GT(CountColour(*S3, Banner, Red), 4500);
    EXPECT_GT(CountColour(*S3, Banner, Lime), 4500);
    EXPECT_EQ(TurnBox(*S3), WhiteKing) << "the side that lost its king";
    Sh("cp " + (Scratch / "shot.bmp").string() + " " + (Scratch / "banner.bmp").string());

    Press(Device(3, 3).X, Device(3, 3).Y);
    S3 = ShotWhen([&](const TPicture& P) { return CountColour(P, Banner, Red) == 0; });
    EXPECT_EQ(CountColour(*S3, Banner, Lime), 0);
    Sh("xdotool key Escape");
    EXPECT_EQ(WaitExit(), 0);
}

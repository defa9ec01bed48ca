// The built program on Wayland desktops whose output is scaled, as a laptop
// with a dense screen runs them at 125 to 200 %: started as a desktop starts
// it, its screenshot compared pixel for pixel with the same build's picture
// on an X screen of the same pixel size, and pressed through a virtual
// pointer at the board's edges.
// gtest first: Xlib's macros (None, Bool) would spoil its names.
#include <gtest/gtest.h>

#include "support/Desktop.h"
#include "support/Image.h"
#include "support/Layout.h"
#include "support/Mutter.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "support/Sway.h"
#include "support/VirtualPointer.h"
#include "support/X11.h"
#include "support/Xvfb.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr TColor Magenta = RGB(255, 0, 255);
constexpr int BarH = 30;

const TImage& Board()
{
    static const TImage B = TImage::FromBmp(ProgramDir() / "!Поле.bmp");
    return B;
}

// Where the program draws on a screen of Width x Height pixels: its whole
// factor s and the squares in the screen's pixels.
struct TGeometry {
    int W, H, S;
    TGeometry(int Width, int Height) : W(Width), H(Height), S(1)
    {
        while (W >= 800 * (S + 1) && H >= 600 * (S + 1))
            ++S;
    }
    TLayout Logical() const { return {W / S, H / S}; }
    // Column 1..8 from the left (a to h), Row 1..8 from the top (rank 1 to 8).
    TRect Square(int Column, int Row) const
    {
        const int T = Logical().T();
        const int X = S * (T + 13 + 73 * (Column - 1)), Y = S * (T + 12 + 73 * (Row - 1));
        return Rect(X, Y, X + 73 * S, Y + 73 * S);
    }
    // Where a press picks the square: the part of the drawn square inside
    // the board's own grid of presses, which starts at (9, 7), not (13, 12).
    TRect Pressable(int Column, int Row) const
    {
        const TRect D = Square(Column, Row);
        return Rect(D.Left, D.Top, D.Right - 4 * S, D.Bottom - 5 * S);
    }
    // The board image's probes, each image pixel S x S at (S T, S T).
    bool BoardShows(const TImage& I) const
    {
        const int T = Logical().T();
        for (TPoint P : BoardProbes)
            for (int D : {0, S - 1})
                if (I.At((T + P.X) * S + D, (T + P.Y) * S + D) != Board().At(P.X, P.Y))
                    return false;
        return true;
    }
};

struct TSquare {
    int Column, Row;
    friend bool operator<(TSquare A, TSquare B) { return std::tie(A.Column, A.Row) < std::tie(B.Column, B.Row); }
    friend bool operator==(TSquare A, TSquare B) { return A.Column == B.Column && A.Row == B.Row; }
    friend void PrintTo(TSquare Q, std::ostream* Out) { *Out << char('a' + Q.Column - 1) << Q.Row; }
};

std::string Names(const std::set<TSquare>& Squares)
{
    std::string Text;
    for (TSquare Q : Squares)
        Text += std::string(Text.empty() ? "" : " ") + char('a' + Q.Column - 1) + std::to_string(Q.Row);
    return Text.empty() ? "none" : Text;
}

// Squares ringed in blue, counted with some slack so that a picture the
// compositor resampled still reads.
std::set<TSquare> BlueSquares(const TImage& I, const TGeometry& G)
{
    std::set<TSquare> Found;
    for (int Column = 1; Column <= 8; ++Column)
        for (int Row = 1; Row <= 8; ++Row) {
            TRect R = G.Square(Column, Row);
            int Blue = 0;
            for (int Y = R.Top; Y < R.Bottom; ++Y)
                for (int X = R.Left; X < R.Right; ++X) {
                    TColor C = I.At(X, Y);
                    Blue += GetRValue(C) < 90 && GetGValue(C) < 90 && GetBValue(C) > 170;
                }
            if (Blue > 20 * G.S * G.S)
                Found.insert({Column, Row});
        }
    return Found;
}

// A press, at a point just inside one or two edges of where a square is
// pressed, and the squares ringed after it.
struct TStep {
    const char* What;
    TSquare At;
    int DX, DY; // towards which edge of the square: -1, 0 or 1
    std::set<TSquare> Rings;
};

// Through a game on the a- and h-files and ranks 1 and 8 (the board's top
// and bottom rows), each press 3 pixels inside the edge on the board's
// border; where the pawn went shows in the pictures after it.
const std::vector<TStep>& Steps()
{
    static const std::vector<TStep> S = {
        {"the knight b1, at its top edge", {2, 1}, 0, -1, {{1, 3}, {3, 3}}},
        {"the pawn h2, at its right edge", {8, 2}, 1, 0, {{8, 3}, {8, 4}}},
        {"h4 at its lower right corner: the pawn goes there", {8, 4}, 1, 1, {}},
        {"the knight g8, at its bottom edge", {7, 8}, 0, 1, {{6, 6}, {8, 6}}},
        {"the pawn a7, at its left edge", {1, 7}, -1, 0, {{1, 6}, {1, 5}}},
    };
    return S;
}

TPoint PressPoint(const TGeometry& G, const TStep& Step)
{
    TRect R = G.Pressable(Step.At.Column, Step.At.Row);
    auto Along = [](int Low, int High, int D) { return D < 0 ? Low + 3 : D > 0 ? High - 4 : (Low + High) / 2; };
    return {Along(R.Left, R.Right, Step.DX), Along(R.Top, R.Bottom, Step.DY)};
}

// What the built program shows on an X screen: the start and each step's picture.
struct TPictures {
    TImage Start;
    std::vector<TImage> After;
};

// The same build on an Xvfb screen of Width x Height, pressed with xdotool.
std::string XPictures(int Width, int Height, TPictures& Out)
{
    const TGeometry G(Width, Height);
    TScratch Scratch{"scale-x"};
    TXServer X;
    if (std::string E = X.Start(Scratch, Width, Height); !E.empty())
        return E;
    TXDisplay Screen(X.Display);
    if (!Screen.Valid())
        return "cannot open " + X.Display;
    TChildEnv Env{{"DISPLAY", X.Display},
                  {"WAYLAND_DISPLAY", std::nullopt},
                  {"SDL_VIDEODRIVER", std::nullopt},
                  {"SDL_AUDIODRIVER", "dummy"},
                  {"HOME", Scratch.Private("home").string()},
                  {"XDG_RUNTIME_DIR", Scratch.Private("run").string()},
                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (Scratch.Path / "no-bus").string()}};
    TProcess Chess;
    if (!Chess.Start({(ProgramDir() / "chess").string()}, Env, Scratch.Path, Scratch.Path / "chess.log"))
        return "cannot start the program";
    Out.Start = ShotWhen([&] { return Screen.Shot(); }, [&](const TImage& I) { return G.BoardShows(I); });
    if (!G.BoardShows(Out.Start))
        return "no board on the X screen:\n" + Scratch.Logs();
    for (const TStep& Step : Steps()) {
        TPoint P = PressPoint(G, Step);
        RunCommand({"xdotool", "mousemove", std::to_string(P.X), std::to_string(P.Y), "click", "1"}, Env, Scratch.Path);
        TImage Shot = ShotWhen([&] { return Screen.Shot(); }, [&](const TImage& I) { return BlueSquares(I, G) == Step.Rings; });
        if (BlueSquares(Shot, G) != Step.Rings)
            return std::string("on the X screen after pressing ") + Step.What + " rings are on " + Names(BlueSquares(Shot, G)) +
                   ", not " + Names(Step.Rings);
        // The frame after the rings may still be on its way: the picture once it holds still.
        for (TImage Again; (Again = Screen.Shot()).Differences(Shot) != 0;)
            Shot = Again;
        Out.After.push_back(Shot);
    }
    Chess.Stop();
    return "";
}

// The interfaces a Wayland compositor offers on Socket.
std::set<std::string> Globals(const fs::path& Socket)
{
    std::set<std::string> Names;
    wl_display* D = wl_display_connect(Socket.c_str());
    if (!D)
        return Names;
    wl_registry* R = wl_display_get_registry(D);
    static const wl_registry_listener Listener = {
        [](void* Self, wl_registry*, uint32_t, const char* Interface, uint32_t) {
            static_cast<std::set<std::string>*>(Self)->insert(Interface);
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(R, &Listener, &Names);
    wl_display_roundtrip(D);
    wl_registry_destroy(R);
    wl_display_disconnect(D);
    return Names;
}

// True when SDL 3 draws the process's windows (natively, or under sdl2-compat).
bool RunsOnSdl3(pid_t Pid) { return ReadText("/proc/" + std::to_string(Pid) + "/maps").find("libSDL3") != std::string::npos; }

// A fractional scale is drawn at the output's own pixels when the client
// hears of it (wp_fractional_scale_v1, with wp_viewporter to present it):
// SDL 3 does; SDL 2 draws at the next whole factor for the compositor to shrink.
std::string WhyNotExact(double Scale, bool Sdl3, const std::set<std::string>& Offered)
{
    if (Scale == int(Scale))
        return "";
    if (!Offered.count("wp_fractional_scale_manager_v1") || !Offered.count("wp_viewporter"))
        return "the compositor offers no fractional scaling protocol: the game draws at the next whole factor and the compositor shrinks it";
    if (!Sdl3)
        return "SDL 2 knows no fractional scale: it draws at the next whole factor and the compositor shrinks it";
    return "";
}

void Keep(const TImage& Shot, const std::string& Tag)
{
    if (!Shot.Valid())
        return;
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string(Info->test_suite_name()) + "." + Info->name() + "-" + Tag;
    std::replace(Name.begin(), Name.end(), '/', '-');
    fs::path File = fs::current_path() / (Name + ".ppm");
    Shot.SavePpm(File);
    std::printf("screenshot: %s\n", File.c_str());
}

struct TOutput {
    int W, H;
    double Scale;
    friend void PrintTo(const TOutput& O, std::ostream* Out) { *Out << O.W << "x" << O.H << " at " << O.Scale; }
};

std::string OutputName(const ::testing::TestParamInfo<TOutput>& I)
{
    char Name[40];
    std::snprintf(Name, sizeof Name, "%dx%d_at_%d", I.param.W, I.param.H, int(I.param.Scale * 100 + 0.5));
    return Name;
}

// Where a compositor shows the program: its screenshots and its pointer.
class TCompositorSide {
public:
    virtual ~TCompositorSide() = default;
    virtual TImage Shot() = 0;
    virtual void Click(TPoint P) = 0;
};

// Pixels along the picture's four edges (2 deep) that are still the empty
// desktop's, or black as behind a full-screen window: none where the
// program's picture covers the output (its edges are the frame's and the
// side panel's greys).
// Inset: the outermost pixels left out.
int DesktopAtTheEdges(const TImage& Shot, const TImage& Empty, int Inset = 0)
{
    int N = 0;
    const int W = Shot.Width() - Inset, H = Shot.Height() - Inset;
    for (int Y = Inset; Y < H; ++Y)
        for (int X = Inset; X < W; ++X) {
            bool Edge = X < Inset + 2 || Y < Inset + 2 || X >= W - 2 || Y >= H - 2;
            N += Edge && (Shot.At(X, Y) == Empty.At(X, Y) || Shot.At(X, Y) == RGB(0, 0, 0));
        }
    return N;
}

// The program on a compositor against its X pictures. Exact: its start
// picture pixel for pixel, then each step's press, landing where the X one
// landed, and the picture after it. Else no bar over it and, if Whole, the
// board drawn out to the output's edges; what the picture looks like comes
// back in words.
std::string CompareWithX(TCompositorSide& Side, const TGeometry& G, const TPictures& X, const TImage& Empty, bool Exact, bool Whole,
                         TImage& Last)
{
    auto Drawn = [&](const TImage& I) {
        auto Middle = [&](int Column, int Row) {
            TRect R = G.Square(Column, Row);
            return Luma(I.At((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2));
        };
        return I.Count(Magenta) == 0 && std::abs(Middle(3, 4) - Middle(4, 4)) > 50;
    };
    TImage Shot = Last = ShotWhen([&] { return Side.Shot(); },
                                  [&](const TImage& I) { return Exact ? I.Differences(X.Start) == 0 : Drawn(I); }, Exact ? 10s : 3s);
    EXPECT_EQ(Shot.Width(), G.W);
    EXPECT_EQ(Shot.Height(), G.H);
    EXPECT_EQ(Shot.Count(Magenta), 0) << "bar pixels show: the window does not cover the output";
    if (!Exact) {
        const int Left = DesktopAtTheEdges(Shot, Empty);
        if (Whole) {
            // Scaled, but all of it there: the compositor's rounding may leave
            // the outermost two pixels black.
            EXPECT_TRUE(Drawn(Shot)) << "no board shows";
            EXPECT_EQ(DesktopAtTheEdges(Shot, Empty, 2), 0) << "the picture does not reach the output's edges";
        }
        return std::string(Drawn(Shot) ? "the board shows" : "no board shows") + ", " +
               (Left ? std::to_string(Left) + " of the output's edge pixels are the desktop's or black" : "the picture reaches the output's edges");
    }
    EXPECT_NE(DesktopAtTheEdges(X.Start, Empty), G.W * 4) << "the empty desktop looks like the program's picture";
    EXPECT_EQ(Shot.Differences(X.Start), 0) << "of " << G.W * G.H << " pixels";
    for (std::size_t I = 0; I < Steps().size(); ++I) {
        const TStep& Step = Steps()[I];
        SCOPED_TRACE(Step.What);
        Side.Click(PressPoint(G, Step));
        Shot = Last = ShotWhen([&] { return Side.Shot(); }, [&](const TImage& S) { return S.Differences(X.After[I]) == 0; });
        EXPECT_EQ(Names(BlueSquares(Shot, G)), Names(Step.Rings));
        EXPECT_EQ(Shot.Differences(X.After[I]), 0) << "of " << G.W * G.H << " pixels";
    }
    return "";
}

class SwayScales : public ::testing::TestWithParam<TOutput>, public TCompositorSide {
protected:
    TImage Shot() override { return Sway.Shot(); }
    void Click(TPoint P) override { Pointer.Click(P.X, P.Y); }

    void TearDown() override
    {
        if (HasFailure()) {
            std::printf("%s", Scratch.Logs().c_str());
            Keep(Last, "last");
        }
        Chess.Stop();
        Sway.Process.Stop();
        Bus.Process.Stop();
    }

    TScratch Scratch{"sway-scales"};
    TSessionBus Bus;
    TSway Sway;
    TProcess Chess;
    TVirtualPointer Pointer;
    TImage Last;
};

// sway's headless output of W x H pixels at the given scale, with Xwayland
// where it is installed; the program started with both displays named and
// no driver asked for, as a desktop starts it.
TEST_P(SwayScales, DrawsTheXScreensPixelsAndPressesLandWhereThePointerIs)
{
    const TOutput O = GetParam();
    const TGeometry G(O.W, O.H);
    ASSERT_TRUE(Board().Valid());
    TPictures X;
    ASSERT_EQ(XPictures(O.W, O.H, X), "");

    const bool Xwayland = Shell("command -v Xwayland >/dev/null").Exit == 0;
    ASSERT_EQ(Bus.Start(Scratch), "");
    Sway.HideCursor = true;
    ASSERT_EQ(Sway.Start(Scratch, O.W, O.H, Magenta, BarH, O.Scale, Xwayland), "");
    TImage Empty;
    ASSERT_TRUE(WaitFor([&] { return (Empty = Sway.Shot()).Count(Magenta) > 0; }, 10s)) << "the bar did not show";
    TChildEnv Env = Sway.ProgramEnv(Scratch, Bus.Address);
    Env["SDL_VIDEODRIVER"] = std::nullopt;
    Env["DISPLAY"] = Xwayland ? std::optional<std::string>(Sway.Display) : std::nullopt;
    ASSERT_TRUE(Chess.Start({(ProgramDir() / "chess").string()}, Env, Scratch.Path, Scratch.Path / "chess.log"));

    std::optional<TJson> Tree;
    const TJson* View = nullptr;
    ASSERT_TRUE(WaitFor([&] { return ((Tree = Sway.Tree()) && (View = FindView(*Tree, Chess.Id()))) || !Chess.Running(); }, 10s, 50ms) &&
                View)
        << "no window of the program in sway's tree";
    const TJson* Kind = (*View)["shell"];
    EXPECT_EQ(Kind && Kind->Kind == TJson::JString ? Kind->Str : "(none)", "xdg_shell") << "not a Wayland client of its own";

    const bool Sdl3 = RunsOnSdl3(Chess.Id());
    if (CHESS_SDL >= 3) {
        EXPECT_TRUE(Sdl3) << "built on SDL 3, yet no libSDL3 in the running program";
    }
    const std::string Why = WhyNotExact(O.Scale, Sdl3, Globals(Sway.Socket));
    std::printf("sway at %g, %s: %s\n", O.Scale, Sdl3 ? "SDL 3" : "SDL 2", Why.empty() ? "pixel for pixel" : Why.c_str());

    ASSERT_TRUE(Pointer.Open(Sway.Socket, O.W, O.H)) << "sway offers no virtual pointer";
    // The seat gains a pointer with it; let the program take it up before pressing.
    Pointer.MoveTo(O.W / 2, O.H / 2);
    std::this_thread::sleep_for(300ms);
    const std::string Seen = CompareWithX(*this, G, X, Empty, Why.empty(), true, Last);

    // Full screen on the whole output, in the compositor's units.
    auto Rectangle = [](const TJson* R) {
        auto Num = [&](const char* Key) {
            const TJson* V = R ? (*R)[Key] : nullptr;
            return V && V->Kind == TJson::JNumber ? int(V->Num) : -1;
        };
        return Rect(Num("x"), Num("y"), Num("x") + Num("width"), Num("y") + Num("height"));
    };
    Tree = Sway.Tree();
    ASSERT_TRUE(Tree && (View = FindView(*Tree, Chess.Id())));
    auto Outputs = Sway.Msg({"-r", "-t", "get_outputs"});
    std::optional<TJson> List = TJson::Parse(Outputs.Output);
    ASSERT_TRUE(List && List->Items.size() == 1) << Outputs.Output;
    EXPECT_EQ(Rectangle((*View)["rect"]), Rectangle(List->Items[0]["rect"]));
    if (std::getenv("CHESS_KEEP_SHOTS"))
        Keep(Last, "kept");
    if (!Why.empty() && !HasFailure())
        GTEST_SKIP() << "full screen over the bar; neither its picture nor presses compared: " << Why << " (as shown: " << Seen << ")";
}

// The 2880 x 1800 at 1.5 and 2 (the program's factor 3), smaller
// ones at 1.25 and 1.75 (factor 2). At 1.75 a 2880 x 1800 output would be
// 1645.7 x 1028.6 units, which sway cuts to whole ones: its screenshot would
// be 2879 x 1799.
INSTANTIATE_TEST_SUITE_P(Outputs, SwayScales,
                         ::testing::Values(TOutput{2000, 1250, 1.25}, TOutput{2880, 1800, 1.5}, TOutput{2800, 1750, 1.75},
                                           TOutput{2880, 1800, 2}),
                         OutputName);

// GNOME's compositor, headless: mutter's virtual monitor at the scale set
// through its DisplayConfig (fractional ones with its experimental
// framebuffer scaling), the program its Wayland client. Mutter alone has no
// screenshot (GNOME's screenshot service is the shell's): its screen cast
// through PipeWire gives the pictures, its remote-desktop pointer the
// presses.
class MutterScales : public ::testing::TestWithParam<TOutput>, public TCompositorSide {
protected:
    TImage Shot() override { return Mutter.Shot(); }
    void Click(TPoint P) override { Mutter.Click(P.X, P.Y, Factor); }

    void TearDown() override
    {
        if (HasFailure()) {
            std::printf("%s", Scratch.Logs().c_str());
            Keep(Last, "last");
        }
        Chess.Stop();
        Mutter.Stop();
    }

    TScratch Scratch{"mutter"};
    TMutter Mutter;
    TProcess Chess;
    TImage Last;
    double Factor = 1;
};

TEST_P(MutterScales, DrawsTheXScreensPixelsAndPressesLandWhereThePointerIs)
{
    const TOutput O = GetParam();
    const TGeometry G(O.W, O.H);
    ASSERT_TRUE(Board().Valid());
    TPictures X;
    ASSERT_EQ(XPictures(O.W, O.H, X), "");

    ASSERT_EQ(Mutter.Start(Scratch, O.W, O.H, O.Scale != int(O.Scale)), "");
    const std::vector<double> Offered = Mutter.Scales();
    auto Near = std::find_if(Offered.begin(), Offered.end(), [&](double F) { return std::abs(F - O.Scale) < 0.01; });
    if (Near == Offered.end()) {
        std::string List;
        for (double F : Offered)
            List += " " + std::to_string(F);
        GTEST_SKIP() << "mutter here offers no scale " << O.Scale << " for " << O.W << " x " << O.H << ", only" << List;
    }
    Factor = *Near;
    ASSERT_EQ(Mutter.SetScale(Factor), "");
    ASSERT_EQ(Mutter.OpenScreenCast(Scratch), "");
    ASSERT_TRUE(Mutter.Record(Scratch, O.W, O.H));
    TImage Empty;
    ASSERT_TRUE(WaitFor([&] { return (Empty = Mutter.Shot()).Valid(); }, 10s)) << "no frame of the screen cast";

    TChildEnv Env{{"WAYLAND_DISPLAY", Mutter.Socket.string()},
                  {"DISPLAY", std::nullopt},
                  {"SDL_VIDEODRIVER", std::nullopt},
                  {"SDL_AUDIODRIVER", "dummy"},
                  {"HOME", Scratch.Private("home").string()},
                  {"XDG_RUNTIME_DIR", Scratch.Private("run").string()},
                  {"DBUS_SESSION_BUS_ADDRESS", Mutter.Bus.Address}};
    // As on sway: Mesa's and libwayland's blocks kept to the end.
    const char* Lsan = std::getenv("LSAN_OPTIONS");
    Env["LSAN_OPTIONS"] = (Lsan && *Lsan ? std::string(Lsan) + ":" : std::string()) + "detect_leaks=0";
    ASSERT_TRUE(Chess.Start({(ProgramDir() / "chess").string()}, Env, Scratch.Path, Scratch.Path / "chess.log"));
    ASSERT_TRUE(WaitFor([&] { return !Chess.Running() || ReadText("/proc/" + std::to_string(Chess.Id()) + "/maps").find("libwayland-client") != std::string::npos; }, 10s));
    ASSERT_TRUE(Chess.Running()) << ReadText(Scratch.Path / "chess.log");
    const bool Sdl3 = RunsOnSdl3(Chess.Id());
    const std::string Why = WhyNotExact(Factor, Sdl3, Globals(Mutter.Socket));
    std::printf("mutter at %g, %s: %s\n", Factor, Sdl3 ? "SDL 3" : "SDL 2", Why.empty() ? "pixel for pixel" : Why.c_str());

    ASSERT_EQ(Mutter.OpenPointer(), "");
    // As on sway: the program takes up the new pointer before the first press.
    Mutter.MoveTo(O.W / 2, O.H / 2, Factor);
    std::this_thread::sleep_for(300ms);
    // Mutter 43's experimental fractional scaling shows an SDL 2 window
    // neither full screen nor opaque: that picture is only described.
    const std::string Seen = CompareWithX(*this, G, X, Empty, Why.empty(), false, Last);
    if (std::getenv("CHESS_KEEP_SHOTS"))
        Keep(Last, "kept");
    if (!Why.empty()) {
        if (!HasFailure())
            GTEST_SKIP() << "neither its picture nor presses compared: " << Why << " (as shown: " << Seen << ")";
        return;
    }
    // Exit, pressed at its lower right corner, ends the program.
    const TLayout L = G.Logical();
    const TPoint Corner{G.S * (L.PanelLeft() + 92 + 75) - 4, G.S * (8 + 25) - 4};
    Click(Corner);
    EXPECT_EQ(Chess.Wait(5s), 0) << "the press on Exit at (" << Corner.X << ", " << Corner.Y << ") did not end the program";
}

INSTANTIATE_TEST_SUITE_P(Monitors, MutterScales, ::testing::Values(TOutput{2400, 1500, 1.5}, TOutput{2400, 1500, 2}), OutputName);

} // namespace

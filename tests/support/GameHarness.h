// Runs the real main window in-process and drives it through the same event
// queue a user's input takes: TGameHarness on the headless window system
// (SDL's offscreen driver), TMemoryGame on the tests' own in memory, with no
// SDL video, for what needs no presses. CHESS_PRESENTER=renderer presents
// through SDL's software renderer, as windows on Wayland do, instead of the
// window's framebuffer.
#pragma once

#include "Unit1.h"
#include "support/MemoryWindowSystem.h"
#include "support/Sdl.h"
#include "support/TestApplication.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using TBox = THeadlessBox;
using TFrame = std::vector<TRect>;

// The presenter the tests run with, from the environment.
inline TPresenting TestPresenting()
{
    const char* Asked = std::getenv("CHESS_PRESENTER");
    return Asked && std::strcmp(Asked, "renderer") == 0 ? TPresenting::SoftwareRenderer : TPresenting::AsTheDriverNeeds;
}

// The main window on a window system of the test's own: made, shown, its
// pixels and frames read; the presses come with the window system.
template <class TSystem>
class TGameOn : public TTestApplication<TSystem> {
public:
    explicit TGameOn(typename TSystem::TOptions Options)
        : TTestApplication<TSystem>(std::move(Options)), Frames(this->System->Frames), Boxes(this->System->Boxes)
    {
    }

    ~TGameOn()
    {
        this->App.reset();
        Form1 = nullptr;
    }

    // Every rectangle of every frame since Frames was last cleared, in order.
    std::vector<TRect> Presented() const
    {
        std::vector<TRect> All;
        for (const TFrame& F : Frames)
            All.insert(All.end(), F.begin(), F.end());
        return All;
    }

    // Builds the window (create, start-up) without showing it.
    void Create() { this->App->CreateForm(Form1); }

    // Builds, shows and activates the window, then handles what is pending.
    void Start()
    {
        Create();
        this->App->ShowMainForm();
        Pump();
    }

    void Pump() { this->App->ProcessMessages(); }

    TForm1* Form() const { return Form1; }

    // Device pixels per logical pixel of the window.
    static int Scale() { return Screen->Scale().Device(); }

    // Every square empty, drawn so, for a position set up square by square.
    void EmptyBoard()
    {
        for (int Column = 1; Column <= 8; ++Column)
            for (int Row = 1; Row <= 8; ++Row)
                Form1->SetSquare(Column, Row, 0);
    }

    // A device pixel of the window as it is on the screen.
    TColor Pixel(int X, int Y)
    {
        const TPixels& S = Form1->Store().Picture();
        return ColorOf(S.Row(Y)[X]);
    }

    // A logical pixel of the board box on the screen (its first device pixel).
    TColor BoardPixel(int X, int Y)
    {
        TPoint O = Form1->PB->ScreenOrigin();
        return Pixel((O.X + X) * Scale(), (O.Y + Y) * Scale());
    }

    // Each frame presented, as its rectangles in device pixels.
    std::vector<TFrame>& Frames;
    decltype(TSystem::Boxes)& Boxes;
};

// On the tests' window system in memory: the rules, the start-up, what needs
// the window but no presses.
class TMemoryGame : public TGameOn<TMemoryWindowSystem> {
public:
    explicit TMemoryGame(int ScreenWidth = 1024, int ScreenHeight = 768)
        : TGameOn(TMemoryWindowSystem::TOptions{ScreenWidth, ScreenHeight, ""})
    {
    }
};

// On the headless window system, pressed through SDL's event queue.
class TGameHarness : public TGameOn<THeadlessWindowSystem> {
public:
    explicit TGameHarness(int ScreenWidth = 1024, int ScreenHeight = 768, std::string ExeName = "")
        : TGameOn(Options(ScreenWidth, ScreenHeight, std::move(ExeName)))
    {
    }

    static THeadlessWindowSystem::TOptions Options(int ScreenWidth, int ScreenHeight, std::string ExeName)
    {
        THeadlessWindowSystem::TOptions O;
        O.ScreenWidth = ScreenWidth;
        O.ScreenHeight = ScreenHeight;
        O.ProgramPath = std::move(ExeName);
        O.Presenting = TestPresenting();
        return O;
    }

    // A press and release at a point of the window.
    void Click(int X, int Y, Uint8 Button = SDL_BUTTON_LEFT, SDL_Keymod Mods = ModNone, Uint8 Clicks = 1)
    {
        ButtonEvent(true, X, Y, Button, Mods, Clicks);
        ButtonEvent(false, X, Y, Button, Mods, Clicks);
    }

    void ButtonEvent(bool Down, int X, int Y, Uint8 Button, SDL_Keymod Mods = ModNone, Uint8 Clicks = 1)
    {
        SDL_SetModState(Mods);
        TestSdl::PushButton(Form1->WindowID(), Down, X, Y, Button, Clicks);
        Pump();
        SDL_SetModState(ModNone);
    }

    // A press at a logical point of the board box (on the first device pixel of it).
    void ClickBoard(int X, int Y, Uint8 Button = SDL_BUTTON_LEFT, SDL_Keymod Mods = ModNone, Uint8 Clicks = 1)
    {
        TPoint O = Form1->PB->ScreenOrigin();
        Click((O.X + X) * Scale(), (O.Y + Y) * Scale(), Button, Mods, Clicks);
    }

    // A press in the middle of a drawn square.
    void ClickSquare(int Column, int Row)
    {
        TRect R = Form1->SquareRect(Column, Row);
        ClickBoard(R.Left + 36, R.Top + 36);
    }

    void ClickControl(TControl* C, Uint8 Button = SDL_BUTTON_LEFT)
    {
        TPoint O = C->ScreenOrigin();
        Click((O.X + C->Width() / 2) * Scale(), (O.Y + C->Height() / 2) * Scale(), Button);
    }

    void MoveMouse(int X, int Y)
    {
        TestSdl::PushMotion(Form1->WindowID(), X, Y);
        Pump();
    }

    void Key(SDL_Keycode Sym, SDL_Keymod Mods = ModNone)
    {
        TestSdl::PushKey(Form1->WindowID(), Sym, Mods);
        Pump();
    }

    // What the window system says of the window, handled.
    void News(TestSdl::TWindowNews What, int Width = 0, int Height = 0)
    {
        TestSdl::PushWindowNews(Form1->WindowID(), What, Width, Height);
        Pump();
    }

    void Expose() { News(TestSdl::TWindowNews::Exposed); }
};

inline TColor BitmapPixel(TBitmap* B, int X, int Y) { return B->Canvas()->GetPixel(X, Y); }

// A started game at 1024 x 768 with White to move, no error shown, and no
// frame presented yet.
class StartedGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(H.Initialized);
        H.Start();
        F = H.Form();
        ASSERT_TRUE(H.Boxes.empty());
        H.Frames.clear();
    }

    // A square's rectangle on the screen, as it is presented.
    TRect ScreenSquare(int Column, int Row)
    {
        TRect R = F->SquareRect(Column, Row);
        TPoint O = F->PB->ScreenOrigin();
        return Rect(R.Left + O.X, R.Top + O.Y, R.Right + O.X, R.Bottom + O.Y);
    }

    // The piece's cell of a square on the screen: the square's top left 65
    // pixels.
    TRect ScreenCell(int Column, int Row)
    {
        TRect S = ScreenSquare(Column, Row);
        return Bounds(S.Left, S.Top, 65, 65);
    }

    // The part of a square on the screen that its ring may touch: the ring's
    // rectangle and the half of its pen beyond it.
    TRect ScreenRing(int Column, int Row)
    {
        TRect S = ScreenSquare(Column, Row);
        return Rect(S.Left + 10, S.Top + 10, S.Right - 18, S.Bottom - 18);
    }

    TGameHarness H{1024, 768};
    TForm1* F = nullptr;
};

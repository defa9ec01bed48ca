// The whole window at a whole-number scale on large screens: the program's
// figures hold in logical pixels, and everything is drawn at device
// resolution. Driven through the window's event path, read from the screen.
#include "graphics/Text.h"
#include "support/GameHarness.h"
#include "PieceSheets.h"
#include "support/Scratch.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr TColor Blue = RGB(0, 0, 255), Red = RGB(255, 0, 0), Lime = RGB(0, 255, 0);

struct TLayout {
    int Width, Height, Scale;
    int T, PanelWidth, TurnBoxLeft;  // logical
};

class ScaledLayout : public ::testing::TestWithParam<TLayout> {};

// Board box at (T, T), side panel from T + 602 to the right edge, turn box
// centred in it: logical figures as on a screen s times smaller, and the
// same places s times further in device pixels.
TEST_P(ScaledLayout, BoardPanelAndTurnBox)
{
    const TLayout L = GetParam();
    TGameHarness H(L.Width, L.Height);
    ASSERT_TRUE(H.Initialized);
    H.Start();
    TForm1* F = H.Form();
    ASSERT_TRUE(H.Boxes.empty());
    EXPECT_EQ(TGameHarness::Scale(), L.Scale);
    EXPECT_EQ(F->Width(), L.Width / L.Scale);
    EXPECT_EQ(F->Height(), L.Height / L.Scale);
    EXPECT_EQ(F->PB->Left(), L.T);
    EXPECT_EQ(F->PB->Top(), L.T);
    EXPECT_EQ(F->PB->Width(), 602);
    EXPECT_EQ(F->Panel1->Left(), L.T + 602);
    EXPECT_EQ(F->Panel1->Width(), L.PanelWidth);
    EXPECT_EQ(F->Panel3->Left(), L.TurnBoxLeft);

    const TPixels& S = F->Store().Picture();
    EXPECT_EQ(S.Width(), L.Width);
    EXPECT_EQ(S.Height(), L.Height);
    const int Sc = L.Scale;
    // The board image's top-left and bottom-right pixels, s x s each.
    for (TPoint P : {TPoint{0, 0}, TPoint{601, 597}})
        for (int D : {0, Sc - 1})
            EXPECT_EQ(H.Pixel((L.T + P.X) * Sc + D, (L.T + P.Y) * Sc + D), BitmapPixel(F->FieldBitmap, P.X, P.Y));
    EXPECT_EQ(H.Pixel(L.T * Sc - 1, L.T * Sc + 50), F->Color()) << "window colour left of the board";
    // The side panel's raised bevel: s device columns of highlight, then its face.
    const int Panel = (L.T + 602) * Sc;
    EXPECT_EQ(H.Pixel(Panel - 1, 300 * Sc), F->Color());
    EXPECT_EQ(H.Pixel(Panel, 300 * Sc), clBtnHighlight);
    EXPECT_EQ(H.Pixel(Panel + Sc - 1, 300 * Sc), clBtnHighlight);
    EXPECT_EQ(H.Pixel(Panel + Sc, 300 * Sc), F->Color());
    // The turn box's outer bevel at its place in the panel.
    const int Box = Panel + L.TurnBoxLeft * Sc;
    EXPECT_EQ(H.Pixel(Box + Sc - 1, (80 + 40) * Sc), clBtnHighlight);
    EXPECT_EQ(H.Pixel(Box - 1, (80 + 40) * Sc), F->Color());
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledLayout,
                         ::testing::Values(TLayout{1024, 768, 1, 85, 337, 113}, TLayout{2560, 1600, 2, 101, 577, 233},
                                           TLayout{2880, 1800, 3, 1, 357, 123}, TLayout{5120, 2880, 4, 61, 617, 253}),
                         [](const auto& Info) {
                             return std::to_string(Info.param.Width) + "x" + std::to_string(Info.param.Height);
                         });

// A started game at a scale of 2 or 3.
class ScaledGame : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const int Sizes[][2] = {{0, 0}, {1024, 768}, {2560, 1600}, {2880, 1800}};
        Sc = GetParam();
        H = std::make_unique<TGameHarness>(Sizes[Sc][0], Sizes[Sc][1]);
        ASSERT_TRUE(H->Initialized);
        H->Start();
        F = H->Form();
        ASSERT_EQ(TGameHarness::Scale(), Sc);
        ASSERT_TRUE(H->Boxes.empty());
    }

    // A device pixel of the board box, from its logical top-left.
    TColor Device(int X, int Y)
    {
        TPoint O = F->PB->ScreenOrigin();
        return H->Pixel(O.X * Sc + X, O.Y * Sc + Y);
    }

    void PressDevice(int X, int Y, Uint8 Button = SDL_BUTTON_LEFT)
    {
        TPoint O = F->PB->ScreenOrigin();
        H->Click(O.X * Sc + X, O.Y * Sc + Y, Button);
    }

    // Black takes the White king after six moves.
    void PlayToBlacksWin()
    {
        const int Moves[][2] = {{6, 2}, {6, 3}, {5, 7}, {5, 5}, {7, 2}, {7, 4}, {4, 8}, {8, 4}, {1, 2}, {1, 3}, {8, 4}, {5, 1}};
        for (auto& M : Moves)
            H->ClickSquare(M[0], M[1]);
        ASSERT_TRUE(F->GameOver);
    }

    int Sc = 1;
    std::unique_ptr<TGameHarness> H;
    TForm1* F = nullptr;
};

// The hit grid keeps its own origin (9, 7) and pitch in logical pixels:
// every device pixel of a logical pixel counts for it, the first device
// pixel past the cell for the next square.
TEST_P(ScaledGame, PressesOnEveryDeviceCornerOfASquareSelectIt)
{
    struct TCell {
        int Column, Row;
    };
    // White's pieces fill rows 1 and 2, so the neighbours are pieces too.
    for (TCell C : {TCell{2, 1}, TCell{5, 2}, TCell{8, 2}, TCell{1, 2}}) {
        SCOPED_TRACE(std::to_string(C.Column) + "," + std::to_string(C.Row));
        const int Left = C.Column == 1 ? 10 : 73 * C.Column - 64, Right = 73 * C.Column + 8;
        const int Top = C.Row == 1 ? 8 : 73 * C.Row - 66, Bottom = 73 * C.Row + 6;
        const int X0 = Left * Sc, X1 = Right * Sc + Sc - 1, Y0 = Top * Sc, Y1 = Bottom * Sc + Sc - 1;
        for (TPoint P : {TPoint{X0, Y0}, TPoint{X1, Y0}, TPoint{X0, Y1}, TPoint{X1, Y1}}) {
            H->ClickSquare(C.Column == 3 ? 4 : 3, 1);  // another piece first
            PressDevice(P.X, P.Y);
            EXPECT_EQ(F->Selected.X, C.Column) << P.X << "," << P.Y;
            EXPECT_EQ(F->Selected.Y, C.Row) << P.X << "," << P.Y;
        }
        if (C.Column > 1) {
            PressDevice(X0 - 1, Y0 + Sc);
            EXPECT_EQ(F->Selected.X, C.Column - 1) << "one device pixel left of the cell";
        }
    }
}

// Square by square, all in one frame: a press presents each ringed square
// alone, 73 s device pixels on a side, where the square stands, and of the
// selected square its piece's cell, 65 s on a side, which is all that changes.
TEST_P(ScaledGame, ASelectionPresentsItsSquaresAtDeviceSize)
{
    H->Frames.clear();
    H->ClickSquare(5, 2);
    TPoint O = F->PB->ScreenOrigin();
    auto Device = [&](int Column, int Row, int Size) {
        TRect R = F->SquareRect(Column, Row);
        return Rect((O.X + R.Left) * Sc, (O.Y + R.Top) * Sc, (O.X + R.Left + Size) * Sc, (O.Y + R.Top + Size) * Sc);
    };
    EXPECT_EQ(H->Frames, (std::vector<TFrame>{{Device(5, 2, 65), Device(5, 3, 73), Device(5, 4, 73)}}));
}

// The window system decides the window's size: the form follows its
// size-change event (in device pixels here), and the turn box is centred
// in the side panel for the new width.
TEST_P(ScaledGame, TheFormFollowsTheSizeTheWindowSystemGives)
{
    const int OldWidth = F->Width();
    H->News(TestSdl::TWindowNews::Resized, (OldWidth - 100) * Sc, F->Height() * Sc);
    EXPECT_EQ(F->Width(), OldWidth - 100);
    EXPECT_EQ(F->Panel1->Left(), OldWidth - 100 - F->Panel1->Width()) << "the side panel keeps to the right edge";
    EXPECT_EQ(F->Panel3->Left(), F->Panel1->Width() / 2 - 55);
    EXPECT_TRUE(H->Boxes.empty());
}

// Rings are 3 logical pixels of pen, 3 s device pixels, in their colours.
TEST_P(ScaledGame, RingsAreThreeLogicalPixelsWide)
{
    H->ClickSquare(5, 2);
    H->ClickSquare(5, 4);
    H->ClickSquare(4, 7);
    H->ClickSquare(4, 5);
    H->ClickSquare(5, 4);  // targets: e5 empty, d5 Black's pawn
    for (auto [Column, Colour] : {std::pair{5, Blue}, std::pair{4, Red}}) {
        SCOPED_TRACE(Column);
        TRect R = F->SquareRect(Column, 5);
        // The ellipse's middle row, in device pixels.
        const int Y = ((R.Top + 12) * Sc + (R.Bottom - 20) * Sc - 1) / 2;
        int Run = 0, First = -1;
        for (int X = (R.Left + 6) * Sc; X < (R.Left + 30) * Sc; ++X)
            if (Device(X, Y) == Colour) {
                if (First < 0)
                    First = X;
                ++Run;
            }
        EXPECT_EQ(Run, 3 * Sc);
        // Astride the rectangle's left edge, to a device pixel.
        EXPECT_NEAR(First, (R.Left + 12) * Sc - 1.5 * Sc, 1.0);
    }
}

// Pieces come from sheets drawn at the device size: a cell differs from the
// 1x cell enlarged, and its edges are sharper: the band of blended shades
// between the flat colours is about one device pixel wide instead of s.
TEST_P(ScaledGame, PiecesAreDrawnAtTheDeviceResolution)
{
    if (Sc == 1)
        GTEST_SKIP() << "nothing to compare at 1x";
    const TestSdl::TBmp OneX = TestSdl::LoadBmp(PiecesBmp, PiecesBmpSize);
    ASSERT_TRUE(OneX) << OneX.Error;
    auto OnePixel = [&](int X, int Y) {
        const std::uint32_t V = OneX.At(X, Y);
        return TColor(RGB((V >> 16) & 255, (V >> 8) & 255, V & 255));
    };
    for (auto [Column, Row] : {std::pair{4, 1}, std::pair{2, 8}, std::pair{6, 7}}) {
        SCOPED_TRACE(std::to_string(Column) + "," + std::to_string(Row));
        TRect R = F->SquareRect(Column, Row);
        const int Cell = F->PieceCell(F->PieceAt(Column, Row), Column, Row);
        const int CellX = 65 * (Cell % 6), CellY = 65 * (Cell / 6);
        // The flat colours: those that cover at least 1 % of either cell.
        std::map<TColor, int> Flat, Drawn;
        for (int Y = 0; Y < 65; ++Y)
            for (int X = 0; X < 65; ++X)
                ++Flat[OnePixel(CellX + X, CellY + Y)];
        for (int Y = 0; Y < 65 * Sc; ++Y)
            for (int X = 0; X < 65 * Sc; ++X)
                ++Drawn[Device(R.Left * Sc + X, R.Top * Sc + Y)];
        std::erase_if(Flat, [](const auto& Entry) { return Entry.second < 65 * 65 / 100; });
        for (auto& [Colour, Count] : Drawn)
            if (Count >= 65 * 65 * Sc * Sc / 100)
                Flat[Colour] = Count;
        ASSERT_GE(Flat.size(), 2u);
        int Differ = 0, BlendedDrawn = 0, BlendedEnlarged = 0;
        for (int Y = 0; Y < 65 * Sc; ++Y)
            for (int X = 0; X < 65 * Sc; ++X) {
                TColor Screen = Device(R.Left * Sc + X, R.Top * Sc + Y);
                TColor Big = OnePixel(CellX + X / Sc, CellY + Y / Sc);
                Differ += Screen != Big;
                BlendedDrawn += Flat.count(Screen) == 0;
                BlendedEnlarged += Flat.count(Big) == 0;
            }
        EXPECT_GT(Differ, 65 * Sc * 2) << "the cell is the 1x one enlarged";
        EXPECT_LT(BlendedDrawn * 4, BlendedEnlarged * 3) << "edges as soft as the 1x cell enlarged";
        // The corner of the cell is the square's own colour, as at 1x.
        EXPECT_EQ(Device(R.Left * Sc, R.Top * Sc), OnePixel(CellX, CellY));
    }
}

// The ink of a line of the banner, in device pixels of the board box.
struct TInk {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    void Add(int X, int Y)
    {
        Left = std::min(Left, X);
        Top = std::min(Top, Y);
        Right = std::max(Right, X);
        Bottom = std::max(Bottom, Y);
    }
};

// Where the font puts the ink of Text at a pixel height, relative to the
// top-left of the rendered line, and the line's width.
TInk FontInk(const std::string& Text, int PixelHeight, int& Width)
{
    const TFace Face{"Arial Cyr", PixelHeight, true};
    const TPoint Size = SharedTextEngine().Measure(Face, Text);
    TPixels Line(Size.X, Size.Y);
    SharedTextEngine().Draw(Line, Line.Area(), 0, 0, Face, Text, PixelOf(clRed));
    TInk Ink;
    for (int Y = 0; Y < Line.Height(); ++Y)
        for (int X = 0; X < Line.Width(); ++X)
            if (ColorOf(Line.Row(Y)[X]) == clRed)
                Ink.Add(X, Y);
    Width = Size.X;
    return Ink;
}

// The two lines stand on their rows (tops at 115 and 245 of the board box
// for the coloured copies), centred on the board, in device pixels.
TEST_P(ScaledGame, BannerLinesOnTheirRowsCentredOnTheBoard)
{
    PlayToBlacksWin();
    struct TLine {
        const char* Text;
        int Points, Top;
        TColor Colour;
    };
    for (TLine L : {TLine{"Победили", 80, 120, Red}, TLine{"Чёрные!", 100, 250, Lime}}) {
        SCOPED_TRACE(L.Text);
        const int Height = int(std::lround(L.Points * Screen->PixelsPerInch() / 72.0));
        int Width = 0;
        TInk Expected = FontInk(L.Text, Height * Sc, Width);
        TInk Seen;
        for (int Y = 0; Y < 598 * Sc; ++Y)
            for (int X = 0; X < 602 * Sc; ++X)
                if (Device(X, Y) == L.Colour)
                    Seen.Add(X, Y);
        ASSERT_GE(Seen.Right, 0) << "no ink of this colour";
        EXPECT_EQ(Seen.Top, (L.Top - 5) * Sc + Expected.Top);
        EXPECT_EQ(Seen.Bottom, (L.Top - 5) * Sc + Expected.Bottom);
        // Centred: the line's box (shifted 5 left for the coloured copy)
        // about the board's middle, to the rounding of a logical pixel.
        const int BoxLeft = Seen.Left - Expected.Left;
        const double Middle = BoxLeft + Width / 2.0 + 5 * Sc;
        EXPECT_NEAR(Middle, 301 * Sc, Sc) << "box from " << BoxLeft << ", " << Width << " wide";
        EXPECT_EQ(Seen.Right - Seen.Left, Expected.Right - Expected.Left);
    }
}

// The press after the win copies the window-sized rectangle of BoardBitmap
// onto the board box: nothing of it lands outside the box.
TEST_P(ScaledGame, TheCopyAfterTheWinStaysInsideTheBoardBox)
{
    PlayToBlacksWin();
    H->Frames.clear();
    H->ClickBoard(300, 300);
    EXPECT_FALSE(F->GameOver);
    TPoint O = F->PB->ScreenOrigin();
    const TRect Box = Rect(O.X * Sc, O.Y * Sc, (O.X + 602) * Sc, (O.Y + 598) * Sc);
    ASSERT_EQ(H->Frames.size(), 1u);
    for (const TRect& R : H->Frames[0]) {
        if (R.Width() > 65 * Sc) {  // the copy; the rest are the turn box and squares
            EXPECT_EQ(IntersectRect(R, Box), R) << R.Left << "," << R.Top << " " << R.Right << "," << R.Bottom;
        }
    }
    EXPECT_EQ(H->Pixel((O.X + 602) * Sc, 300 * Sc), clBtnHighlight) << "side panel drawn over";
    EXPECT_EQ(H->Pixel((O.X + 700) * Sc, 500 * Sc), F->Color()) << "side panel drawn over";
    if (O.X > 0) {
        EXPECT_EQ(H->Pixel(O.X * Sc - 1, 300 * Sc), F->Color());
    }
}

// Only the left button presses a button.
TEST_P(ScaledGame, RightOrMiddlePressOnTheButtonsDoesNothing)
{
    H->ClickSquare(5, 2);
    H->ClickSquare(5, 4);
    for (Uint8 Button : {Uint8(SDL_BUTTON_RIGHT), Uint8(SDL_BUTTON_MIDDLE)}) {
        H->ClickControl(F->Button1, Button);
        EXPECT_EQ(F->PieceAt(5, 4), 16) << "New game started";
        EXPECT_EQ(F->Side, 1);
        H->ClickControl(F->Button2, Button);
        EXPECT_FALSE(H->App->Terminated) << "Exit pressed";
    }
    H->ClickControl(F->Button1);
    EXPECT_EQ(F->PieceAt(5, 4), 0) << "the left button still works";
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledGame, ::testing::Values(1, 2, 3),
                         [](const auto& Info) { return "Times" + std::to_string(Info.param); });

// The window's colour is the board image's own bottom-left pixel, not one
// of its enlarged neighbours.
TEST(ScaledWindowColour, IsTheImagesBottomLeftPixel)
{
    TScratch Dir;
    Dir.LinkTunes();
    TestSdl::TBmp Board = TestSdl::LoadBmp(ProgramDir() / "!Поле.bmp");
    ASSERT_TRUE(Board) << Board.Error;
    auto Put = [&](int X, int Y, Uint8 R, Uint8 G, Uint8 B) {
        Board.At(X, Y) = std::uint32_t(R) << 16 | std::uint32_t(G) << 8 | B;
    };
    Put(0, Board.Height - 1, 10, 200, 30);
    Put(1, Board.Height - 1, 200, 10, 30);
    Put(0, Board.Height - 2, 200, 10, 30);
    std::string Error;
    ASSERT_TRUE(TestSdl::SaveBmp(Board, Dir.Board(), Error)) << Error;

    TGameHarness H(2880, 1800, Dir.Exe());
    ASSERT_TRUE(H.Initialized);
    H.Start();
    ASSERT_TRUE(H.Boxes.empty());
    EXPECT_EQ(H.Form()->Color(), RGB(10, 200, 30));
    EXPECT_EQ(H.Pixel(2000, 1700), RGB(10, 200, 30)) << "side panel";
    // The image itself is enlarged pixel for pixel: its corner is 3 x 3.
    TPoint O = H.Form()->PB->ScreenOrigin();
    const int Bottom = (O.Y + 597) * 3;
    for (int D = 0; D < 3; ++D) {
        EXPECT_EQ(H.Pixel(O.X * 3 + D, Bottom + 2), RGB(10, 200, 30));
        EXPECT_EQ(H.Pixel(O.X * 3 + 3 + D, Bottom + 2), RGB(200, 10, 30));
        EXPECT_EQ(H.Pixel(O.X * 3 + D, Bottom - 1), RGB(200, 10, 30));
    }
}

} // namespace

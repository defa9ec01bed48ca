// Playing by mouse: presses on the board, rings and highlight, turns, the
// winner banner and new games, all through the window's event queue.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr TColor Blue = RGB(0, 0, 255), Red = RGB(255, 0, 0), Lime = RGB(0, 255, 0);

class GameTest : public StartedGameTest {
protected:
    // A point on the ring's left edge, and one inside it, of a square.
    TColor RingPixel(int Column, int Row)
    {
        TRect R = F->SquareRect(Column, Row);
        return H.BoardPixel(R.Left + 12, R.Top + 32);
    }

    TColor SheetPixel(TPicClip* Sheet, std::uint8_t Code, int Column, int Row, int X, int Y)
    {
        int Cell = F->PieceCell(Code, Column, Row);
        return BitmapPixel(Sheet->Picture(), 65 * (Cell % 6) + X, 65 * (Cell / 6) + Y);
    }

    // Does the square show its piece from this sheet (away from any ring)?
    bool Shows(TPicClip* Sheet, int Column, int Row)
    {
        TRect R = F->SquareRect(Column, Row);
        std::uint8_t Code = F->PieceAt(Column, Row);
        for (int Y = 2; Y < 63; Y += 3)
            for (int X : {2, 6, 30, 32, 34, 58, 62}) {
                TColor Want = Code ? SheetPixel(Sheet, Code, Column, Row, X, Y)
                                   : BitmapPixel(F->FieldBitmap, R.Left + X, R.Top + Y);
                if (H.BoardPixel(R.Left + X, R.Top + Y) != Want)
                    return false;
            }
        return true;
    }

    bool Highlighted(int Column, int Row) { return Shows(F->PicClipSel, Column, Row); }
    bool Plain(int Column, int Row) { return Shows(F->PicClip, Column, Row); }

    void Move(int FromX, int FromY, int ToX, int ToY)
    {
        H.ClickSquare(FromX, FromY);
        ASSERT_EQ(F->Selected.X, FromX);
        ASSERT_EQ(F->Selected.Y, FromY);
        ASSERT_TRUE(F->IsTarget({ToX, ToY})) << ToX << "," << ToY;
        H.ClickSquare(ToX, ToY);
    }

    // The shortest way to a taken king: 1. f2-f3 e7-e5 2. g2-g4 Qd8-h4 3. ... Qxe1.
    void BlackTakesTheWhiteKing()
    {
        Move(6, 2, 6, 3);
        Move(5, 7, 5, 5);
        Move(7, 2, 7, 4);
        Move(4, 8, 8, 4);
        Move(1, 2, 1, 3);
        Move(8, 4, 5, 1);  // along the diagonal h4-e1
    }

};

} // namespace

TEST_F(GameTest, WhitesFirstPawnMove)
{
    H.ClickSquare(5, 2);
    EXPECT_EQ(F->Selected.X, 5);
    EXPECT_EQ(F->Selected.Y, 2);
    EXPECT_TRUE(Highlighted(5, 2));
    EXPECT_EQ(RingPixel(5, 3), Blue);
    EXPECT_EQ(RingPixel(5, 4), Blue);
    // One frame: only the selected pawn's cell (now from the highlighted
    // sheet) and the two ringed squares, each alone.
    EXPECT_EQ(H.Frames, (std::vector<TFrame>{{ScreenCell(5, 2), ScreenSquare(5, 3), ScreenSquare(5, 4)}}));

    H.Frames.clear();
    H.ClickSquare(5, 4);
    EXPECT_EQ(F->PieceAt(5, 4), 16);
    EXPECT_EQ(F->PieceAt(5, 2), 0);
    EXPECT_EQ(F->Selected.X, 0);
    EXPECT_EQ(F->TargetCount, 0);
    EXPECT_EQ(F->Side, 1);
    EXPECT_TRUE(Plain(5, 2));
    EXPECT_TRUE(Plain(5, 3)) << "ring taken away";
    EXPECT_TRUE(Plain(5, 4));
    // One frame: the rings taken off (their pixels alone), the pawn on its
    // target (the whole square, which takes its ring in), its old square
    // empty, and the turn box.
    TPoint Box = F->PB2->ScreenOrigin();
    EXPECT_EQ(H.Frames, (std::vector<TFrame>{{ScreenRing(5, 3), ScreenSquare(5, 4), ScreenSquare(5, 2),
                                              Bounds(Box.X + 85 / 2 - 32, Box.Y + 75 / 2 - 32, 65, 65)}}));
}

TEST_F(GameTest, TurnBoxShowsTheKingOfTheSideToMove)
{
    TPoint Box = F->PB2->ScreenOrigin();
    auto Shows = [&](int Cell) {
        for (TPoint P : {TPoint{32, 20}, TPoint{32, 40}, TPoint{20, 50}, TPoint{1, 1}})
            if (H.Pixel(Box.X + 10 + P.X, Box.Y + 5 + P.Y) !=
                BitmapPixel(F->PicClip->Picture(), 65 * (Cell % 6) + P.X, 65 * (Cell / 6) + P.Y))
                return false;
        return true;
    };
    EXPECT_TRUE(Shows(18)) << "White king on a light square";
    H.ClickSquare(2, 1);
    H.ClickSquare(3, 3);
    EXPECT_TRUE(Shows(12)) << "Black king on a light square";
    // The indicator comes back after a repaint.
    H.Expose();
    EXPECT_TRUE(Shows(12));
}

TEST_F(GameTest, PressOnTheSelectedSquareKeepsItsRings)
{
    H.ClickSquare(2, 1);
    H.Frames.clear();
    H.ClickSquare(2, 1);
    EXPECT_EQ(F->Selected.X, 2);
    EXPECT_TRUE(Highlighted(2, 1));
    EXPECT_EQ(RingPixel(1, 3), Blue);
    EXPECT_EQ(RingPixel(3, 3), Blue);
    // Rings off, then on again: only the rings' pixels are drawn, and go out
    // once, in one frame.
    EXPECT_EQ(H.Frames, (std::vector<TFrame>{{ScreenRing(1, 3), ScreenRing(3, 3)}}));
}

TEST_F(GameTest, RefusedSquaresKeepTheSelection)
{
    H.ClickSquare(7, 1);
    for (TPoint P : {TPoint{4, 4}, TPoint{4, 7}, TPoint{7, 8}}) {
        H.ClickSquare(P.X, P.Y);
        EXPECT_EQ(F->Selected.X, 7);
        EXPECT_EQ(F->Selected.Y, 1);
        EXPECT_EQ(F->TargetCount, 2);
        EXPECT_TRUE(Highlighted(7, 1));
        EXPECT_EQ(RingPixel(6, 3), Blue);
        EXPECT_EQ(RingPixel(8, 3), Blue);
    }
    // Beside the squares.
    H.ClickBoard(3, 3);
    H.ClickBoard(598, 594);
    EXPECT_EQ(F->Selected.X, 7);
    EXPECT_EQ(RingPixel(8, 3), Blue);
}

TEST_F(GameTest, AnotherPieceTakesTheHighlight)
{
    H.ClickSquare(2, 1);
    H.ClickSquare(4, 2);
    EXPECT_EQ(F->Selected.X, 4);
    EXPECT_TRUE(Plain(2, 1));
    EXPECT_TRUE(Highlighted(4, 2));
    EXPECT_TRUE(Plain(1, 3)) << "the knight's rings are gone";
    EXPECT_EQ(RingPixel(4, 3), Blue);
    EXPECT_EQ(RingPixel(4, 4), Blue);
}

TEST_F(GameTest, PieceWithoutTargets)
{
    H.ClickSquare(1, 1);
    EXPECT_EQ(F->Selected.X, 1);
    EXPECT_EQ(F->TargetCount, 0);
    EXPECT_TRUE(Highlighted(1, 1));
    H.Frames.clear();
    H.ClickSquare(3, 4);
    H.ClickSquare(1, 8);
    EXPECT_EQ(F->Selected.X, 1);
    EXPECT_EQ(F->Selected.Y, 1);
    EXPECT_TRUE(H.Frames.empty());
}

TEST_F(GameTest, NothingSelectedPressesOnRefusedSquaresDrawNothing)
{
    for (TPoint P : {TPoint{4, 4}, TPoint{4, 7}, TPoint{5, 8}})
        H.ClickSquare(P.X, P.Y);
    H.ClickBoard(5, 5);
    EXPECT_EQ(F->Selected.X, 0);
    EXPECT_TRUE(H.Frames.empty());
}

TEST_F(GameTest, AnyButtonAndModifiersPressAlike)
{
    struct {
        Uint8 Button;
        SDL_Keymod Mods;
    } Presses[] = {{SDL_BUTTON_RIGHT, ModNone}, {SDL_BUTTON_MIDDLE, ModNone}, {SDL_BUTTON_LEFT, ModShift},
                   {SDL_BUTTON_LEFT, ModCtrl}};
    int Column = 1;
    for (auto& P : Presses) {
        TRect R = F->SquareRect(Column, 2);
        H.ClickBoard(R.Left + 30, R.Top + 30, P.Button, P.Mods);
        EXPECT_EQ(F->Selected.X, Column);
        EXPECT_TRUE(Highlighted(Column, 2));
        EXPECT_EQ(RingPixel(Column, 3), Blue);
        ++Column;
    }
    TRect R = F->SquareRect(4, 4);
    H.ClickBoard(R.Left + 30, R.Top + 30, SDL_BUTTON_RIGHT, ModAlt);
    EXPECT_EQ(F->PieceAt(4, 4), 16) << "a right press moves too";
}

TEST_F(GameTest, DoubleClickSecondPressIsAPressOfItsOwn)
{
    TRect R = F->SquareRect(2, 1);
    H.ClickBoard(R.Left + 30, R.Top + 30, SDL_BUTTON_LEFT, ModNone, 1);
    H.ClickBoard(R.Left + 30, R.Top + 30, SDL_BUTTON_LEFT, ModNone, 2);
    EXPECT_EQ(F->Selected.X, 2);
    EXPECT_EQ(F->TargetCount, 2);
    EXPECT_TRUE(Highlighted(2, 1));
    EXPECT_EQ(RingPixel(3, 3), Blue);
}

TEST_F(GameTest, AfterAMovePressesOnTheMoversSideDrawNothing)
{
    H.ClickSquare(2, 1);
    H.ClickSquare(3, 3);
    H.Frames.clear();
    H.ClickSquare(3, 3);   // white's knight, but Black is to move
    H.ClickSquare(4, 4);   // empty
    H.ClickBoard(600, 5);  // beside the squares
    EXPECT_TRUE(H.Frames.empty());
    EXPECT_EQ(F->Selected.X, 0);
    H.ClickSquare(2, 8);
    EXPECT_TRUE(Highlighted(2, 8));
}

TEST_F(GameTest, HitGridHasItsOwnOrigin)
{
    // x 82..85 is drawn in column 1 but counts as column 2.
    H.ClickBoard(83, 100);
    EXPECT_EQ(F->Selected.X, 2);
    EXPECT_EQ(F->Selected.Y, 2);
    // x 10..12, left of the drawn squares, counts as column 1.
    H.ClickBoard(11, 100);
    EXPECT_EQ(F->Selected.X, 1);
}

TEST_F(GameTest, CaptureRingsRedAndTakesThePiece)
{
    Move(5, 2, 5, 4);
    Move(4, 7, 4, 5);
    H.ClickSquare(5, 4);
    EXPECT_EQ(RingPixel(5, 5), Blue);
    EXPECT_EQ(RingPixel(4, 5), Red);
    // The ring lies over the piece to take: its middle still shows the pawn.
    TRect R = F->SquareRect(4, 5);
    EXPECT_EQ(H.BoardPixel(R.Left + 32, R.Top + 32), SheetPixel(F->PicClip, 6, 4, 5, 32, 32));
    EXPECT_EQ(H.BoardPixel(R.Left + 68, R.Top + 32), BitmapPixel(F->FieldBitmap, R.Left + 68, R.Top + 32));
    H.ClickSquare(4, 5);
    EXPECT_EQ(F->PieceAt(4, 5), 16);
    EXPECT_EQ(F->PieceAt(5, 4), 0);
    EXPECT_TRUE(Plain(4, 5));
    EXPECT_EQ(F->Side, 1);
}

TEST_F(GameTest, RingsNeverPileUp)
{
    H.ClickSquare(2, 1);
    TRect R = F->SquareRect(1, 3);
    std::vector<TColor> Once;
    for (int Y = R.Top; Y < R.Bottom; ++Y)
        for (int X = R.Left; X < R.Right; ++X)
            Once.push_back(BitmapPixel(F->BoardBitmap, X, Y));
    F->DrawTargets(true);
    F->DrawTargets(true);
    std::vector<TColor> Thrice;
    for (int Y = R.Top; Y < R.Bottom; ++Y)
        for (int X = R.Left; X < R.Right; ++X)
            Thrice.push_back(BitmapPixel(F->BoardBitmap, X, Y));
    EXPECT_EQ(Once, Thrice);
    // The ring: 3 pixels wide on its left edge, inside untouched.
    EXPECT_EQ(BitmapPixel(F->BoardBitmap, R.Left + 11, R.Top + 32), Blue);
    EXPECT_EQ(BitmapPixel(F->BoardBitmap, R.Left + 13, R.Top + 32), Blue);
    EXPECT_NE(BitmapPixel(F->BoardBitmap, R.Left + 15, R.Top + 32), Blue);
    EXPECT_NE(BitmapPixel(F->BoardBitmap, R.Left + 9, R.Top + 32), Blue);
    EXPECT_EQ(BitmapPixel(F->BoardBitmap, R.Left + 32, R.Top + 12), Blue);
    EXPECT_EQ(BitmapPixel(F->BoardBitmap, R.Left + 52, R.Top + 32), Blue);
    EXPECT_EQ(BitmapPixel(F->BoardBitmap, R.Left + 32, R.Top + 52), Blue);
    EXPECT_EQ(BitmapPixel(F->BoardBitmap, R.Left + 32, R.Top + 32), BitmapPixel(F->FieldBitmap, R.Left + 32, R.Top + 32));
}

TEST_F(GameTest, PointerMovesChangeNothing)
{
    H.ClickSquare(2, 1);
    H.Frames.clear();
    for (int X = 0; X < 700; X += 37)
        H.MoveMouse(X + 85, X / 2 + 85);
    EXPECT_TRUE(H.Frames.empty());
    EXPECT_EQ(F->Selected.X, 2);
}

TEST_F(GameTest, BlackWinsAndTheBannerNamesIt)
{
    BlackTakesTheWhiteKing();
    EXPECT_TRUE(F->GameOver);
    EXPECT_EQ(F->Side, 2) << "the turn passed to the side that lost";
    EXPECT_EQ(F->PieceAt(5, 1), 2);
    // The banner is on the screen, not in BoardBitmap.
    int Red_ = 0, Green = 0, Black = 0, InBitmap = 0;
    for (int Y = 110; Y < 400; Y += 2)
        for (int X = 0; X < 602; X += 2) {
            TColor P = H.BoardPixel(X, Y);
            Red_ += P == Red && Y < 240;
            Green += P == Lime && Y >= 240;
            Black += P == clBlack;
            InBitmap += BitmapPixel(F->BoardBitmap, X, Y) == Red || BitmapPixel(F->BoardBitmap, X, Y) == Lime;
        }
    EXPECT_GT(Red_, 200);
    EXPECT_GT(Green, 200);
    EXPECT_GT(Black, 100) << "the shadow";
    EXPECT_EQ(InBitmap, 0);

    // A repaint shows the final position again; the game stays over.
    H.Expose();
    for (int Y = 110; Y < 400; Y += 5)
        for (int X = 0; X < 602; X += 5)
            ASSERT_EQ(H.BoardPixel(X, Y), BitmapPixel(F->BoardBitmap, X, Y));
    EXPECT_TRUE(F->GameOver);
}

TEST_F(GameTest, WhiteWinsAndTheBannerSaysWhite)
{
    // 1. e2-e4 f7-f6 2. Qd1-h5 g7-g5 3. Qh5-e8 takes the king.
    Move(5, 2, 5, 4);
    Move(6, 7, 6, 6);
    Move(4, 1, 8, 5);
    Move(7, 7, 7, 5);
    Move(8, 5, 5, 8);
    EXPECT_TRUE(F->GameOver);
    EXPECT_EQ(F->Side, 1);
    // "Белые!" is narrower than "Чёрные!": compare the green line's extent.
    int MinX = 602, MaxX = 0;
    for (int Y = 245; Y < 400; ++Y)
        for (int X = 0; X < 602; ++X)
            if (H.BoardPixel(X, Y) == Lime) {
                MinX = std::min(MinX, X);
                MaxX = std::max(MaxX, X);
            }
    ASSERT_LT(MinX, MaxX);
    // Centred on the board box's width (centre 301), 5 pixels left of its shadow.
    EXPECT_NEAR((MinX + MaxX) / 2.0, 301 - 5, 6);
    TCanvas* C = F->PB->Canvas();
    TFont Probe;
    Probe.Assign(*C->Font);
    C->Font->Style = {fsBold};
    C->Font->SetSize(100);
    int White = C->TextWidth("Белые!"), Black = C->TextWidth("Чёрные!");
    C->Font->Assign(Probe);
    EXPECT_LT(White, Black);
    // The ink is the advance width less the side bearings.
    EXPECT_LE(MaxX - MinX, White);
    EXPECT_GT(MaxX - MinX, White - 40);
}

TEST_F(GameTest, PressAfterTheWinStartsANewGameAndSelectsNothing)
{
    BlackTakesTheWhiteKing();
    int Tune = F->LastTune;
    H.Frames.clear();
    // Right button, beside the squares, still a new game.
    H.ClickBoard(5, 595, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(F->GameOver);
    EXPECT_EQ(F->Side, 2);
    EXPECT_EQ(F->PieceAt(5, 1), 11);
    EXPECT_EQ(F->PieceAt(4, 8), 2);
    EXPECT_NE(F->LastTune, Tune);
    ASSERT_FALSE(H.Frames.empty());
    TPoint O = F->PB->ScreenOrigin();
    EXPECT_EQ(H.Presented()[0], Bounds(O.X, O.Y, 602, 598)) << "the whole board box first";
    for (int Y = 0; Y < 598; Y += 7)
        for (int X = 0; X < 602; X += 7)
            ASSERT_EQ(H.BoardPixel(X, Y), BitmapPixel(F->BoardBitmap, X, Y));
    // A press on a white piece now selects it: the previous press did nothing else.
    EXPECT_EQ(F->Selected.X, 0);
    H.ClickSquare(2, 1);
    EXPECT_TRUE(Highlighted(2, 1));
}

TEST_F(GameTest, PressOnAWhitePieceAfterTheWinSelectsNothing)
{
    BlackTakesTheWhiteKing();
    H.ClickSquare(2, 1);
    EXPECT_FALSE(F->GameOver);
    EXPECT_EQ(F->Selected.X, 0);
    EXPECT_TRUE(Plain(2, 1));
}

TEST_F(GameTest, NewGameButtonAfterTheWin)
{
    BlackTakesTheWhiteKing();
    H.ClickControl(F->Button1);
    EXPECT_FALSE(F->GameOver);
    EXPECT_EQ(F->Side, 2);
    for (int Y = 100; Y < 420; Y += 3)
        for (int X = 0; X < 602; X += 3)
            ASSERT_EQ(H.BoardPixel(X, Y), BitmapPixel(F->BoardBitmap, X, Y));
    EXPECT_EQ(F->PieceAt(5, 1), 11);
    EXPECT_EQ(F->PieceAt(8, 4), 0);
}

TEST_F(GameTest, NewGameDuringASelectionDropsItAndItsRings)
{
    Move(5, 2, 5, 4);
    H.ClickSquare(7, 8);
    ASSERT_EQ(RingPixel(6, 6), Blue);
    H.ClickControl(F->Button1);
    EXPECT_EQ(F->Selected.X, 0);
    EXPECT_EQ(F->TargetCount, 0);
    EXPECT_TRUE(Plain(7, 8));
    EXPECT_TRUE(Plain(6, 6));
    EXPECT_TRUE(Plain(8, 6));
    EXPECT_EQ(F->Side, 2);
    // The old rings' squares are no targets now: a press there moves nothing.
    H.ClickSquare(6, 6);
    EXPECT_EQ(F->PieceAt(6, 6), 0);
    EXPECT_EQ(F->PieceAt(7, 8), 5);
}

TEST_F(GameTest, NewGameRedrawsOnlyChangedSquares)
{
    Move(5, 2, 5, 4);
    H.Frames.clear();
    H.ClickControl(F->Button1);
    std::vector<TRect> Sent = H.Presented(), Squares;
    for (const TRect& R : Sent)
        if (R.Width() == 73 && R.Height() == 73)
            Squares.push_back(R);
    EXPECT_EQ(Squares, (std::vector<TRect>{ScreenSquare(5, 2), ScreenSquare(5, 4)}));
    // Black to move before: the turn box shows White again.
    TPoint Box = F->PB2->ScreenOrigin();
    const TRect King = Bounds(Box.X + 10, Box.Y + 5, 65, 65);
    EXPECT_NE(std::find(Sent.begin(), Sent.end(), King), Sent.end());

    // White to move already: the turn box is not drawn again.
    H.Frames.clear();
    H.ClickControl(F->Button1);
    F->SetSide(2);
    F->ShowFrame();
    Sent = H.Presented();
    EXPECT_EQ(std::find(Sent.begin(), Sent.end(), King), Sent.end());
}

TEST(SquareAt, PixelTable)
{
    TGameHarness H(1024, 768);
    ASSERT_TRUE(H.Initialized);
    H.Create();
    TForm1* F = H.Form();
    struct {
        int X, Y, Column, Row;
    } Cases[] = {{10, 8, 1, 1},    {9, 8, 0, 0},     {10, 7, 0, 0},    {81, 79, 1, 1},   {82, 80, 2, 2},
                 {592, 590, 8, 8}, {593, 300, 0, 0}, {300, 591, 0, 0}, {85, 84, 2, 2},   {12, 11, 1, 1},
                 {596, 595, 0, 0}, {154, 152, 2, 2}, {155, 153, 3, 3}, {520, 518, 8, 8}, {-5, 40, 0, 0},
                 {0, 0, 0, 0},     {601, 597, 0, 0}};
    for (auto& C : Cases) {
        TPoint S = F->SquareAt(C.X, C.Y);
        EXPECT_EQ(S.X, C.Column) << C.X << "," << C.Y;
        EXPECT_EQ(S.Y, C.Row) << C.X << "," << C.Y;
    }
}

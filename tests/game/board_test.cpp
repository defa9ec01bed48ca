// The board model and its drawing: codes, squares, the sheets and SetSquare.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class BoardTest : public StartedGameTest {
protected:
    // The square R of BoardBitmap holds Fresh's pixels, and the screen BoardBitmap's.
    void ExpectSquareShows(const TRect& R, TBitmap& Fresh)
    {
        int Wrong = 0;
        for (int Y = R.Top; Y < R.Bottom; ++Y)
            for (int X = R.Left; X < R.Right; ++X) {
                const TColor Shown = BitmapPixel(F->BoardBitmap, X, Y);
                if ((Shown != BitmapPixel(&Fresh, X, Y) || H.BoardPixel(X, Y) != Shown) && ++Wrong <= 3)
                    ADD_FAILURE() << "pixel (" << X - R.Left << ", " << Y - R.Top << ") of the square";
            }
        EXPECT_EQ(Wrong, 0);
    }

    // The sheet cell's pixel as a square shows it.
    TColor CellPixel(TPicClip* Sheet, int Cell, int X, int Y)
    {
        return BitmapPixel(Sheet->Picture(), 65 * (Cell % 6) + X, 65 * (Cell / 6) + Y);
    }

    // Does the screen show the square exactly as BoardBitmap holds it?
    bool ScreenShowsBitmap(int Column, int Row)
    {
        TRect R = F->SquareRect(Column, Row);
        for (int Y = R.Top; Y < R.Bottom; Y += 4)
            for (int X = R.Left; X < R.Right; X += 4)
                if (H.BoardPixel(X, Y) != BitmapPixel(F->BoardBitmap, X, Y))
                    return false;
        return true;
    }

};

} // namespace

TEST(PieceCodes, PieceAtOffTheBoardAndCellNumbers)
{
    TGameHarness H(1024, 768);
    ASSERT_TRUE(H.Initialized);
    H.Create();
    TForm1* F = H.Form();
    // Before the first game: empty board, no side.
    for (int X = 1; X <= 8; ++X)
        for (int Y = 1; Y <= 8; ++Y)
            EXPECT_EQ(F->PieceAt(X, Y), 0);
    EXPECT_EQ(F->Side, 0);
    for (TPoint P : {TPoint{0, 0}, TPoint{9, 4}, TPoint{4, 0}, TPoint{4, 9}, TPoint{-1, 3}})
        EXPECT_EQ(F->PieceAt(P.X, P.Y), 255) << P.X << "," << P.Y;

    struct {
        std::uint8_t Code;
        int Column, Row, Cell;
    } Cells[] = {{11, 5, 1, 18}, {1, 5, 8, 0}, {16, 1, 2, 11}, {6, 1, 7, 17},
                 {12, 4, 1, 7},  {2, 4, 8, 13}, {13, 1, 1, 20}, {5, 2, 8, 16}, {5, 7, 8, 4}};
    for (auto& C : Cells)
        EXPECT_EQ(F->PieceCell(C.Code, C.Column, C.Row), C.Cell) << int(C.Code);

    EXPECT_EQ(F->SquareRect(1, 1), Rect(13, 12, 86, 85));
    EXPECT_EQ(F->SquareRect(8, 8), Rect(524, 523, 597, 596));
    EXPECT_EQ(F->SquareRect(2, 3), Rect(86, 158, 159, 231));
}

TEST_F(BoardTest, InitialPositionAfterTheFirstActivation)
{
    const std::uint8_t Expected[8][8] = {
        {13, 15, 14, 12, 11, 14, 15, 13}, {16, 16, 16, 16, 16, 16, 16, 16}, {}, {}, {}, {},
        {6, 6, 6, 6, 6, 6, 6, 6},         {3, 5, 4, 2, 1, 4, 5, 3}};
    for (int Row = 1; Row <= 8; ++Row)
        for (int Column = 1; Column <= 8; ++Column)
            EXPECT_EQ(F->PieceAt(Column, Row), Expected[Row - 1][Column - 1]) << Column << "," << Row;
    EXPECT_EQ(F->Side, 2);
    EXPECT_FALSE(F->GameOver);
    for (int Row = 1; Row <= 8; ++Row)
        for (int Column = 1; Column <= 8; ++Column)
            EXPECT_TRUE(ScreenShowsBitmap(Column, Row)) << Column << "," << Row;
}

TEST_F(BoardTest, SquareShowsTheBoardImageThenTheCellOfItsPiece)
{
    // White king on (5,1), a light square: cell 18.
    TRect R = F->SquareRect(5, 1);
    for (TPoint P : {TPoint{0, 0}, TPoint{32, 32}, TPoint{64, 64}, TPoint{10, 40}})
        EXPECT_EQ(H.BoardPixel(R.Left + P.X, R.Top + P.Y), CellPixel(F->PicClip, 18, P.X, P.Y));
    // The 8-pixel strips right of and below the cell keep the board image.
    for (int I = 0; I < 73; I += 6) {
        EXPECT_EQ(H.BoardPixel(R.Left + 65 + I % 8, R.Top + I), BitmapPixel(F->FieldBitmap, R.Left + 65 + I % 8, R.Top + I));
        EXPECT_EQ(H.BoardPixel(R.Left + I, R.Top + 65 + I % 8), BitmapPixel(F->FieldBitmap, R.Left + I, R.Top + 65 + I % 8));
    }
    // A dark square with a black piece: (4,8) is light, (5,8) dark, cell 0.
    TRect K = F->SquareRect(5, 8);
    EXPECT_EQ(H.BoardPixel(K.Left + 32, K.Top + 32), CellPixel(F->PicClip, 0, 32, 32));
    EXPECT_EQ(H.BoardPixel(K.Left + 1, K.Top + 1), RGB(117, 116, 116));
}

TEST_F(BoardTest, SetSquareDrawsOnlyAChange)
{
    F->SetSquare(5, 1, 11);  // already there
    F->ShowFrame();
    EXPECT_TRUE(H.Frames.empty());
    F->SetSquare(4, 4, 12);
    F->ShowFrame();
    EXPECT_EQ(H.Frames, std::vector<TFrame>{{ScreenSquare(4, 4)}});
    EXPECT_EQ(F->PieceAt(4, 4), 12);
    TRect R = F->SquareRect(4, 4);
    EXPECT_EQ(H.BoardPixel(R.Left + 32, R.Top + 32), CellPixel(F->PicClip, F->PieceCell(12, 4, 4), 32, 32));
    EXPECT_TRUE(ScreenShowsBitmap(4, 4));
}

TEST_F(BoardTest, SetSquareZeroErasesToTheBoardImage)
{
    F->SetSquare(4, 1, 0);
    EXPECT_EQ(F->PieceAt(4, 1), 0);
    TRect R = F->SquareRect(4, 1);
    for (int Y = R.Top; Y < R.Bottom; Y += 3)
        for (int X = R.Left; X < R.Right; X += 3) {
            ASSERT_EQ(BitmapPixel(F->BoardBitmap, X, Y), BitmapPixel(F->FieldBitmap, X, Y));
            ASSERT_EQ(H.BoardPixel(X, Y), BitmapPixel(F->FieldBitmap, X, Y));
        }
}

TEST_F(BoardTest, SetSquareOffTheBoardChangesNothing)
{
    for (TPoint P : {TPoint{0, 1}, TPoint{1, 0}, TPoint{9, 1}, TPoint{1, 9}, TPoint{-3, 4}})
        F->SetSquare(P.X, P.Y, 12);
    F->ShowFrame();
    EXPECT_TRUE(H.Frames.empty());
    for (int X = 1; X <= 8; ++X)
        for (int Y = 3; Y <= 6; ++Y)
            EXPECT_EQ(F->PieceAt(X, Y), 0);
}

TEST_F(BoardTest, ExposureRepaintsTheWholeBitmap)
{
    // Scribble on the screen only; the repaint brings BoardBitmap back.
    F->PB->Canvas()->Brush->Color = clRed;
    F->PB->Canvas()->FillRect(Rect(0, 0, 602, 598));
    EXPECT_EQ(H.BoardPixel(300, 300), clRed);
    H.Expose();
    // One frame of the whole window, the scribble's rectangle taken in.
    EXPECT_EQ(H.Frames, std::vector<TFrame>{{Rect(0, 0, 1024, 768)}});
    for (int Row = 1; Row <= 8; ++Row)
        for (int Column = 1; Column <= 8; ++Column)
            EXPECT_TRUE(ScreenShowsBitmap(Column, Row));
    EXPECT_EQ(H.BoardPixel(2, 597), BitmapPixel(F->BoardBitmap, 2, 597));
}

TEST(BoardDrawing, FirstGameDrawsOnlyTheThirtyTwoPieces)
{
    TGameHarness H(1024, 768);
    ASSERT_TRUE(H.Initialized);
    H.Create();
    TForm1* F = H.Form();
    H.Frames.clear();
    F->NewGame();
    F->ShowFrame();
    ASSERT_EQ(H.Frames.size(), 1u);
    std::vector<TRect> Squares;
    TPoint O = F->PB->ScreenOrigin();
    for (const TRect& R : H.Frames[0])
        if (R.Width() == 73 && R.Height() == 73)
            Squares.push_back(Rect(R.Left - O.X, R.Top - O.Y, R.Right - O.X, R.Bottom - O.Y));
    ASSERT_EQ(Squares.size(), 32u);
    for (int Column = 1; Column <= 8; ++Column)
        for (int Row : {1, 2, 7, 8})
            EXPECT_NE(std::find(Squares.begin(), Squares.end(), F->SquareRect(Column, Row)), Squares.end());
}

TEST(BoardDrawing, BitmapsAreIndependentCopies)
{
    TGameHarness H(1024, 768);
    ASSERT_TRUE(H.Initialized);
    H.Create();
    TForm1* F = H.Form();
    ASSERT_NE(F->BoardBitmap, nullptr);
    EXPECT_EQ(F->BoardBitmap->Width(), F->FieldBitmap->Width());
    EXPECT_EQ(F->BoardBitmap->Height(), F->FieldBitmap->Height());
    TColor Before = BitmapPixel(F->FieldBitmap, 40, 40);
    F->BoardBitmap->Canvas()->SetPixel(40, 40, clRed);
    EXPECT_EQ(BitmapPixel(F->FieldBitmap, 40, 40), Before);
}

TEST_F(BoardTest, BoardBoxCanvasIsClippedToTheBox)
{
    TPoint O = F->PB->ScreenOrigin();
    TColor Left = H.Pixel(O.X - 1, O.Y + 100), Right = H.Pixel(O.X + 602, O.Y + 100);
    TColor Below = H.Pixel(O.X + 100, O.Y + 598);
    F->PB->Canvas()->Brush->Color = clRed;
    F->PB->Canvas()->FillRect(Rect(-50, -50, 700, 700));
    EXPECT_EQ(H.BoardPixel(0, 0), clRed);
    EXPECT_EQ(H.BoardPixel(601, 597), clRed);
    EXPECT_EQ(H.Pixel(O.X - 1, O.Y + 100), Left);
    EXPECT_EQ(H.Pixel(O.X + 602, O.Y + 100), Right);
    EXPECT_EQ(H.Pixel(O.X + 100, O.Y + 598), Below);
    F->ShowFrame();
    EXPECT_EQ(H.Frames, std::vector<TFrame>{{Bounds(O.X, O.Y, 602, 598)}});
}

// A ring drawn again on a square whose picture changed in the same event, or
// drawn over a ring of the other colour: the screen shows BoardBitmap, and
// BoardBitmap the square composed afresh (board image, piece, ring), pixel
// for pixel.
TEST_F(BoardTest, RingsOverSquaresThatChangedInTheSameEvent)
{
    struct TCase {
        const char* What;
        std::uint8_t Before, After;  // the square's code before and after the change
        bool EmptyBefore, EmptyAfter;  // the ring's colour before and after
    } Cases[] = {
        {"a piece comes onto a blue-ringed square", 0, 14, true, false},
        {"the piece under a red ring goes", 16, 0, false, true},
        {"another piece under a red ring", 16, 3, false, false},
        {"a blue ring becomes red over the same empty square", 0, 0, true, false},
        {"a red ring becomes blue over the same piece", 15, 15, false, true},
    };
    const int Column = 4, Row = 5;
    const TRect R = F->SquareRect(Column, Row);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        F->SetSquare(Column, Row, C.Before);
        F->Targets[0] = TTarget{Column, Row, C.EmptyBefore};
        F->TargetCount = 1;
        F->DrawTargets(true);
        F->ShowFrame();
        // One event: the rings go, the square changes, the rings come back.
        F->DrawTargets(false);
        F->SetSquare(Column, Row, C.After);
        F->Targets[0].Empty = C.EmptyAfter;
        F->DrawTargets(true);
        F->ShowFrame();

        TBitmap Fresh;
        Fresh.Assign(F->FieldBitmap);
        if (C.After != 0)
            F->PicClip->Draw(Fresh.Canvas(), R.Left, R.Top, F->PieceCell(C.After, Column, Row));
        TCanvas* Canvas = Fresh.Canvas();
        Canvas->Brush->Style = bsClear;
        Canvas->Pen->Color = C.EmptyAfter ? RGB(0, 0, 255) : RGB(255, 0, 0);
        Canvas->Pen->Width = 3;
        Canvas->Ellipse(R.Left + 12, R.Top + 12, R.Right - 20, R.Bottom - 20);
        ExpectSquareShows(R, Fresh);
        EXPECT_EQ(BitmapPixel(F->BoardBitmap, R.Left + 32, R.Top + 12), C.EmptyAfter ? RGB(0, 0, 255) : RGB(255, 0, 0));
        F->DrawTargets(false);
        F->TargetCount = 0;
        F->ShowFrame();
    }
}

// Rings taken away by the press that moves the queen, over empty squares and
// over the pieces it could take: the screen shows BoardBitmap, and
// BoardBitmap each square composed afresh without its ring, pixel for pixel.
TEST_F(BoardTest, RingsTakenAwayLeaveTheSquaresAsComposedAfresh)
{
    H.EmptyBoard();
    F->SetSquare(4, 4, 12);
    F->SetSquare(4, 7, 6);
    F->SetSquare(7, 7, 3);
    F->SetSquare(1, 4, 5);
    F->SetSquare(8, 6, 1);   // the kings out of the queen's reach: no banner
    F->SetSquare(8, 8, 11);
    H.ClickSquare(4, 4);
    ASSERT_EQ(F->TargetCount, 25);
    std::vector<TTarget> Ringed(F->Targets.begin(), F->Targets.begin() + F->TargetCount);
    ASSERT_EQ(std::count_if(Ringed.begin(), Ringed.end(), [](const TTarget& T) { return !T.Empty; }), 3);
    H.ClickSquare(7, 7);
    ASSERT_EQ(F->TargetCount, 0);
    ASSERT_EQ(F->PieceAt(7, 7), 12);
    ASSERT_FALSE(F->GameOver);
    for (const TTarget& T : Ringed) {
        SCOPED_TRACE("square (" + std::to_string(T.X) + ", " + std::to_string(T.Y) + ")");
        const TRect R = F->SquareRect(T.X, T.Y);
        TBitmap Fresh;
        Fresh.Assign(F->FieldBitmap);
        if (std::uint8_t Code = F->PieceAt(T.X, T.Y); Code != 0)
            F->PicClip->Draw(Fresh.Canvas(), R.Left, R.Top, F->PieceCell(Code, T.X, T.Y));
        ExpectSquareShows(R, Fresh);
    }
}

// Drawing the board square by square, the selection and rings, the turn box
// and the winner banner.
#include "Unit1.h"

int TForm1::PieceCell(std::uint8_t Code, int Column, int Row)
{
    bool Light = Column % 2 == Row % 2;
    return (Code % 10 - 1) + 6 * (Code / 10) + (Light ? 12 : 0);
}

TRect TForm1::SquareRect(int Column, int Row)
{
    int Left = 13 + 73 * (Column - 1), Top = 12 + 73 * (Row - 1);
    return Rect(Left, Top, Left + 73, Top + 73);
}

void TForm1::DrawSquare(int Column, int Row, TPicClip* Sheet, const TColor* Ring)
{
    // Without a board image there is nothing to compose the square from.
    if (!BoardBitmap || !FieldBitmap)
        return;
    TRect R = SquareRect(Column, Row);
    TCanvas* Canvas = BoardBitmap->Canvas();
    Canvas->CopyRect(R, FieldBitmap->Canvas(), R);
    if (std::uint8_t Code = PieceAt(Column, Row); Code != 0)
        Sheet->Draw(Canvas, R.Left, R.Top, PieceCell(Code, Column, Row));
    if (Ring) {
        Canvas->Brush->Style = bsClear;
        Canvas->Pen->Color = *Ring;
        Canvas->Pen->Width = 3;
        Canvas->Ellipse(R.Left + 12, R.Top + 12, R.Right - 20, R.Bottom - 20);
    }
    PB->Canvas()->CopyRect(R, Canvas, R);
}

void TForm1::SetSquare(int Column, int Row, std::uint8_t Code)
{
    if (Column < 1 || Column > 8 || Row < 1 || Row > 8)
        return;
    if (Board[Column - 1][Row - 1] == Code)
        return;
    Board[Column - 1][Row - 1] = Code;
    DrawSquare(Column, Row, PicClip, nullptr);
}

void TForm1::PBPaint(TObject*)
{
    if (BoardBitmap)
        PB->Canvas()->Draw(0, 0, BoardBitmap);
}

void TForm1::ShowBoardBitmap()
{
    TRect All = Rect(0, 0, ClientWidth(), ClientHeight());
    PB->Canvas()->CopyRect(All, BoardBitmap ? BoardBitmap->Canvas() : nullptr, All);
}

void TForm1::SelectSquare(TPoint Square)
{
    if (Square.X == Selected.X && Square.Y == Selected.Y)
        return;
    std::uint8_t P = PieceAt(Square.X, Square.Y);
    if (P == 0 || P / 10 != Side * 5 / 10)
        return;
    if (Selected.X > 0 && Selected.Y > 0)
        DrawSquare(Selected.X, Selected.Y, PicClip, nullptr);
    Selected = Square;
    DrawSquare(Selected.X, Selected.Y, PicClipSel, nullptr);
}

void TForm1::DrawTargets(bool WithRings)
{
    static const TColor Blue = RGB(0, 0, 255), Red = RGB(255, 0, 0);
    const int Count = TargetCount;
    for (int K = 1; K <= Count; ++K) {
        const TTarget& T = Targets[K - 1];
        DrawSquare(T.X, T.Y, PicClip, WithRings ? (T.Empty ? &Blue : &Red) : nullptr);
    }
}

void TForm1::SetSide(int ASide)
{
    if (ASide == Side)
        return;
    Side = ASide;
    PicClip->Draw(PB2->Canvas(), PB2->Width() / 2 - 32, PB2->Height() / 2 - 32, 6 * Side + 6);
}

void TForm1::PB2Paint(TObject*)
{
    PicClip->Draw(PB2->Canvas(), PB2->Width() / 2 - 32, PB2->Height() / 2 - 32, 6 * Side + 6);
}

void TForm1::ShowWinner()
{
    GameOver = true;
    TCanvas* Canvas = PB->Canvas();
    TFont Saved;
    Saved.Assign(*Canvas->Font);
    TBrushStyle SavedBrush = Canvas->Brush->Style;

    // Only the letters are drawn, straight on the screen: BoardBitmap keeps
    // the final position, so any repaint takes the banner away.
    Canvas->Brush->Style = bsClear;
    Canvas->Font->Name = Font()->Name;
    Canvas->Font->Style = {fsBold};
    auto Line = [&](const std::string& Text, int Points, int Top, TColor Colour) {
        Canvas->Font->SetSize(Points);
        int X = PB->Width() / 2 - Canvas->TextWidth(Text) / 2;
        Canvas->Font->Color = clBlack;
        Canvas->TextOut(X, Top, Text);
        Canvas->Font->Color = Colour;
        Canvas->TextOut(X - 5, Top - 5, Text);
    };
    Line("Победили", 80, 120, RGB(255, 0, 0));
    Line(Side == 2 ? "Чёрные!" : "Белые!", 100, 250, RGB(0, 255, 0));

    Canvas->Font->Assign(Saved);
    Canvas->Brush->Style = SavedBrush;
}

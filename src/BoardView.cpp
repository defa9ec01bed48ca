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

namespace {

// The ring inside a square: its bounding rectangle and its pen.
TRect RingBox(const TRect& Square)
{
    return Rect(Square.Left + 12, Square.Top + 12, Square.Right - 20, Square.Bottom - 20);
}

void RingPen(TCanvas* Canvas, TColor Colour)
{
    Canvas->Brush->Style = bsClear;
    Canvas->Pen->Color = Colour;
    Canvas->Pen->Width = 3;
}

} // namespace

void TForm1::DrawSquare(int Column, int Row, TPicClip* Sheet, const TColor* Ring)
{
    // Without a board image there is nothing to compose the square from.
    if (!BoardBitmap || !FieldBitmap)
        return;
    TRect R = SquareRect(Column, Row);
    TCanvas* Canvas = BoardBitmap->Canvas();
    std::uint8_t Code = PieceAt(Column, Row);
    TSquareView& View = Shown[Column - 1][Row - 1];
    bool Inside = Rect(0, 0, BoardBitmap->Width(), BoardBitmap->Height()).Contains(R) &&
                  Rect(0, 0, FieldBitmap->Width(), FieldBitmap->Height()).Contains(R);
    if (Inside && View.Known && View.Code == Code && Code != 0 && View.Sheet != Sheet && !View.Ringed && !Ring) {
        // The same piece from the other sheet: its cell covers all that changes.
        int Cell = PieceCell(Code, Column, Row);
        Sheet->Draw(Canvas, R.Left, R.Top, Cell);
        TRect Piece = Bounds(R.Left, R.Top, Sheet->CellWidth(), Sheet->CellHeight());
        PB->Canvas()->CopyRect(Piece, Canvas, Piece);
        View.Sheet = Sheet;
        return;
    }
    if (Inside && View.Known && View.Code == Code && (Code == 0 || View.Sheet == Sheet)) {
        // Its picture is there already: only the ring changes, if anything.
        bool Same = Ring ? View.Ringed && View.Ring == *Ring : !View.Ringed;
        if (Same)
            return;
        if (View.Ringed)
            TakeRingAway(Column, Row, Sheet);
        View.Ringed = Ring != nullptr;
        if (!Ring)
            return;
        View.Ring = *Ring;
        // The screen gets the ring's pixels alone: nothing to copy where
        // BoardBitmap keeps its pixels on the screen.
        TRect Box = RingBox(R);
        RingPen(Canvas, *Ring);
        Canvas->Ellipse(Box.Left, Box.Top, Box.Right, Box.Bottom);
        RingPen(PB->Canvas(), *Ring);
        PB->Canvas()->CopyEllipse(Box.Left, Box.Top, Box.Right, Box.Bottom, Canvas, Box.Left, Box.Top, R);
        return;
    }
    Canvas->CopyRect(R, FieldBitmap->Canvas(), R);
    if (Code != 0)
        Sheet->Draw(Canvas, R.Left, R.Top, PieceCell(Code, Column, Row));
    if (Ring) {
        TRect Box = RingBox(R);
        RingPen(Canvas, *Ring);
        Canvas->Ellipse(Box.Left, Box.Top, Box.Right, Box.Bottom);
    }
    PB->Canvas()->CopyRect(R, Canvas, R);
    View = TSquareView{Inside, Code, Sheet, Ring != nullptr, Ring ? *Ring : 0};
}

void TForm1::TakeRingAway(int Column, int Row, TPicClip* Sheet)
{
    TRect R = SquareRect(Column, Row), Box = RingBox(R);
    TCanvas* Canvas = BoardBitmap->Canvas();
    RingPen(Canvas, Shown[Column - 1][Row - 1].Ring);
    RingPen(PB->Canvas(), clBlack);
    // The screen copies the ring's pixels from BoardBitmap, which costs
    // nothing where BoardBitmap is shown in place.
    std::uint8_t Code = PieceAt(Column, Row);
    Canvas->CopyEllipse(Box.Left, Box.Top, Box.Right, Box.Bottom, FieldBitmap->Canvas(), Box.Left, Box.Top, R);
    if (Code != 0) {
        // The piece's cell covers the square's top left corner.
        TRect Cell = Sheet->CellBounds(PieceCell(Code, Column, Row));
        Canvas->CopyEllipse(Box.Left, Box.Top, Box.Right, Box.Bottom, Sheet->Picture()->Canvas(),
                            Cell.Left + (Box.Left - R.Left), Cell.Top + (Box.Top - R.Top),
                            Bounds(R.Left, R.Top, Cell.Width(), Cell.Height()));
    }
    PB->Canvas()->CopyEllipse(Box.Left, Box.Top, Box.Right, Box.Bottom, Canvas, Box.Left, Box.Top, R);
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

namespace {

// A line of the winner banner.
struct TBannerLine {
    const char* Text;
    int Points;
    int Top;
    TColor Colour;
};
constexpr TBannerLine Won{"Победили", 80, 120, RGB(255, 0, 0)};
constexpr TBannerLine BlackWon{"Чёрные!", 100, 250, RGB(0, 255, 0)};
constexpr TBannerLine WhiteWon{"Белые!", 100, 250, RGB(0, 255, 0)};

// The banner's font for a line, in the form's face.
void BannerFont(TFont& F, const TFont& FormFont, const TBannerLine& Line)
{
    F.Name = FormFont.Name;
    F.Style = {fsBold};
    F.SetSize(Line.Points);
    F.Color = Line.Colour;
}

} // namespace

void TForm1::PrepareBanner()
{
    for (const TBannerLine& Line : {Won, BlackWon, WhiteWon}) {
        TFont F;
        F.Assign(*PB->Canvas()->Font);
        BannerFont(F, *Font(), Line);
        PB->DrawsText(F, Line.Text);
    }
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
    for (const TBannerLine& Line : {Won, Side == 2 ? BlackWon : WhiteWon}) {
        BannerFont(*Canvas->Font, *Font(), Line);
        int X = PB->Width() / 2 - Canvas->TextWidth(Line.Text) / 2;
        Canvas->TextOutOver(X - 5, Line.Top - 5, Line.Text, clBlack, X, Line.Top);
    }

    Canvas->Font->Assign(Saved);
    Canvas->Brush->Style = SavedBrush;
}

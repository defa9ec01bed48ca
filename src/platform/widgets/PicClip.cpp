#include "PicClip.h"

TPicClip::TPicClip(TComponent* AOwner) : TComponent(AOwner), FPicture(new TBitmap) {}

TPicClip::~TPicClip() { delete FPicture; }

int TPicClip::CellWidth() const { return Cols > 0 ? FPicture->Width() / Cols : 0; }

int TPicClip::CellHeight() const { return Rows > 0 ? FPicture->Height() / Rows : 0; }

TRect TPicClip::CellBounds(int Index) const
{
    int W = CellWidth(), H = CellHeight();
    return Bounds(W * (Index % Cols), H * (Index / Cols), W, H);
}

void TPicClip::Draw(TCanvas* Canvas, int X, int Y, int Index)
{
    if (!Canvas || Index < 0 || Index >= Cols * Rows)
        return;
    TRect Cell = CellBounds(Index);
    Canvas->CopyRect(Bounds(X, Y, Cell.Width(), Cell.Height()), FPicture->Canvas(), Cell);
}

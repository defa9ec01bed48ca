// A picture cut into a grid of equal cells, drawn one cell at a time.
#pragma once

#include "Controls.h"
#include "Graphics.h"

class TPicClip : public TComponent {
public:
    explicit TPicClip(TComponent* AOwner);
    ~TPicClip() override;

    TBitmap* Picture() { return FPicture; }
    int Cols = 1;
    int Rows = 1;
    bool Masked = true;  // only opaque drawing is supported; kept for the form description

    int CellWidth() const;
    int CellHeight() const;
    // Where cell Index (row by row from 0) lies in the picture.
    TRect CellBounds(int Index) const;
    // Cell Index (row by row from 0) with its top-left corner at (X, Y), opaque
    // and unscaled; an index outside the grid draws nothing.
    void Draw(TCanvas* Canvas, int X, int Y, int Index);

private:
    TBitmap* FPicture;
};

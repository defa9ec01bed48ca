// An ellipse's pixels as its definition gives them, for the tests that check
// what Ellipse draws and CopyEllipse copies.
#pragma once

// Each device pixel tested on its own: the path runs through the centres of
// the bounding rectangle's edge pixels, the pen straddles it.
struct TReferenceEllipse {
    int X1, Y1, X2, Y2;  // logical, X1 <= X2, Y1 <= Y2
    int Pen;             // logical width
    int Scale;

    // 0 outside, 1 on the pen, 2 inside (filled when the brush is solid);
    // X and Y are device pixels of the canvas.
    int At(int X, int Y) const
    {
        const double W = (X2 - X1) * Scale, H = (Y2 - Y1) * Scale;
        const double Cx = (W - 1) / 2.0, Cy = (H - 1) / 2.0, Half = Pen * Scale / 2.0;
        const double Px = X - X1 * Scale, Py = Y - Y1 * Scale;
        auto In = [&](double Ra, double Rb) {
            if (Ra <= 0 || Rb <= 0)
                return false;
            double Dx = (Px - Cx) / Ra, Dy = (Py - Cy) / Rb;
            return Dx * Dx + Dy * Dy <= 1.0;
        };
        const bool Inner = In(Cx - Half, Cy - Half);
        return Inner ? 2 : In(Cx + Half, Cy + Half) ? 1 : 0;
    }
};

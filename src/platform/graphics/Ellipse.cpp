#include "Ellipse.h"

#include "Scale.h"

#include <algorithm>
#include <cmath>

namespace {

std::unique_ptr<TEllipseShape> MakeShape(int W, int H, int PenWidth, int Sc, bool Fill)
{
    const double Cx = (W - 1) / 2.0, Cy = (H - 1) / 2.0;
    const double A = (W - 1) / 2.0, B = (H - 1) / 2.0;
    const double Half = PenWidth / 2.0;
    auto Shape = std::make_unique<TEllipseShape>();
    Shape->Reach = TScale(Sc).Covering(int(std::ceil(Half))) * Sc;
    Shape->Width = W + 2 * Shape->Reach;
    Shape->Height = H + 2 * Shape->Reach;
    Shape->Pen = TMask(Shape->Width, Shape->Height);
    if (Fill)
        Shape->Inside = TMask(Shape->Width, Shape->Height);
    auto Inside = [&](double Px, double Py, double Ra, double Rb) {
        if (Ra <= 0 || Rb <= 0)
            return false;
        const double Dx = (Px - Cx) / Ra, Dy = (Py - Cy) / Rb;
        return Dx * Dx + Dy * Dy <= 1.0;
    };
    // Half the width of an ellipse's row at height Y (negative: none there).
    auto HalfRow = [&](double Y, double Ra, double Rb) {
        if (Ra <= 0 || Rb <= 0)
            return -1.0;
        const double Dy = (Y - Cy) / Rb;
        return Dy * Dy > 1.0 ? -1.0 : Ra * std::sqrt(1.0 - Dy * Dy);
    };
    const int R = Shape->Reach, Left = -R, Right = W + R;
    for (int Y = -R; Y < H + R; ++Y) {
        std::uint8_t* PenRow = Shape->Pen.Row(Y + R) + R;
        std::uint8_t* InsideRow = Fill ? Shape->Inside.Row(Y + R) + R : nullptr;
        // Only the pixels near the outline are tested one by one; a pixel
        // beyond the outer row or well inside the inner one is decided whole.
        const double Outer = HalfRow(Y, A + Half, B + Half);
        if (Outer < 0)
            continue;
        const double Inner = HalfRow(Y, A - Half, B - Half);
        const int From = std::max(Left, int(std::floor(Cx - Outer)) - 1);
        const int To = std::min(Right - 1, int(std::ceil(Cx + Outer)) + 1);
        const int HoleFrom = Inner < 0 ? To + 1 : int(std::ceil(Cx - Inner)) + 1;
        const int HoleTo = Inner < 0 ? To : int(std::floor(Cx + Inner)) - 1;
        for (int X = From; X <= To; ++X) {
            if (X >= HoleFrom && X <= HoleTo) {
                if (!Fill) {
                    X = HoleTo;
                    continue;
                }
                InsideRow[X] = 0xFF;
                continue;
            }
            const bool InOuter = Inside(X, Y, A + Half, B + Half);
            const bool InInner = Inside(X, Y, A - Half, B - Half);
            if (InOuter && !InInner)
                PenRow[X] = 0xFF;
            else if (InInner && Fill)
                InsideRow[X] = 0xFF;
        }
    }
    return Shape;
}

} // namespace

const TEllipseShape& TEllipseShapes::Get(int W, int H, int PenWidth, int Sc, bool Fill)
{
    const TKey Key{W, H, PenWidth, Sc, Fill};
    auto Found = FMade.find(Key);
    if (Found != FMade.end())
        return *Found->second;
    // A program draws few sizes; a long run of others starts afresh.
    if (FMade.size() >= 64)
        FMade.clear();
    return *FMade.emplace(Key, MakeShape(W, H, PenWidth, Sc, Fill)).first->second;
}

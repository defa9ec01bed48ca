#include "graphics/Ellipse.h"

#include "core/Scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::unique_ptr<TEllipseShape> MakeShape(int W, int H, int PenWidth, int Sc, bool Fill)
{
    const double Cx = (W - 1) / 2.0, Cy = (H - 1) / 2.0;
    const double A = (W - 1) / 2.0, B = (H - 1) / 2.0;
    const double Half = PenWidth / 2.0;
    const int R = TScale(Sc).Covering(int(std::ceil(Half))) * Sc;
    std::vector<TRect> PenRuns, InsideRuns;
    // A pixel of a part at (X, Y), joined to the run it continues.
    auto Add = [](std::vector<TRect>& Runs, int X, int Y) {
        if (!Runs.empty() && Runs.back().Top == Y && Runs.back().Right == X)
            ++Runs.back().Right;
        else
            Runs.push_back(Rect(X, Y, X + 1, Y + 1));
    };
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
    const int Left = -R, Right = W + R;
    for (int Y = -R; Y < H + R; ++Y) {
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
                Add(InsideRuns, X, Y);
                continue;
            }
            const bool InOuter = Inside(X, Y, A + Half, B + Half);
            const bool InInner = Inside(X, Y, A - Half, B - Half);
            if (InOuter && !InInner)
                Add(PenRuns, X, Y);
            else if (InInner && Fill)
                Add(InsideRuns, X, Y);
        }
    }
    auto Shape = std::make_unique<TEllipseShape>();
    Shape->Pen = TRegion(PenRuns);
    Shape->Inside = TRegion(InsideRuns);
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

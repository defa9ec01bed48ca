/*
 * Intersects rectangles by their inner edges, making every empty result the same all-zero one.
 */
#include "core/Types.h"

#include <algorithm>

TRect IntersectRect(const TRect& A, const TRect& B)
{
    TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
            std::min(A.Bottom, B.Bottom)};
    if (R.IsEmpty())
        return TRect{};
    return R;
}

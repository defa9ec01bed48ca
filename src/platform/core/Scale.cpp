/*
 * Holds the one scale the program shares, 1:1 until set.
 */
#include "core/Scale.h"

namespace {
TScale TheScale;
}

TScale ScreenScale() { return TheScale; }

void SetScreenScale(TScale Scale) { TheScale = Scale; }

// Ellipse outlines and insides as regions, made once for each size and pen.
#pragma once

#include "graphics/Pixels.h"

#include <map>
#include <memory>
#include <tuple>

// The pixels of one ellipse, in device pixels: the path runs through the
// centres of the bounding rectangle's edge pixels, and the pen straddles it,
// so a wide pen reaches half its width outside. Both regions are relative
// to the bounding rectangle's corner.
struct TEllipseShape {
    TRegion Pen;     // the outline
    TRegion Inside;  // what a brush fills; empty for an outline alone
};

// Shapes made so far, kept for the sizes a program draws again and again.
class TEllipseShapes {
public:
    // The ellipse in a W x H device rectangle with a pen PenWidth device
    // pixels wide; Sc device pixels to a logical one, so that its reach
    // outside stays a whole number of logical pixels.
    const TEllipseShape& Get(int W, int H, int PenWidth, int Sc, bool Fill);

private:
    using TKey = std::tuple<int, int, int, int, bool>;
    std::map<TKey, std::unique_ptr<TEllipseShape>> FMade;
};

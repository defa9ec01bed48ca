// Bitmaps: pictures of their own, with a canvas to draw on them.
#pragma once

#include "graphics/Canvas.h"
#include "graphics/Pixels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TBackingStore;

// A picture of 32-bit pixels; owns its canvas. It holds Scale() device
// pixels per logical pixel, as its maker asks.
class TBitmap {
public:
    explicit TBitmap(int Scale = 1);
    // A bitmap shown in place is shown no more.
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const;
    int Height() const;
    // The picture grows or shrinks from its top-left corner; what is new is white.
    void SetSize(int Width, int Height);
    bool Empty() const { return Width() == 0 || Height() == 0; }
    // Loads a Windows bitmap file at its own pixels (Scale 1): drawing it
    // enlarges it to the canvas drawn on, and Assign copies it at the copy's.
    // EFOpenError "Cannot open file %s" when it cannot be opened,
    // EInvalidGraphic when it holds no valid bitmap.
    void LoadFromFile(const std::string& FileName);
    // The same from memory; a picture with a variant drawn for this bitmap's
    // scale (RegisterPictureVariant) loads that variant instead.
    void LoadFromMemory(const void* Data, std::size_t Size);
    // An independent copy of Source's picture: at this bitmap's scale when
    // Source holds fewer pixels (enlarged, each pixel k x k), else at its own.
    void Assign(TBitmap* Source);
    TCanvas* Canvas();
    int Scale() const { return FScale; }
    // Its pixels, as drawn on it; shown in place and drawn over there, it
    // first takes a copy of its own. They may be written: each call counts
    // as a change (Changes()), so ask again before writing after a drawing.
    const TPixels& Pixels();
    // Whether it is shown in place in a window's picture (TBackingStore).
    bool ShownInPlace() const { return FShownIn != nullptr; }
    // A number that changes whenever its pixels may have, and that no other
    // bitmap's pixels have had.
    std::uint64_t Changes() const { return FChanges; }

private:
    friend class TBackingStore;
    friend class TBitmapCanvas;
    // Its pixels from now on, at Scale; no more shown in place.
    void Adopt(TPixels Picture, int Scale);
    TPixels FPixels;
    int FScale;
    int FAsked;  // the scale its maker asked for
    TBackingStore* FShownIn = nullptr;
    std::uint64_t FChanges;
    // Its pixels may change from now on.
    void Change();
    std::unique_ptr<TCanvas> FCanvas;
};

// Registers a PNG of the picture Base (a built-in bitmap file) drawn at
// Scale times its size.
void RegisterPictureVariant(const void* Base, int Scale, const void* Png, std::size_t Size);

// A picture of 32-bit pixels 0x00RRGGBB (pixman's x8r8g8b8), in memory of
// its own or a view of another's: a window's framebuffer, or a part of a
// picture. Every drawing primitive takes one of these.
#pragma once

#include "core/Types.h"

#include <cstdint>
#include <vector>

#include <pixman.h>

class TPixels {
public:
    TPixels() = default;
    // Memory of its own, black. EOutOfResources when there is none.
    TPixels(int Width, int Height);
    // Memory of its own whose pixels are whatever it held: for a picture
    // about to be written whole.
    static TPixels Uncleared(int Width, int Height);
    // A view of pixels it does not own; Stride in bytes, a multiple of 4.
    static TPixels View(std::uint32_t* Bits, int Width, int Height, int Stride);
    // A view of Area of this picture (clipped to it), over the same memory.
    TPixels View(const TRect& Area) const;
    ~TPixels();
    TPixels(TPixels&& Other) noexcept;
    TPixels& operator=(TPixels&& Other) noexcept;
    TPixels(const TPixels&) = delete;
    TPixels& operator=(const TPixels&) = delete;

    explicit operator bool() const { return FImage != nullptr; }
    int Width() const;
    int Height() const;
    int Stride() const;  // bytes from one row to the next
    std::uint32_t* Row(int Y) const;
    // For pixman's own calls; null for an empty picture.
    pixman_image_t* Image() const { return FImage; }
    TRect Area() const { return TRect{0, 0, Width(), Height()}; }
    // Whether both name the same memory at the same place and stride.
    bool SameAs(const TPixels& Other) const;

private:
    explicit TPixels(pixman_image_t* Image) : FImage(Image) {}
    pixman_image_t* FImage = nullptr;
};

// A set of pixels as pixman keeps one: rectangles in bands of rows, none
// overlapping.
class TRegion {
public:
    TRegion();
    // The union of Rects.
    explicit TRegion(const std::vector<TRect>& Rects);
    ~TRegion();
    TRegion(TRegion&& Other) noexcept;
    TRegion& operator=(TRegion&& Other) noexcept;
    TRegion(const TRegion&) = delete;
    TRegion& operator=(const TRegion&) = delete;

    bool Empty() const;
    // The smallest rectangle holding every pixel of it.
    TRect Extents() const;
    const pixman_box32_t* Boxes(int& Count) const;

private:
    pixman_region32_t FRegion;
};

// A desktop colour as a pixel, and back.
constexpr std::uint32_t PixelOf(TColor C)
{
    return (std::uint32_t(GetRValue(C)) << 16) | (std::uint32_t(GetGValue(C)) << 8) | GetBValue(C);
}
constexpr TColor ColorOf(std::uint32_t Pixel)
{
    return RGB(std::uint8_t(Pixel >> 16), std::uint8_t(Pixel >> 8), std::uint8_t(Pixel));
}
// The same colour as pixman asks for it in a fill or a solid source.
pixman_color_t PixmanColor(TColor C, std::uint16_t Alpha = 0xFFFF);

// Fills Area of To (clipped) with one colour.
void FillPixels(const TPixels& To, const TRect& Area, std::uint32_t Pixel);
// Copies Area of From to (X, Y) of To, clipped to both; the two may be views
// of the same memory, but not overlapping ones.
void CopyPixels(const TPixels& From, const TRect& Area, const TPixels& To, int X, int Y);
// Copies From enlarged K times, each pixel K x K, into Dest of To (clipped):
// the pixel at (X, Y) of To is from ((X - OriginX) / K, (Y - OriginY) / K)
// of From, where (OriginX, OriginY) is where From's corner lands.
void CopyEnlarged(const TPixels& From, int K, int OriginX, int OriginY, const TPixels& To, const TRect& Dest);
// Fills the pixels of Region, moved by (X, Y), that lie inside Clip.
void FillRegion(const TPixels& To, const TRegion& Region, int X, int Y, const TRect& Clip, std::uint32_t Pixel);
// Copies the pixels of Region, moved by (X, Y), that lie inside Clip: the
// pixel at (PX, PY) of To from (PX - DX, PY - DY) of From, which holds it.
void CopyRegion(const TPixels& From, int DX, int DY, const TPixels& To, const TRegion& Region, int X, int Y,
                const TRect& Clip);

/*
 * Keeps pictures and regions in pixman's structures and does the plain fills and copies on them. A
 * picture, owned or a view, is one pixman image held by a TPixels, and a null image stands for an
 * empty picture. Fills and copies first cut their rectangles to the pictures involved, because
 * pixman_fill and pixman_blt write wherever they are told. Both take strides in 32-bit words,
 * hence the division of the byte stride by 4. The region calls go through ForEachPart, which moves
 * and clips one rectangle at a time.
 */
#include "graphics/Pixels.h"

#include "core/Exceptions.h"

#include <algorithm>
#include <utility>

TPixels::TPixels(int Width, int Height)
{
    // A side of zero or less is no error: the image stays null and the picture is empty.
    if (Width <= 0 || Height <= 0)
        return;
    // Bits of pixman's own, cleared: fresh pages, black until drawn on.
    FImage = pixman_image_create_bits(PIXMAN_x8r8g8b8, Width, Height, nullptr, 0);
    if (!FImage)
        throw EOutOfResources("Out of memory for a picture of " + std::to_string(Width) + " x " + std::to_string(Height));
}

TPixels TPixels::Uncleared(int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        return TPixels();
    pixman_image_t* Image = pixman_image_create_bits_no_clear(PIXMAN_x8r8g8b8, Width, Height, nullptr, 0);
    if (!Image)
        throw EOutOfResources("Out of memory for a picture of " + std::to_string(Width) + " x " + std::to_string(Height));
    return TPixels(Image);
}

TPixels TPixels::View(std::uint32_t* Bits, int Width, int Height, int Stride)
{
    if (!Bits || Width <= 0 || Height <= 0)
        return TPixels();
    // Pixman frees only bits it allocated itself, so the memory at Bits must outlive the view.
    pixman_image_t* Image = pixman_image_create_bits_no_clear(PIXMAN_x8r8g8b8, Width, Height, Bits, Stride);
    if (!Image)
        throw EOutOfResources("Out of memory for a view of a picture");
    return TPixels(Image);
}

TPixels TPixels::View(const TRect& Area) const
{
    TRect R = IntersectRect(Area, this->Area());
    if (!FImage || R.IsEmpty())
        return TPixels();
    // The parent's stride is kept, so the view steps over the pixels outside it: Area (10, 5, 30,
    // 20) starts 10 pixels into row 5 and is 20 x 15. No reference to the parent is taken, so the
    // memory must stay alive by other means.
    return View(Row(R.Top) + R.Left, R.Width(), R.Height(), Stride());
}

TPixels::~TPixels()
{
    if (FImage)
        pixman_image_unref(FImage);
}

TPixels::TPixels(TPixels&& Other) noexcept : FImage(std::exchange(Other.FImage, nullptr)) {}

TPixels& TPixels::operator=(TPixels&& Other) noexcept
{
    // The old image passes to Other, whose destructor releases it; moving a picture onto itself
    // changes nothing.
    std::swap(FImage, Other.FImage);
    return *this;
}

int TPixels::Width() const { return FImage ? pixman_image_get_width(FImage) : 0; }
int TPixels::Height() const { return FImage ? pixman_image_get_height(FImage) : 0; }
int TPixels::Stride() const { return FImage ? pixman_image_get_stride(FImage) : 0; }

// Needs a picture that is not empty and a Y inside it, as neither is checked. The step is in
// bytes, so it is taken on a byte pointer.
std::uint32_t* TPixels::Row(int Y) const
{
    auto* Bits = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(FImage));
    return reinterpret_cast<std::uint32_t*>(Bits + std::ptrdiff_t(Y) * Stride());
}

bool TPixels::SameAs(const TPixels& Other) const
{
    // Compares the first pixel and the stride, not the sizes: a view of the top-left corner counts
    // as the same as its parent.
    return FImage && Other.FImage && pixman_image_get_data(FImage) == pixman_image_get_data(Other.FImage) &&
           Stride() == Other.Stride();
}

pixman_color_t PixmanColor(TColor C, std::uint16_t Alpha)
{
    // Spreads 8 bits over 16 so that both ends stay exact: 0x80 becomes 0x8080 and 0xFF becomes
    // 0xFFFF.
    auto Wide = [](std::uint8_t V) { return std::uint16_t(V * 0x101); };
    return pixman_color_t{Wide(GetRValue(C)), Wide(GetGValue(C)), Wide(GetBValue(C)), Alpha};
}

void FillPixels(const TPixels& To, const TRect& Area, std::uint32_t Pixel)
{
    // An empty picture has an empty area, so this also returns before its null image is used.
    TRect R = IntersectRect(Area, To.Area());
    if (R.IsEmpty())
        return;
    pixman_fill(reinterpret_cast<std::uint32_t*>(pixman_image_get_data(To.Image())), To.Stride() / 4, 32, R.Left,
                R.Top, R.Width(), R.Height(), Pixel);
}

void CopyPixels(const TPixels& From, const TRect& Area, const TPixels& To, int X, int Y)
{
    if (!From || !To)
        return;
    TRect Source = IntersectRect(Area, From.Area());
    // What clipping cut from the left or top of Area moves the target by as much: Area.Left -3 cut
    // to 0 with X 10 gives DX 13.
    int DX = X + (Source.Left - Area.Left), DY = Y + (Source.Top - Area.Top);
    TRect Dest = IntersectRect(Bounds(DX, DY, Source.Width(), Source.Height()), To.Area());
    if (Dest.IsEmpty())
        return;
    // Clipping at the destination moves the source start in turn: DX -4 gives Dest.Left 0, so
    // reading starts 4 pixels further right.
    const int SX = Source.Left + (Dest.Left - DX), SY = Source.Top + (Dest.Top - DY);
    if (From.SameAs(To) && SX == Dest.Left && SY == Dest.Top)
        return;
    pixman_blt(reinterpret_cast<std::uint32_t*>(pixman_image_get_data(From.Image())),
               reinterpret_cast<std::uint32_t*>(pixman_image_get_data(To.Image())), From.Stride() / 4, To.Stride() / 4,
               32, 32, SX, SY, Dest.Left, Dest.Top, Dest.Width(), Dest.Height());
}

void CopyEnlarged(const TPixels& From, int K, int OriginX, int OriginY, const TPixels& To, const TRect& Dest)
{
    // Without enlargement this is a plain copy, with Dest moved back into From's coordinates;
    // CopyPixels does the clipping.
    if (K <= 1) {
        CopyPixels(From, Rect(Dest.Left - OriginX, Dest.Top - OriginY, Dest.Right - OriginX, Dest.Bottom - OriginY),
                   To, Dest.Left, Dest.Top);
        return;
    }
    // Also cut to the enlarged picture, since samples outside From would be read as zero and
    // written over To.
    TRect D = IntersectRect(IntersectRect(Dest, To.Area()),
                            Bounds(OriginX, OriginY, From.Width() * K, From.Height() * K));
    if (!From || D.IsEmpty())
        return;
    // Nearest-pixel sampling at pixel centres, K destination pixels to one.
    // Nearest-pixel sampling at pixel centres. 1/3 is not a whole number of
    // fixed-point steps: rounded up, the error stays far below the sixth of
    // a source pixel between a sample and its pixel's edge.
    const pixman_fixed_t Step = (pixman_fixed_1 + K - 1) / K;
    pixman_transform_t Transform;
    // The transform leads from destination to source, so it scales by 1/K: for K = 3 the step is
    // (65536 + 2) / 3 = 21846 in 16.16 fixed point.
    pixman_transform_init_scale(&Transform, Step, Step);
    pixman_image_set_transform(From.Image(), &Transform);
    pixman_image_set_filter(From.Image(), PIXMAN_FILTER_NEAREST, nullptr, 0);
    // The source offset is in enlarged pixels, before the transform: with K = 3, offset 5 has its
    // centre at 5.5 / 3 = 1.83 and so takes source pixel 1.
    pixman_image_composite32(PIXMAN_OP_SRC, From.Image(), nullptr, To.Image(), D.Left - OriginX, D.Top - OriginY, 0, 0,
                             D.Left, D.Top, D.Width(), D.Height());
    // The transform stays with the image, so it is taken off again, or later composites from From
    // would be scaled too.
    pixman_image_set_transform(From.Image(), nullptr);
}

TRegion::TRegion() { pixman_region32_init(&FRegion); }

TRegion::TRegion(const std::vector<TRect>& Rects)
{
    std::vector<pixman_box32_t> Boxes;
    Boxes.reserve(Rects.size());
    for (const TRect& R : Rects)
        if (!R.IsEmpty())
            Boxes.push_back(pixman_box32_t{R.Left, R.Top, R.Right, R.Bottom});
    // Pixman sorts and merges the boxes, so Rects may overlap or repeat; with no box left the
    // region is empty.
    if (!pixman_region32_init_rects(&FRegion, Boxes.data(), int(Boxes.size())))
        throw EOutOfResources("Out of memory for a region");
}

TRegion::~TRegion() { pixman_region32_fini(&FRegion); }

TRegion::TRegion(TRegion&& Other) noexcept
{
    pixman_region32_init(&FRegion);
    // A copy, not a handover: each region then owns its own rectangles and frees them in its own
    // destructor.
    pixman_region32_copy(&FRegion, &Other.FRegion);
}

TRegion& TRegion::operator=(TRegion&& Other) noexcept
{
    pixman_region32_copy(&FRegion, &Other.FRegion);
    return *this;
}

bool TRegion::Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&FRegion)); }

TRect TRegion::Extents() const
{
    const pixman_box32_t* E = pixman_region32_extents(const_cast<pixman_region32_t*>(&FRegion));
    return Rect(E->x1, E->y1, E->x2, E->y2);
}

// The array belongs to the region: it is not to be freed, and holds only until the region is
// assigned to or destroyed.
const pixman_box32_t* TRegion::Boxes(int& Count) const
{
    return pixman_region32_rectangles(const_cast<pixman_region32_t*>(&FRegion), &Count);
}

namespace {

// Calls Each(Part) for every rectangle of Region, moved by (X, Y), clipped.
template <class TEach>
void ForEachPart(const TRegion& Region, int X, int Y, const TRect& Clip, TEach Each)
{
    int Count = 0;
    const pixman_box32_t* Boxes = Region.Boxes(Count);
    // If the moved extents lie inside Clip, so does every rectangle, and the loop can skip
    // clipping them one by one.
    const bool Whole = Clip.Contains(OffsetRect(Region.Extents(), X, Y));
    for (int I = 0; I < Count; ++I) {
        TRect Part = OffsetRect(Rect(Boxes[I].x1, Boxes[I].y1, Boxes[I].x2, Boxes[I].y2), X, Y);
        if (!Whole && (Part = IntersectRect(Part, Clip)).IsEmpty())
            continue;
        Each(Part);
    }
}

} // namespace

void FillRegion(const TPixels& To, const TRegion& Region, int X, int Y, const TRect& Clip, std::uint32_t Pixel)
{
    if (!To)
        return;
    auto* Bits = reinterpret_cast<std::uint32_t*>(pixman_image_get_data(To.Image()));
    const int Stride = To.Stride() / 4;
    // Clip is cut to the picture here, so each part handed over is already inside To.
    ForEachPart(Region, X, Y, IntersectRect(Clip, To.Area()), [&](const TRect& P) {
        pixman_fill(Bits, Stride, 32, P.Left, P.Top, P.Width(), P.Height(), Pixel);
    });
}

void CopyRegion(const TPixels& From, int DX, int DY, const TPixels& To, const TRegion& Region, int X, int Y,
                const TRect& Clip)
{
    if (!From || !To)
        return;
    auto* Source = reinterpret_cast<std::uint32_t*>(pixman_image_get_data(From.Image()));
    auto* Dest = reinterpret_cast<std::uint32_t*>(pixman_image_get_data(To.Image()));
    const int SourceStride = From.Stride() / 4, DestStride = To.Stride() / 4;
    // The part of To that From covers when its corner lies at (DX, DY); clipping to it keeps the
    // reads below inside From.
    const TRect Held = Rect(DX, DY, DX + From.Width(), DY + From.Height());
    ForEachPart(Region, X, Y, IntersectRect(IntersectRect(Clip, To.Area()), Held), [&](const TRect& P) {
        pixman_blt(Source, Dest, SourceStride, DestStride, 32, 32, P.Left - DX, P.Top - DY, P.Left, P.Top, P.Width(),
                   P.Height());
    });
}

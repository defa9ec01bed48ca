/*
 * Carries out every drawing call of a canvas: fills, picture copies, ellipses, text and single
 * pixels. A call is clipped in logical pixels, turned into device pixels of the target picture by
 * ToDevice, announced through BeforeDrawing, drawn, and reported through Touch. That order
 * matters, because an owner can save what lies there only before it is overwritten, and a source
 * must hear BeforeReading before its pixels are read. Copies from a coarser picture go through
 * Enlarged, which keeps its results between calls, and a bitmap already lying in place is restored
 * rather than copied.
 */
#include "graphics/Canvas.h"

#include "graphics/BackingStore.h"
#include "graphics/Bitmap.h"
#include "core/Scale.h"
#include "graphics/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// The pixels of a source enlarged K times, its (0, 0) landing at (LandX,
// LandY), that lie under Device.
TRect SourcePixelsUnder(const TRect& Device, int K, int LandX, int LandY)
{
    // Left and top round down and right and bottom round up, so a source pixel only partly under
    // Device still counts. With K 3 and a landing at 0, device columns 4 to 8 give 4 / 3 = 1 and
    // (8 + 2) / 3 = 3, that is source columns 1 and 2. Integer division cuts towards zero, so this
    // holds for a Device that does not start before the landing point.
    return Rect((Device.Left - LandX) / K, (Device.Top - LandY) / K, (Device.Right - LandX + K - 1) / K,
                (Device.Bottom - LandY + K - 1) / K);
}

// Nearest-pixel scaling of Source (device pixels of From) onto Dest (device
// pixels of To), only inside Clip.
void CopyScaled(const TPixels& From, const TRect& Source, const TPixels& To, const TRect& Dest, const TRect& Clip)
{
    // A non-empty D also means Dest has a width and a height, so the divisions below are never by
    // zero.
    const TRect D = IntersectRect(IntersectRect(Dest, Clip), To.Area());
    if (D.IsEmpty() || Source.IsEmpty() || !From)
        return;
    pixman_transform_t Transform;
    // Pixman maps destination pixels back to source pixels, so the factor is source over
    // destination: 10 pixels stretched over 20 step by 0.5.
    pixman_transform_init_scale(&Transform, pixman_int_to_fixed(Source.Width()) / Dest.Width(),
                                pixman_int_to_fixed(Source.Height()) / Dest.Height());
    // Applied after the scaling, so the shift is in unscaled source pixels.
    pixman_transform_translate(&Transform, nullptr, pixman_int_to_fixed(Source.Left), pixman_int_to_fixed(Source.Top));
    pixman_image_set_transform(From.Image(), &Transform);
    pixman_image_set_filter(From.Image(), PIXMAN_FILTER_NEAREST, nullptr, 0);
    // The start is given relative to Dest, not D, so a clipped piece samples the same source
    // pixels as it would in the whole picture.
    pixman_image_composite32(PIXMAN_OP_SRC, From.Image(), nullptr, To.Image(), D.Left - Dest.Left, D.Top - Dest.Top,
                             0, 0, D.Left, D.Top, D.Width(), D.Height());
    // The transform stays with the image, so it is taken off again or later copies from this
    // picture would be scaled too.
    pixman_image_set_transform(From.Image(), nullptr);
}

} // namespace

// A point is 1/72 inch: 10 points at 96 pixels per inch are 13.33, so Height becomes 13.
void TFont::SetSize(int Points) { Height = int(std::lround(Points * PixelsPerInch / 72.0)); }

void TFont::Assign(const TFont& Source) { *this = Source; }

TCanvas::TCanvas() : Font(new TFont), Pen(new TPen), Brush(new TBrush) {}

TCanvas::~TCanvas()
{
    // The canvas owns all three although the pointers are public; callers change the objects, and
    // must not delete them.
    delete Font;
    delete Pen;
    delete Brush;
}

TTextEngine& SharedTextEngine()
{
    static TTextEngine Engine;
    return Engine;
}

TTextEngine& TCanvas::Text() { return SharedTextEngine(); }

// The origin is in logical pixels, so it is added before scaling.
TRect TCanvas::ToDevice(const TRect& CanvasRect) { return TScale(Scale()).ToDevice(OffsetRect(CanvasRect, Origin())); }

void TCanvas::Touch(TRect CanvasRect)
{
    // Changed gets logical pixels of the picture, not device pixels, and is not called for an
    // empty area.
    TRect R = IntersectRect(CanvasRect, ClipRect());
    if (!R.IsEmpty())
        Changed(OffsetRect(R, Origin()));
}

void TCanvas::FillRect(const TRect& R)
{
    const TPixels* S = Target();
    const TRect Clipped = IntersectRect(R, ClipRect());
    if (!S || Clipped.IsEmpty())
        return;
    const TRect Device = ToDevice(Clipped);
    BeforeDrawing(Device);
    FillPixels(*S, Device, PixelOf(Brush->Color));
    Touch(Clipped);
}

bool TCanvas::SourceInPlace(TCanvas* Source, int DX, int DY)
{
    TBitmap* Shown = Source ? Source->Bitmap() : nullptr;
    TBackingStore* Here = Store();
    // DX and DY are device offsets, which can be compared only when both pictures have the same
    // scale.
    return Shown && Here && Source->Scale() == Scale() && Here->ShowsAt(*Shown, DX, DY);
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source)
{
    const TPixels* S = Target();
    const TRect Clipped = IntersectRect(Dest, ClipRect());
    if (!S || Clipped.IsEmpty())
        return;
    const int ToScale = Scale(), FromScale = Canvas ? Canvas->Scale() : 1;
    const TRect Device = ToDevice(Clipped);
    const TPixels* From = Canvas ? Canvas->Target() : nullptr;
    // Different sizes mean scaling. This way never shows a bitmap in place and fills no
    // background.
    if (Dest.Width() != Source.Width() || Dest.Height() != Source.Height()) {
        if (!From || Source.IsEmpty())
            return Touch(Clipped);
        const TRect SourceDevice = TScale(FromScale).ToDevice(OffsetRect(Source, Canvas->Origin()));
        BeforeDrawing(Device);
        Canvas->BeforeReading(SourceDevice);
        // The whole Dest sets the scale while Device only limits what is written. The target is
        // asked for again, so the picture read is the one current after BeforeReading.
        CopyScaled(*Canvas->Target(), SourceDevice, *S, ToDevice(Dest), Device);
        return Touch(Clipped);
    }
    // Only what the source really holds is read; the rest is background.
    const TPoint Delta{Dest.Left - Source.Left, Dest.Top - Source.Top};
    // A null canvas or one without a picture leaves this empty, so the whole destination becomes
    // background.
    const TRect Readable = From ? IntersectRect(Source, Canvas->ClipRect()) : TRect{};
    const TRect Covered = IntersectRect(OffsetRect(Readable, Delta), Clipped);
    // Where the source's (0, 0) lands on the picture, in device pixels.
    const TPoint O = Origin(), SO = Canvas ? Canvas->Origin() : TPoint{};
    // Both origins count because this is where the source picture's corner lands, not its
    // canvas's. With origins at 0 and scale 2, column 5 drawn at column 20 gives (20 - 5) * 2 =
    // 30.
    const int LandX = (Delta.X + O.X - SO.X) * ToScale, LandY = (Delta.Y + O.Y - SO.Y) * ToScale;
    // The whole area is filled, and the covered part is then drawn over it. For a 10-wide source
    // rectangle of which the canvas holds 6, the last 4 columns stay background.
    if (Covered != Clipped) {
        BeforeDrawing(Device);
        FillPixels(*S, Device, PixelOf(BackgroundColor()));
    }
    if (!Covered.IsEmpty()) {
        const TRect CoveredDevice = ToDevice(Covered);
        TBitmap* Shown = Canvas->Bitmap();
        if (SourceInPlace(Canvas, LandX, LandY)) {
            // Its pixels are these already, but for what was drawn over them.
            Store()->PutBack(CoveredDevice);
            return Touch(Clipped);
        }
        const TRect Whole = Shown ? Rect(0, 0, Shown->Width(), Shown->Height()) : TRect{};
        // Showing in place needs the complete bitmap at the same scale: Readable must be all of
        // it, and Covered must show that clipping cut nothing off.
        const bool InPlace = Shown && Store() && MayShowInPlace(Shown) && FromScale == ToScale && Readable == Whole &&
                             Covered == OffsetRect(Whole, Delta);
        // The bitmap is not at this spot, or the branch above would have returned, so an earlier
        // showing ends before the new pixels are drawn.
        if (InPlace && Shown->ShownInPlace())
            Store()->EndShowing();
        const TRect SourceDevice = TScale(FromScale).ToDevice(OffsetRect(OffsetRect(Covered, -Delta.X, -Delta.Y), SO));
        BeforeDrawing(CoveredDevice);
        Canvas->BeforeReading(SourceDevice);
        From = Canvas->Target();
        // Equal scales copy directly and whole multiples use the kept enlargement, as from 1 to 3;
        // other ratios, such as 2 to 3, are sampled.
        if (FromScale == ToScale)
            CopyPixels(*From, SourceDevice, *S, CoveredDevice.Left, CoveredDevice.Top);
        else if (ToScale % FromScale == 0)
        {
            const TPart& Part = Enlarged(Canvas, ToScale / FromScale, LandX, LandY, CoveredDevice);
            if (Part.OneColour)
                FillPixels(*S, CoveredDevice, Part.Pixels.Row(0)[0]);
            else
                CopyPixels(Part.Pixels, Part.Pixels.Area(), *S, CoveredDevice.Left, CoveredDevice.Top);
        }
        else
            CopyScaled(*From, SourceDevice, *S, CoveredDevice, CoveredDevice);
        // Only now do the bitmap's pixels lie on the picture, so showing starts after the copy.
        if (InPlace)
            Store()->ShowInPlace(*Shown, LandX, LandY);
    }
    Touch(Clipped);
}

void TCanvas::Draw(int X, int Y, TBitmap* Graphic)
{
    // CopyRect would paint background for a missing source; here nothing is drawn.
    if (!Graphic || Graphic->Empty())
        return;
    TRect All = Rect(0, 0, Graphic->Width(), Graphic->Height());
    CopyRect(Bounds(X, Y, All.Width(), All.Height()), Graphic->Canvas(), All);
}

bool TCanvas::EllipseArea(int& X1, int& Y1, int& X2, int& Y2, TRect& Area)
{
    // The corners are references, so the caller goes on with them in order; EllipseShape relies on
    // that for sizes that are not negative.
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    const int Sc = Scale();
    // Half the pen lies outside the rectangle, rounded up: a pen of 5 at scale 1 reaches 3 pixels.
    // MakeShape computes its reach the same way, and the two must agree or the outline would be
    // cut.
    const int Reach = TScale(Sc).Covering(int(std::ceil(std::max(1, Pen->Width) * Sc / 2.0)));
    Area = IntersectRect(Rect(X1 - Reach, Y1 - Reach, X2 + Reach, Y2 + Reach), ClipRect());
    return !Area.IsEmpty();
}

const TEllipseShape& TCanvas::EllipseShape(int X1, int Y1, int X2, int Y2)
{
    const int Sc = Scale();
    // The reference is good until a later Get empties the full store of shapes, so use it before
    // asking for another shape.
    return FEllipses.Get((X2 - X1) * Sc, (Y2 - Y1) * Sc, std::max(1, Pen->Width) * Sc, Sc, Brush->Style != bsClear);
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    const TPixels* S = Target();
    TRect Area;
    if (!S || !EllipseArea(X1, Y1, X2, Y2, Area))
        return;
    const TEllipseShape& Shape = EllipseShape(X1, Y1, X2, Y2);
    const TRect Device = ToDevice(Area);
    // The shape's regions are relative to this corner, which stays unclipped so that clipping
    // cannot shift the ellipse.
    const TRect Corner = ToDevice(Bounds(X1, Y1, 0, 0));
    BeforeDrawing(Device);
    // With a clear brush this region is empty and the fill draws nothing.
    FillRegion(*S, Shape.Inside, Corner.Left, Corner.Top, Device, PixelOf(Brush->Color));
    FillRegion(*S, Shape.Pen, Corner.Left, Corner.Top, Device, PixelOf(Pen->Color));
    Touch(Area);
}

void TCanvas::CopyEllipse(int X1, int Y1, int X2, int Y2, TCanvas* Source, int SourceX, int SourceY,
                          const TRect& Within)
{
    const TPixels* S = Target();
    TRect Area;
    if (!S || !Source || !Source->Target() || !EllipseArea(X1, Y1, X2, Y2, Area))
        return;
    const int Sc = Scale(), SourceScale = Source->Scale();
    // Only what the source holds, at its scale, is copied.
    const TRect Clip =
        IntersectRect(IntersectRect(Area, Within), OffsetRect(Source->ClipRect(), X1 - SourceX, Y1 - SourceY));
    // Enlarging works by whole factors only: a source at scale 2 under a canvas at 3, or at 3
    // under 1, copies nothing.
    if (Clip.IsEmpty() || SourceScale < 1 || Sc % SourceScale != 0)
        return;
    const int K = Sc / SourceScale;
    const TEllipseShape& Shape = EllipseShape(X1, Y1, X2, Y2);
    const TRect Device = ToDevice(Clip);
    const TRect Corner = ToDevice(Bounds(X1, Y1, 0, 0));
    // Where the source's device (0, 0) lands on this picture.
    const TPoint O = Origin(), SO = Source->Origin();
    const int LandX = (X1 - SourceX + O.X) * Sc - SO.X * Sc, LandY = (Y1 - SourceY + O.Y) * Sc - SO.Y * Sc;
    // Both regions are restored from the store instead of being read from the source, and the area
    // is reported even if nothing was saved there.
    if (K == 1 && SourceInPlace(Source, LandX, LandY)) {
        // The same pixels already, but for what was drawn over them.
        if (Store()->Saved(Device)) {
            Store()->PutBackThrough(Shape.Inside, Corner.Left, Corner.Top, Device);
            Store()->PutBackThrough(Shape.Pen, Corner.Left, Corner.Top, Device);
        }
        return Touch(Clip);
    }
    BeforeDrawing(Device);
    Source->BeforeReading(SourcePixelsUnder(Device, K, LandX, LandY));
    const TPixels& From = *Source->Target();
    auto Through = [&](const TRegion& Part) {
        if (Part.Empty())
            return;
        if (K == 1)
            return CopyRegion(From, LandX, LandY, *S, Part, Corner.Left, Corner.Top, Device);
        // For a bitmap source the second region finds the part made for the first, as the key is
        // the same; any other source is enlarged again.
        const TPart& From = Enlarged(Source, K, LandX, LandY, Device);
        if (From.OneColour)
            FillRegion(*S, Part, Corner.Left, Corner.Top, Device, From.Pixels.Row(0)[0]);
        else
            CopyRegion(From.Pixels, Device.Left, Device.Top, *S, Part, Corner.Left, Corner.Top, Device);
    };
    Through(Shape.Inside);
    Through(Shape.Pen);
    Touch(Clip);
}

namespace {

// Whether every pixel of Area of From is one colour.
bool OneColour(const TPixels& From, const TRect& Area)
{
    const TRect R = IntersectRect(Area, From.Area());
    if (R.IsEmpty())
        return false;
    // Only the low 24 bits, the colour, are compared; the top byte may differ.
    const std::uint32_t First = From.Row(R.Top)[R.Left] & 0xFFFFFF;
    for (int Y = R.Top; Y < R.Bottom; ++Y)
        for (const std::uint32_t* P = From.Row(Y) + R.Left, *End = P + R.Width(); P < End; ++P)
            if ((*P & 0xFFFFFF) != First)
                return false;
    return true;
}

} // namespace

const TCanvas::TPart& TCanvas::Enlarged(TCanvas* Source, int K, int LandX, int LandY, const TRect& Device)
{
    const TPixels& From = *Source->Target();
    const TBitmap* Bitmap = Source->Bitmap();
    auto Make = [&](TPart& Part) {
        // The new pixels hold no defined values, so the copy below has to cover the whole part.
        Part.Pixels = TPixels::Uncleared(Device.Width(), Device.Height());
        CopyEnlarged(From, K, LandX - Device.Left, LandY - Device.Top, Part.Pixels, Part.Pixels.Area());
        // Read at the source's own pixels: a ninth of them at scale 3.
        Part.OneColour = OneColour(From, SourcePixelsUnder(Device, K, LandX, LandY));
    };
    // Without a bitmap there is no change count to tell an old part by, so it is made anew each
    // time and lasts only until the next such call.
    if (!Bitmap) {
        Make(FScratch);
        return FScratch;
    }
    // The change count is in the key, so parts of a bitmap drawn on since are no longer found;
    // they take up room until the map is cleared.
    const TPartKey Key{Bitmap, Bitmap->Changes(), K, LandX, LandY, Device.Left, Device.Top, Device.Right, Device.Bottom};
    auto Found = FEnlarged.find(Key);
    if (Found != FEnlarged.end())
        return Found->second;
    // A board's worth of squares and rings; past that, start afresh.
    const std::size_t Bytes = std::size_t(Device.Width()) * std::size_t(Device.Height()) * 4;
    // The limit is 16 MB at 4 bytes a pixel: parts of 300 x 300 take 360000 bytes, so 46 fit and
    // the next clears the map. A part larger than the limit is still kept, alone at first.
    // Clearing ends references handed out earlier, while adding an entry does not.
    if (FEnlargedBytes + Bytes > (std::size_t(16) << 20)) {
        FEnlarged.clear();
        FEnlargedBytes = 0;
    }
    TPart& Part = FEnlarged[Key];
    Make(Part);
    FEnlargedBytes += Bytes;
    return Part;
}

TPoint TCanvas::DeviceTextSize(const std::string& Text)
{
    // Measured at the device height, so the size is that of the glyphs really drawn, not a logical
    // size multiplied.
    const TFace Face{Font->Name, Font->Height * Scale(), Font->Style.count(fsBold) > 0};
    return this->Text().Measure(Face, Text);
}

void TCanvas::DrawText(int X, int Y, const std::string& Text, TColor Colour)
{
    const TPixels* S = Target();
    if (!S || Text.empty())
        return;
    const int Sc = Scale();
    const TFace Face{Font->Name, Font->Height * Sc, Font->Style.count(fsBold) > 0};
    TTextEngine& Engine = this->Text();
    const TPoint Size = Engine.Measure(Face, Text);
    // Rounded up to whole logical pixels, so the box holds the last device pixels of the text.
    const TRect Box = Bounds(X, Y, TScale(Sc).Covering(Size.X), TScale(Sc).Covering(Size.Y));
    const TRect Clipped = IntersectRect(Box, ClipRect());
    if (Clipped.IsEmpty())
        return;
    const TRect Device = ToDevice(Clipped);
    const TRect At = ToDevice(Bounds(X, Y, 0, 0));
    // A solid background changes the whole box, so one announcement before the fill covers the
    // letters too.
    if (Brush->Style != bsClear) {
        BeforeDrawing(Device);
        FillPixels(*S, Device, PixelOf(Brush->Color));
        Engine.Draw(*S, Device, At.Left, At.Top, Face, Text, PixelOf(Colour));
    } else {
        // What lies under each glyph is saved just before the glyph is
        // drawn, while those pixels are at hand.
        Engine.Draw(*S, Device, At.Left, At.Top, Face, Text, PixelOf(Colour),
                    [this](const TRect& Glyph) { BeforeDrawing(Glyph); });
    }
    Touch(Clipped);
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) { DrawText(X, Y, Text, Font->Color); }

void TCanvas::TextOutOver(int X, int Y, const std::string& Text, TColor UnderColour, int UnderX, int UnderY)
{
    // The shadow goes first so that the letters lie on top.
    DrawText(UnderX, UnderY, Text, UnderColour);
    DrawText(X, Y, Text, Font->Color);
}

// Rounded to the nearest logical pixel, so it can be one less than the box DrawText paints: 100
// device pixels at scale 3 are 33 here.
int TCanvas::TextWidth(const std::string& Text) { return TScale(Scale()).Nearest(DeviceTextSize(Text).X); }

int TCanvas::TextHeight(const std::string& Text) { return TScale(Scale()).Nearest(DeviceTextSize(Text).Y); }

TColor TCanvas::GetPixel(int X, int Y)
{
    const TPixels* S = Target();
    if (!S || !ClipRect().Contains(X, Y))
        return 0xFFFFFFFFu;
    // The first device pixel of the logical one: a loaded picture's own pixel.
    const TRect Device = ToDevice(Bounds(X, Y, 1, 1));
    BeforeReading(Bounds(Device.Left, Device.Top, 1, 1));
    // The target is fetched again after BeforeReading, as in CopyRect.
    return ColorOf(Target()->Row(Device.Top)[Device.Left]);
}

void TCanvas::SetPixel(int X, int Y, TColor Color)
{
    const TPixels* S = Target();
    if (!S || !ClipRect().Contains(X, Y))
        return;
    const TRect Device = ToDevice(Bounds(X, Y, 1, 1));
    BeforeDrawing(Device);
    // One logical pixel is a square of device pixels, 9 of them at scale 3.
    FillPixels(*S, Device, PixelOf(Color));
    Touch(Bounds(X, Y, 1, 1));
}

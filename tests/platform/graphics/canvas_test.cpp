// Drawing through a bitmap's canvas, at every scale, checked by the device
// pixels it leaves: fills, copies, pictures, ellipses, text.
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "support/ReferenceEllipse.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The colour of a device pixel; the byte above red is pixman's.
TColor DeviceAt(const TPixels& P, int X, int Y) { return ColorOf(P.Row(Y)[X]); }

// Every device pixel its own colour, so that a pixel taken from the wrong
// place shows.
TColor PatternAt(std::uint32_t Seed, int X, int Y)
{
    return ColorOf((Seed + std::uint32_t(X) * 2654435761u + std::uint32_t(Y) * 40503u) & 0xFFFFFF);
}

void Pattern(const TPixels& P, std::uint32_t Seed)
{
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X)
            P.Row(Y)[X] = PixelOf(PatternAt(Seed, X, Y));
}

// Empty when every device pixel of P is Want(X, Y), else the first few that are not.
template <class TWant>
std::string Mismatch(const TPixels& P, TWant Want)
{
    std::string Out;
    int Wrong = 0;
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X)
            if (DeviceAt(P, X, Y) != Want(X, Y) && ++Wrong <= 3)
                Out += "(" + std::to_string(X) + ", " + std::to_string(Y) + ") ";
    return Wrong ? Out + "and " + std::to_string(Wrong) + " in all" : "";
}

std::string Name(const TRect& R)
{
    return "(" + std::to_string(R.Left) + ", " + std::to_string(R.Top) + ")-(" + std::to_string(R.Right) + ", " +
           std::to_string(R.Bottom) + ")";
}

void Fill(TCanvas* C, const TRect& R, TColor Colour)
{
    C->Brush->Style = bsSolid;
    C->Brush->Color = Colour;
    C->FillRect(R);
}

} // namespace

TEST(Font, PointsToPixelsAtTheScreensDots)
{
    TFont F;
    ASSERT_EQ(F.PixelsPerInch, 96);
    struct {
        int PixelsPerInch, Points, Height;
    } Cases[] = {{96, 80, 107}, {96, 100, 133}, {96, 10, 13}, {120, 10, 17}, {144, 10, 20}, {72, 11, 11}};
    for (auto& Case : Cases) {
        F.PixelsPerInch = Case.PixelsPerInch;
        F.SetSize(Case.Points);
        EXPECT_EQ(F.Height, Case.Height) << Case.Points << " points at " << Case.PixelsPerInch;
    }
    TFont Copy;
    Copy.Assign(F);
    EXPECT_EQ(Copy.Height, F.Height);
    EXPECT_EQ(Copy.PixelsPerInch, 72);
}

// FillRect covers whole logical pixels, Scale x Scale device pixels each,
// clipped to the canvas; SetPixel one logical pixel, GetPixel reads it, and
// outside the canvas neither reaches anything.
TEST(Canvas, FillsAndPixelsCoverWholeLogicalPixelsInsideTheCanvas)
{
    for (int Scale : {1, 2, 3, 4}) {
        SCOPED_TRACE("scale " + std::to_string(Scale));
        TBitmap B(Scale);
        B.SetSize(20, 10);
        TCanvas* C = B.Canvas();
        ASSERT_EQ(C->Scale(), Scale);
        Fill(C, Rect(-5, -5, 5, 4), clRed);
        Fill(C, Rect(15, 6, 40, 40), clBlue);
        Fill(C, Rect(8, 2, 8, 9), clLime);  // empty
        Fill(C, Rect(30, 0, 40, 10), clLime);  // beside
        C->SetPixel(10, 5, clLime);
        C->SetPixel(-1, 5, clLime);
        C->SetPixel(20, 5, clLime);
        C->SetPixel(10, 10, clLime);
        auto Want = [&](int X, int Y) {
            X /= Scale;
            Y /= Scale;
            if (X < 5 && Y < 4)
                return clRed;
            if (X >= 15 && Y >= 6)
                return clBlue;
            if (X == 10 && Y == 5)
                return clLime;
            return clWhite;
        };
        EXPECT_EQ(Mismatch(B.Pixels(), Want), "");
        EXPECT_EQ(C->GetPixel(4, 3), clRed);
        EXPECT_EQ(C->GetPixel(10, 5), clLime);
        EXPECT_EQ(C->GetPixel(19, 9), clBlue);
        EXPECT_EQ(C->GetPixel(5, 3), clWhite);
        for (TPoint Outside : {TPoint{-1, 0}, TPoint{0, -1}, TPoint{20, 0}, TPoint{0, 10}})
            EXPECT_EQ(C->GetPixel(Outside.X, Outside.Y), 0xFFFFFFFFu) << Outside.X << "," << Outside.Y;
    }
}

TEST(Canvas, CopyRectReadsNothingBeyondTheSource)
{
    for (int Scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(Scale));
        TBitmap Small(Scale), Big(Scale);
        Small.SetSize(10, 10);
        Fill(Small.Canvas(), Rect(0, 0, 10, 10), clRed);
        Big.SetSize(30, 30);
        Fill(Big.Canvas(), Rect(0, 0, 30, 30), clLime);
        Big.Canvas()->Brush->Color = clBlue;
        Big.Canvas()->CopyRect(Rect(0, 0, 20, 20), Small.Canvas(), Rect(0, 0, 20, 20));
        EXPECT_EQ(Mismatch(Big.Pixels(),
                           [&](int X, int Y) {
                               X /= Scale;
                               Y /= Scale;
                               return X < 10 && Y < 10   ? clRed
                                      : X < 20 && Y < 20 ? clBlue  // beyond the source: background
                                                         : clLime; // outside the rectangle: untouched
                           }),
                  "");
        // Off the destination's edges: clipped, no fault.
        Big.Canvas()->CopyRect(Rect(-5, -5, 5, 5), Small.Canvas(), Rect(0, 0, 10, 10));
        Big.Canvas()->CopyRect(Rect(25, 25, 35, 35), Small.Canvas(), Rect(0, 0, 10, 10));
        EXPECT_EQ(Big.Canvas()->GetPixel(29, 29), clRed);
        EXPECT_EQ(Big.Canvas()->GetPixel(24, 24), clLime);
        EXPECT_EQ(Big.Canvas()->GetPixel(0, 0), clRed);
        EXPECT_EQ(Big.Canvas()->GetPixel(5, 5), clRed) << "the first copy's";
        // From a source off its own edge: what lies outside it is background.
        Fill(Big.Canvas(), Rect(0, 0, 30, 30), clLime);
        Big.Canvas()->Brush->Color = clBlue;
        Big.Canvas()->CopyRect(Rect(0, 0, 10, 10), Small.Canvas(), Rect(-4, -3, 6, 7));
        EXPECT_EQ(Big.Canvas()->GetPixel(3, 9), clBlue);
        EXPECT_EQ(Big.Canvas()->GetPixel(9, 2), clBlue);
        EXPECT_EQ(Big.Canvas()->GetPixel(4, 3), clRed);
        EXPECT_EQ(Big.Canvas()->GetPixel(10, 3), clLime);
    }
}

// A copy between canvases of the same scale takes device pixels as they are;
// from fewer, each is enlarged to whole logical pixels; from a scale that
// does not divide, each logical pixel still lands whole on its place.
TEST(Canvas, DrawPutsThePictureAtTheCanvasesDevicePixels)
{
    struct TCase {
        int From, To;
    } Cases[] = {{1, 1}, {2, 2}, {3, 3}, {1, 2}, {1, 3}, {1, 4}, {2, 4}, {2, 3}, {3, 2}};
    for (const TCase& Case : Cases)
        for (TPoint At : {TPoint{3, 2}, TPoint{-4, -3}, TPoint{15, 12}}) {
            SCOPED_TRACE("from scale " + std::to_string(Case.From) + " onto " + std::to_string(Case.To) + " at (" +
                         std::to_string(At.X) + ", " + std::to_string(At.Y) + ")");
            TBitmap Picture(Case.From), Onto(Case.To);
            Picture.SetSize(8, 6);
            Onto.SetSize(20, 16);
            Pattern(Onto.Pixels(), 0x654321);
            const bool Exact = Case.From == Case.To, Enlarged = Case.To % Case.From == 0;
            if (Exact || Enlarged) {
                Pattern(Picture.Pixels(), 0x123456);
            } else {
                // One colour per logical pixel.
                for (int Y = 0; Y < 6; ++Y)
                    for (int X = 0; X < 8; ++X)
                        Picture.Canvas()->SetPixel(X, Y, PatternAt(0x123456, X, Y));
            }
            Onto.Canvas()->Draw(At.X, At.Y, &Picture);
            const int S = Case.To, K = Case.To / Case.From;
            EXPECT_EQ(Mismatch(Onto.Pixels(),
                               [&](int X, int Y) {
                                   const int PX = X - At.X * S, PY = Y - At.Y * S;
                                   if (PX < 0 || PY < 0 || PX >= 8 * S || PY >= 6 * S)
                                       return PatternAt(0x654321, X, Y);
                                   if (Exact || Enlarged)
                                       return PatternAt(0x123456, PX / K, PY / K);
                                   return PatternAt(0x123456, PX / S, PY / S);
                               }),
                      "");
        }
    // Nothing, or an empty bitmap: nothing drawn.
    TBitmap Onto(2), Empty(2);
    Onto.SetSize(4, 4);
    Onto.Canvas()->Draw(0, 0, nullptr);
    Onto.Canvas()->Draw(0, 0, &Empty);
    EXPECT_EQ(Mismatch(Onto.Pixels(), [](int, int) { return clWhite; }), "");
}

// CopyRect between rectangles of different sizes scales: enlarging by a
// whole factor repeats each pixel, shrinking takes one pixel of each block,
// and a cut by the canvas's edges leaves the rest where it was.
TEST(Canvas, CopyRectScalesBetweenRectanglesOfDifferentSizes)
{
    for (int Scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(Scale));
        TBitmap Source(Scale), Onto(Scale);
        Source.SetSize(10, 8);
        for (int Y = 0; Y < 8; ++Y)
            for (int X = 0; X < 10; ++X)
                Source.Canvas()->SetPixel(X, Y, PatternAt(0xABCDEF, X, Y));
        Onto.SetSize(40, 30);
        Fill(Onto.Canvas(), Rect(0, 0, 40, 30), clBlack);
        // Twice as large, cut by the canvas's right edge.
        Onto.Canvas()->CopyRect(Rect(22, 2, 42, 18), Source.Canvas(), Rect(0, 0, 10, 8));
        for (int Y = 2; Y < 18; ++Y)
            for (int X = 22; X < 40; ++X)
                ASSERT_EQ(Onto.Canvas()->GetPixel(X, Y), PatternAt(0xABCDEF, (X - 22) / 2, (Y - 2) / 2))
                    << X << "," << Y;
        EXPECT_EQ(Onto.Canvas()->GetPixel(21, 2), clBlack);
        EXPECT_EQ(Onto.Canvas()->GetPixel(22, 18), clBlack);
        // Three times as large, cut by the left and top edges.
        Onto.Canvas()->CopyRect(Rect(-7, -5, 23, 19), Source.Canvas(), Rect(0, 0, 10, 8));
        for (int Y = 0; Y < 19; ++Y)
            for (int X = 0; X < 23; ++X)
                ASSERT_EQ(Onto.Canvas()->GetPixel(X, Y), PatternAt(0xABCDEF, (X + 7) / 3, (Y + 5) / 3))
                    << X << "," << Y;
        EXPECT_EQ(Onto.Canvas()->GetPixel(23, 10), PatternAt(0xABCDEF, 0, 4)) << "the first copy's";
        // Half the size: each pixel one of its block's.
        Onto.Canvas()->CopyRect(Rect(0, 20, 5, 24), Source.Canvas(), Rect(0, 0, 10, 8));
        for (int Y = 20; Y < 24; ++Y)
            for (int X = 0; X < 5; ++X) {
                const TColor Got = Onto.Canvas()->GetPixel(X, Y);
                bool Found = false;
                for (int DY = 0; DY < 2; ++DY)
                    for (int DX = 0; DX < 2; ++DX)
                        Found = Found || Got == PatternAt(0xABCDEF, X * 2 + DX, (Y - 20) * 2 + DY);
                EXPECT_TRUE(Found) << X << "," << Y;
            }
        EXPECT_EQ(Onto.Canvas()->GetPixel(5, 20), clBlack);
        EXPECT_EQ(Onto.Canvas()->GetPixel(0, 24), clBlack);
    }
}

TEST(Canvas, EllipseOutlineWithAWidePenAndNoFill)
{
    TBitmap B;
    B.SetSize(73, 73);
    TCanvas* Canvas = B.Canvas();
    Fill(Canvas, Rect(0, 0, 73, 73), clWhite);
    Canvas->Brush->Style = bsClear;
    Canvas->Pen->Color = clBlue;
    Canvas->Pen->Width = 3;
    Canvas->Ellipse(12, 12, 53, 53);
    // Centre (32, 32), radius 20: the pen covers 19 to 21 from the centre.
    for (TPoint P : {TPoint{12, 32}, TPoint{52, 32}, TPoint{32, 12}, TPoint{32, 52}, TPoint{11, 32}, TPoint{13, 32}})
        EXPECT_EQ(Canvas->GetPixel(P.X, P.Y), clBlue) << P.X << "," << P.Y;
    for (TPoint P : {TPoint{32, 32}, TPoint{15, 32}, TPoint{9, 32}, TPoint{12, 12}, TPoint{52, 52}})
        EXPECT_EQ(Canvas->GetPixel(P.X, P.Y), clWhite) << P.X << "," << P.Y;
    // Symmetric about its centre.
    for (int Y = 0; Y <= 64; ++Y)
        for (int X = 0; X <= 64; ++X)
            ASSERT_EQ(Canvas->GetPixel(X, Y), Canvas->GetPixel(64 - X, 64 - Y)) << X << "," << Y;
    // A solid brush fills the inside.
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = clRed;
    Canvas->Ellipse(12, 12, 53, 53);
    EXPECT_EQ(Canvas->GetPixel(32, 32), clRed);
    EXPECT_EQ(Canvas->GetPixel(12, 32), clBlue);
    // Corners given the other way round: the same ellipse.
    TBitmap Other;
    Other.SetSize(73, 73);
    Fill(Other.Canvas(), Rect(0, 0, 73, 73), clWhite);
    Other.Canvas()->Pen->Color = clBlue;
    Other.Canvas()->Pen->Width = 3;
    Other.Canvas()->Brush->Color = clRed;
    Other.Canvas()->Ellipse(12, 12, 53, 53);
    TBitmap Reversed;
    Reversed.SetSize(73, 73);
    Fill(Reversed.Canvas(), Rect(0, 0, 73, 73), clWhite);
    Reversed.Canvas()->Pen->Color = clBlue;
    Reversed.Canvas()->Pen->Width = 3;
    Reversed.Canvas()->Brush->Color = clRed;
    Reversed.Canvas()->Ellipse(53, 53, 12, 12);
    EXPECT_EQ(Mismatch(Reversed.Pixels(), [&](int X, int Y) { return DeviceAt(Other.Pixels(), X, Y); }), "");
}

namespace {

struct TEllipseCase {
    int X1, Y1, X2, Y2, Pen;
};

// Rings of the board's size, odd and even sizes, thin and wide pens, flat
// ones, and ellipses cut by every edge of a 60 x 50 canvas.
const TEllipseCase EllipseCases[] = {
    {12, 4, 53, 45, 3}, {10, 10, 50, 40, 3}, {5, 5, 12, 9, 1},     {5, 5, 12, 9, 2},   {3, 7, 30, 8, 4},
    {20, 20, 21, 21, 1}, {20, 20, 22, 23, 3}, {0, 0, 41, 41, 3},   {-10, -12, 31, 29, 3}, {40, 30, 81, 71, 3},
    {-5, 10, 70, 30, 5}, {25, -3, 36, 60, 2}, {8, 6, 8, 40, 3},
};

std::string Name(const TEllipseCase& E)
{
    return Name(Rect(E.X1, E.Y1, E.X2, E.Y2)) + ", pen " + std::to_string(E.Pen);
}

} // namespace

// Ellipse draws exactly the pixels of the definition, at every scale, with
// and without a fill, clipped to the canvas.
TEST(Canvas, EllipseMatchesItsDefinitionPixelForPixel)
{
    for (int Scale : {1, 2, 3, 4})
        for (const TEllipseCase& E : EllipseCases)
            for (bool Fill : {false, true}) {
                SCOPED_TRACE("scale " + std::to_string(Scale) + ", " + Name(E) + (Fill ? ", filled" : ""));
                TBitmap B(Scale);
                B.SetSize(60, 50);
                ASSERT_EQ(B.Scale(), Scale);
                TCanvas* Canvas = B.Canvas();
                ::Fill(Canvas, Rect(0, 0, 60, 50), RGB(1, 2, 3));
                Canvas->Brush->Style = Fill ? bsSolid : bsClear;
                Canvas->Brush->Color = RGB(0, 255, 0);
                Canvas->Pen->Color = RGB(0, 0, 255);
                Canvas->Pen->Width = E.Pen;
                Canvas->Ellipse(E.X1, E.Y1, E.X2, E.Y2);
                const TReferenceEllipse Want{E.X1, E.Y1, E.X2, E.Y2, E.Pen, Scale};
                EXPECT_EQ(Mismatch(B.Pixels(),
                                   [&](int X, int Y) {
                                       const int Kind = Want.At(X, Y);
                                       return Kind == 1           ? RGB(0, 0, 255)
                                              : Kind == 2 && Fill ? RGB(0, 255, 0)
                                                                  : RGB(1, 2, 3);
                                   }),
                          "");
            }
}

// CopyEllipse takes exactly the pixels Ellipse would draw from their place in
// the source, read enlarged from a source of a whole fraction of the scale,
// and nothing outside Within, the canvas or what the source holds.
TEST(Canvas, CopyEllipseTakesTheEllipsesPixelsFromTheirPlace)
{
    struct TWithin {
        TRect R;
        int SourceX, SourceY;
    };
    const TWithin Places[] = {
        {Rect(0, 0, 60, 50), 3, 5},        // all of it, from elsewhere in the source
        {Rect(10, 8, 40, 30), 0, 0},       // cut by Within
        {Rect(-20, -20, 90, 90), 30, 25},  // the source ends inside the ellipse
        {Rect(0, 0, 60, 50), -7, -4},      // and begins inside it
    };
    for (int Scale : {1, 2, 3, 4})
        for (int SourceScale = 1; SourceScale <= Scale; ++SourceScale) {
            if (Scale % SourceScale != 0)
                continue;
            for (const TEllipseCase& E : EllipseCases)
                for (const TWithin& P : Places)
                    for (bool Fill : {false, true}) {
                        SCOPED_TRACE("scale " + std::to_string(Scale) + " from " + std::to_string(SourceScale) + ", " +
                                     Name(E) + ", within " + Name(P.R) + " from (" + std::to_string(P.SourceX) + ", " +
                                     std::to_string(P.SourceY) + ")" + (Fill ? ", filled" : ""));
                        TBitmap Source(SourceScale), B(Scale);
                        Source.SetSize(50, 45);
                        B.SetSize(60, 50);
                        Pattern(Source.Pixels(), 0x123456);
                        Pattern(B.Pixels(), 0x654321);
                        TCanvas* Canvas = B.Canvas();
                        Canvas->Brush->Style = Fill ? bsSolid : bsClear;
                        Canvas->Pen->Width = E.Pen;
                        Canvas->CopyEllipse(E.X1, E.Y1, E.X2, E.Y2, Source.Canvas(), P.SourceX, P.SourceY, P.R);
                        const TReferenceEllipse Want{E.X1, E.Y1, E.X2, E.Y2, E.Pen, Scale};
                        const int K = Scale / SourceScale;
                        EXPECT_EQ(Mismatch(B.Pixels(),
                                           [&](int X, int Y) {
                                               const int Kind = Want.At(X, Y);
                                               // The source's pixel at this scale, and the logical pixels of both.
                                               const int SX = X + (P.SourceX - E.X1) * Scale,
                                                         SY = Y + (P.SourceY - E.Y1) * Scale;
                                               const bool Taken = (Kind == 1 || (Kind == 2 && Fill)) &&
                                                                  P.R.Contains(X / Scale, Y / Scale) && SX >= 0 &&
                                                                  SY >= 0 && SX / Scale < Source.Width() &&
                                                                  SY / Scale < Source.Height();
                                               return Taken ? PatternAt(0x123456, SX / K, SY / K)
                                                            : PatternAt(0x654321, X, Y);
                                           }),
                                  "");
                    }
        }
}

// A source read enlarged that is all one colour is filled, not copied: one
// pixel of another colour anywhere under the ellipse, even at the last row
// or column it reads, is copied as it is.
TEST(Canvas, CopyEllipseFromAFlatSourceFillsAndAnOddPixelStillShows)
{
    const TReferenceEllipse Want{12, 4, 53, 45, 3, 3};
    // The first and the last device pixel of the outline, row by row.
    TPoint First{-1, -1}, Last{-1, -1};
    for (int Y = 0; Y < 150; ++Y)
        for (int X = 0; X < 180; ++X)
            if (Want.At(X, Y) == 1) {
                if (First.X < 0)
                    First = {X, Y};
                Last = {X, Y};
            }
    ASSERT_GE(First.X, 0);
    const TColor Flat = RGB(225, 224, 224), Odd = RGB(1, 2, 3);
    struct TCase {
        const char* Name;
        std::optional<TPoint> OddAt;  // device pixel of the copy whose source pixel is odd
    };
    const TCase Cases[] = {{"all flat", std::nullopt}, {"odd under the first", First}, {"odd under the last", Last}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBitmap Source(1), B(3);
        Source.SetSize(50, 45);
        Fill(Source.Canvas(), Rect(0, 0, 50, 45), Flat);
        // The copy takes device (X, Y) from source pixel (X / 3 - 12 + 3, Y / 3 - 4 + 2).
        auto SourceOf = [](TPoint D) { return TPoint{D.X / 3 - 12 + 3, D.Y / 3 - 4 + 2}; };
        if (C.OddAt)
            Source.Canvas()->SetPixel(SourceOf(*C.OddAt).X, SourceOf(*C.OddAt).Y, Odd);
        B.SetSize(60, 50);
        Fill(B.Canvas(), Rect(0, 0, 60, 50), clBlack);
        B.Canvas()->Pen->Width = 3;
        B.Canvas()->Brush->Style = bsClear;
        B.Canvas()->CopyEllipse(12, 4, 53, 45, Source.Canvas(), 3, 2, Rect(0, 0, 60, 50));
        EXPECT_EQ(Mismatch(B.Pixels(),
                           [&](int X, int Y) {
                               if (Want.At(X, Y) != 1)
                                   return clBlack;
                               const TPoint S = SourceOf({X, Y});
                               const bool IsOdd = C.OddAt && S.X == SourceOf(*C.OddAt).X && S.Y == SourceOf(*C.OddAt).Y;
                               return IsOdd ? Odd : Flat;
                           }),
                  "");
    }
}

namespace {

// The box TextOut fills, in device pixels of a canvas of scale Scale.
TRect DeviceBox(TCanvas* C, int X, int Y, const std::string& Text)
{
    const int S = C->Scale();
    return Rect(X * S, Y * S, (X + C->TextWidth(Text)) * S, (Y + C->TextHeight(Text)) * S);
}

} // namespace

TEST(Canvas, TextIsTransparentWithAClearBrush)
{
    TBitmap B;
    B.SetSize(200, 60);
    TCanvas* Canvas = B.Canvas();
    Fill(Canvas, Rect(0, 0, 200, 60), clBlue);
    Canvas->Brush->Style = bsClear;
    Canvas->Font->Height = 40;
    Canvas->Font->Style = {fsBold};
    Canvas->Font->Color = clRed;
    Canvas->TextOut(10, 5, "Белые!");
    int Red = 0, Blue = 0, Other = 0;
    for (int Y = 0; Y < 60; ++Y)
        for (int X = 0; X < 200; ++X) {
            TColor P = Canvas->GetPixel(X, Y);
            Red += P == clRed;
            Blue += P == clBlue;
            Other += P != clRed && P != clBlue;
        }
    EXPECT_GT(Red, 300) << "the letters";
    EXPECT_GT(Blue, 6000) << "the background stays";
    EXPECT_GT(Other, 0) << "smooth edges";
    // Measured width: wider in bold, wider for a longer text; taller for a larger font.
    int Bold = Canvas->TextWidth("Чёрные!");
    Canvas->Font->Style = {};
    EXPECT_LT(Canvas->TextWidth("Чёрные!"), Bold);
    EXPECT_LT(Canvas->TextWidth("Белые!"), Canvas->TextWidth("Белые!!"));
    const int Tall = Canvas->TextHeight("Белые!");
    Canvas->Font->Height = 20;
    EXPECT_LT(Canvas->TextHeight("Белые!"), Tall);
    EXPECT_EQ(Canvas->TextWidth(""), 0);
}

// TextOut changes pixels only inside the box TextWidth and TextHeight
// measure (cut by the canvas), fills it with a solid brush, and draws its
// letters at the device resolution: fully inked pixels are the font's colour,
// their edges lie between it and what was under them.
TEST(Canvas, TextOutInksInsideItsMeasuredBox)
{
    const std::string Text = "Чёрные!";
    const TColor Ink = RGB(200, 40, 90), Under = RGB(20, 220, 60);
    for (int Scale : {1, 2, 3})
        for (bool Solid : {false, true})
            for (TPoint At : {TPoint{10, 12}, TPoint{-30, -8}, TPoint{150, 40}}) {
                SCOPED_TRACE("scale " + std::to_string(Scale) + (Solid ? ", solid" : ", clear") + " at (" +
                             std::to_string(At.X) + ", " + std::to_string(At.Y) + ")");
                TBitmap B(Scale);
                B.SetSize(200, 60);
                TCanvas* C = B.Canvas();
                Fill(C, Rect(0, 0, 200, 60), Under);
                C->Brush->Style = Solid ? bsSolid : bsClear;
                C->Brush->Color = clWhite;
                C->Font->Height = 30;
                C->Font->Style = {fsBold};
                C->Font->Color = Ink;
                C->TextOut(At.X, At.Y, Text);
                // Measured to the nearest logical pixel, drawn on whole ones:
                // at a scale, one more may be touched beside the measured box.
                const TRect Box = DeviceBox(C, At.X, At.Y, Text);
                const int Beside = Scale > 1 ? Scale : 0;
                const TRect Reach = Rect(Box.Left, Box.Top, Box.Right + Beside, Box.Bottom + Beside);
                const TColor Background = Solid ? clWhite : Under;
                int Full = 0, Between = 0, Wrong = 0;
                for (int Y = 0; Y < B.Pixels().Height(); ++Y)
                    for (int X = 0; X < B.Pixels().Width(); ++X) {
                        const TColor P = DeviceAt(B.Pixels(), X, Y);
                        const bool Inside = Box.Contains(X, Y);
                        if (!Reach.Contains(X, Y) || (!Inside && P == Under)) {
                            if (P != Under && ++Wrong <= 3)
                                ADD_FAILURE() << "outside the box at (" << X << ", " << Y << ")";
                            continue;
                        }
                        if (Inside && Solid && P == Under && ++Wrong <= 3)
                            ADD_FAILURE() << "not painted at (" << X << ", " << Y << ")";
                        Full += P == Ink;
                        const bool Blend = P != Ink && P != Background;
                        Between += Blend;
                        // Each channel between the background's and the ink's.
                        auto Within = [](int V, int A, int B) { return V >= std::min(A, B) && V <= std::max(A, B); };
                        if (Blend && !(Within(GetRValue(P), GetRValue(Background), GetRValue(Ink)) &&
                                       Within(GetGValue(P), GetGValue(Background), GetGValue(Ink)) &&
                                       Within(GetBValue(P), GetBValue(Background), GetBValue(Ink))) &&
                            ++Wrong <= 3)
                            ADD_FAILURE() << "not a blend at (" << X << ", " << Y << ")";
                    }
                EXPECT_EQ(Wrong, 0);
                const bool Whole = At.X >= 0 && At.Y >= 0 && Box.Right <= 200 * Scale && Box.Bottom <= 60 * Scale;
                if (Whole) {
                    EXPECT_GT(Full, 150 * Scale * Scale) << "the letters";
                    EXPECT_GT(Between, 20 * Scale) << "smooth edges";
                    // The box is the text's, not much more: ink reaches near each side.
                    EXPECT_LT(Box.Width(), C->TextWidth(Text + Text) * Scale);
                }
                if (Solid) {
                    EXPECT_EQ(B.Canvas()->GetPixel(std::max(0, At.X), std::max(0, At.Y)), clWhite)
                        << "the box's corner is the brush's";
                }
                // Not an enlargement of a smaller text: some logical pixel has
                // device pixels of different colours.
                if (Scale > 1 && Whole) {
                    bool Finer = false;
                    for (int Y = Box.Top; Y < Box.Bottom && !Finer; Y += Scale)
                        for (int X = Box.Left; X < Box.Right && !Finer; X += Scale)
                            for (int D = 1; D < Scale * Scale && !Finer; ++D)
                                Finer = DeviceAt(B.Pixels(), X + D % Scale, Y + D / Scale) != DeviceAt(B.Pixels(), X, Y);
                    EXPECT_TRUE(Finer);
                }
            }
}

// The width and height of a text are about the same in logical pixels at
// every scale: the layout does not change with the screen.
TEST(Canvas, TextIsMeasuredAlikeAtEveryScale)
{
    const std::string Text = "Новая игра";
    TBitmap One(1);
    One.SetSize(10, 10);
    One.Canvas()->Font->Height = 21;
    const int W = One.Canvas()->TextWidth(Text), H = One.Canvas()->TextHeight(Text);
    EXPECT_GT(W, 60);
    EXPECT_GT(H, 18);
    for (int Scale : {2, 3, 4}) {
        TBitmap B(Scale);
        B.SetSize(10, 10);
        B.Canvas()->Font->Height = 21;
        EXPECT_NEAR(B.Canvas()->TextWidth(Text), W, 3) << "scale " << Scale;
        EXPECT_NEAR(B.Canvas()->TextHeight(Text), H, 1) << "scale " << Scale;
    }
}

// A shadow and its letters: the shadow lies under the letters, each where
// drawing it alone would put it, and where one of them or both are cut by
// the canvas's edges nothing outside changes. Each is drawn twice, onto a
// fresh picture: what was done for the first changes nothing for the second.
TEST(Canvas, TextOverAShadowPutsTheLettersOverTheShadow)
{
    const std::string Text = "Победили";
    const TColor Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Shadow = clBlack, Under = clBlue;
    struct TCase {
        TPoint At, ShadowAt;
        TColor Letters;
        bool Overlap;  // both on the canvas, the shadow partly under the letters
    };
    for (int Scale : {1, 3})
        for (TCase Case : {TCase{{10, 20}, {12, 22}, Red, true}, TCase{{-20, -25}, {-15, -20}, Red, true},
                           TCase{{180, 40}, {185, 120}, Red, false}, TCase{{30, 10}, {28, 8}, Green, true},
                           TCase{{-300, 10}, {20, 30}, Red, false}})
            for (int Time = 1; Time <= 2; ++Time) {
                SCOPED_TRACE("scale " + std::to_string(Scale) + ", at (" + std::to_string(Case.At.X) + ", " +
                             std::to_string(Case.At.Y) + "), shadow at (" + std::to_string(Case.ShadowAt.X) + ", " +
                             std::to_string(Case.ShadowAt.Y) + "), time " + std::to_string(Time));
                // Both, the letters alone and the shadow alone.
                TBitmap Both(Scale), Letters(Scale), Alone(Scale);
                for (TBitmap* B : {&Both, &Letters, &Alone}) {
                    B->SetSize(300, 160);
                    Fill(B->Canvas(), Rect(0, 0, 300, 160), Under);
                    B->Canvas()->Brush->Style = bsClear;
                    B->Canvas()->Font->Style = {fsBold};
                    B->Canvas()->Font->Height = 67;
                }
                Both.Canvas()->Font->Color = Case.Letters;
                Both.Canvas()->TextOutOver(Case.At.X, Case.At.Y, Text, Shadow, Case.ShadowAt.X, Case.ShadowAt.Y);
                EXPECT_EQ(Both.Canvas()->Font->Color, Case.Letters);
                Letters.Canvas()->Font->Color = Case.Letters;
                Letters.Canvas()->TextOut(Case.At.X, Case.At.Y, Text);
                Alone.Canvas()->Font->Color = Shadow;
                Alone.Canvas()->TextOut(Case.ShadowAt.X, Case.ShadowAt.Y, Text);
                int Wrong = 0, OnTop = 0, Showing = 0;
                const TPixels& P = Both.Pixels();
                for (int Y = 0; Y < P.Height(); ++Y)
                    for (int X = 0; X < P.Width(); ++X) {
                        const TColor Got = DeviceAt(P, X, Y), L = DeviceAt(Letters.Pixels(), X, Y),
                                     S = DeviceAt(Alone.Pixels(), X, Y);
                        // Where only one of them reaches, it as it is alone; full
                        // letters over the shadow; a letter's edge over the
                        // shadow between the shadow and the letters' colour.
                        auto Within = [](int V, int A, int B) { return V >= std::min(A, B) && V <= std::max(A, B); };
                        const bool Expected =
                            S == Under              ? Got == L
                            : L == Under            ? Got == S
                            : L == Case.Letters     ? Got == L
                                                    : Within(GetRValue(Got), GetRValue(S), GetRValue(Case.Letters)) &&
                                                      Within(GetGValue(Got), GetGValue(S), GetGValue(Case.Letters)) &&
                                                      Within(GetBValue(Got), GetBValue(S), GetBValue(Case.Letters));
                        OnTop += L == Case.Letters && S == Shadow;
                        Showing += L == Under && S == Shadow;
                        if (!Expected && ++Wrong <= 3)
                            ADD_FAILURE() << "device pixel (" << X << ", " << Y << ")";
                    }
                EXPECT_EQ(Wrong, 0);
                if (Case.Overlap) {
                    EXPECT_GT(OnTop, 100 * Scale * Scale) << "letters over the shadow";
                    EXPECT_GT(Showing, 100 * Scale * Scale) << "the shadow beside them";
                }
            }
}

// Text in many colours in turn, over a picture of every colour: each pixel
// it changes lies between what was under it and the text's colour, channel
// by channel, stems are the colour itself, and a colour drawn again later
// gives the same pixels as the first time.
TEST(Canvas, TextInManyColoursInTurnBlendsEachWithWhatLiesUnder)
{
    const std::string Text = "Белые!";
    std::vector<TColor> Colours;
    for (int K = 0; K < 20; ++K)
        Colours.push_back(RGB(255 - 12 * K, (K * 37) & 255, K % 3 == 0 ? 0 : 255));
    Colours.push_back(Colours[0]);
    Colours.push_back(Colours[1]);
    std::vector<std::vector<TColor>> Drawn;
    for (std::size_t K = 0; K < Colours.size(); ++K) {
        SCOPED_TRACE("colour " + std::to_string(K));
        const TColor Ink = Colours[K];
        TBitmap B(3);
        B.SetSize(160, 60);
        Pattern(B.Pixels(), 0x161803);
        TCanvas* C = B.Canvas();
        C->Brush->Style = bsClear;
        C->Font->Style = {fsBold};
        C->Font->Color = Ink;
        C->Font->SetSize(30);
        C->TextOut(5, 5, Text);
        const TPixels& P = B.Pixels();
        int Full = 0, Changed = 0, Wrong = 0;
        std::vector<TColor> All;
        for (int Y = 0; Y < P.Height(); ++Y)
            for (int X = 0; X < P.Width(); ++X) {
                const TColor Got = DeviceAt(P, X, Y), Under = PatternAt(0x161803, X, Y);
                All.push_back(Got);
                Full += Got == Ink;
                Changed += Got != Under;
                auto Within = [](int V, int A, int B) { return V >= std::min(A, B) && V <= std::max(A, B); };
                if (!(Within(GetRValue(Got), GetRValue(Under), GetRValue(Ink)) &&
                      Within(GetGValue(Got), GetGValue(Under), GetGValue(Ink)) &&
                      Within(GetBValue(Got), GetBValue(Under), GetBValue(Ink))) &&
                    ++Wrong <= 3)
                    ADD_FAILURE() << "device pixel (" << X << ", " << Y << ")";
            }
        EXPECT_EQ(Wrong, 0);
        EXPECT_GT(Full, 1000) << "the stems";
        EXPECT_GT(Changed, Full) << "and their edges";
        if (K >= 20) {
            EXPECT_TRUE(All == Drawn[K - 20]) << "drawn again";
        }
        Drawn.push_back(std::move(All));
    }
}

// A source read enlarged, changed, and read again at the same place gives
// its new pixels, however it was changed: drawn on, written through its
// pixels, resized, assigned, or gone and another made in its stead.
TEST(Canvas, ASourceChangedBetweenTwoCopiesIsReadAfresh)
{
    struct TChange {
        const char* What;
        void (*Make)(std::unique_ptr<TBitmap>& Source, std::uint32_t Seed);
    };
    const TChange Changes[] = {
        {"drawn on", [](std::unique_ptr<TBitmap>& S, std::uint32_t Seed) {
             for (int Y = 0; Y < 45; ++Y)
                 for (int X = 0; X < 50; ++X)
                     S->Canvas()->SetPixel(X, Y, PatternAt(Seed, X, Y));
         }},
        {"written through its pixels", [](std::unique_ptr<TBitmap>& S, std::uint32_t Seed) { Pattern(S->Pixels(), Seed); }},
        {"resized", [](std::unique_ptr<TBitmap>& S, std::uint32_t Seed) {
             S->SetSize(20, 20);
             S->SetSize(50, 45);
             Pattern(S->Pixels(), Seed);
         }},
        {"assigned", [](std::unique_ptr<TBitmap>& S, std::uint32_t Seed) {
             TBitmap Other(S->Scale());
             Other.SetSize(50, 45);
             Pattern(Other.Pixels(), Seed);
             S->Assign(&Other);
         }},
        {"made anew", [](std::unique_ptr<TBitmap>& S, std::uint32_t Seed) {
             const int Scale = S->Scale();
             S.reset();
             S = std::make_unique<TBitmap>(Scale);
             S->SetSize(50, 45);
             Pattern(S->Pixels(), Seed);
         }},
    };
    for (const TChange& Change : Changes)
        for (bool Ring : {false, true}) {
            SCOPED_TRACE(std::string(Change.What) + (Ring ? ", a ring" : ", a rectangle"));
            auto Source = std::make_unique<TBitmap>(1);
            Source->SetSize(50, 45);
            Pattern(Source->Pixels(), 0x123456);
            TBitmap B(3);
            B.SetSize(60, 50);
            B.Canvas()->Pen->Width = 3;
            B.Canvas()->Brush->Style = bsSolid;
            auto Copy = [&] {
                if (Ring)
                    B.Canvas()->CopyEllipse(12, 4, 53, 45, Source->Canvas(), 3, 2, Rect(0, 0, 60, 50));
                else
                    B.Canvas()->CopyRect(Rect(5, 5, 45, 40), Source->Canvas(), Rect(3, 2, 43, 37));
            };
            // Where the copy lands, and the source's pixel it takes there.
            auto Taken = [&](int X, int Y) {
                return Ring ? TReferenceEllipse{12, 4, 53, 45, 3, 3}.At(X, Y) != 0 : Rect(5, 5, 45, 40).Contains(X / 3, Y / 3);
            };
            auto From = [&](int X, int Y) {
                return Ring ? TPoint{X / 3 - 12 + 3, Y / 3 - 4 + 2} : TPoint{X / 3 - 5 + 3, Y / 3 - 5 + 2};
            };
            for (std::uint32_t Seed : {0x123456u, 0xFEDCBAu}) {
                if (Seed != 0x123456u)
                    Change.Make(Source, Seed);
                Fill(B.Canvas(), Rect(0, 0, 60, 50), clBlack);
                Copy();
                EXPECT_EQ(Mismatch(B.Pixels(),
                                   [&](int X, int Y) {
                                       if (!Taken(X, Y))
                                           return clBlack;
                                       const TPoint P = From(X, Y);
                                       return PatternAt(Seed, P.X, P.Y);
                                   }),
                          "")
                    << (Seed == 0x123456u ? "before" : "after the change");
            }
        }
}

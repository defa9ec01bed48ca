// Fonts, pens, brushes and the canvas every drawing goes through.
//
// Every coordinate and size here is in logical pixels. A canvas draws on a
// picture of Scale() device pixels per logical pixel in each direction:
// lines, text and pictures at the device resolution, not enlarged
// afterwards. Drawing only changes pixels and tells the canvas's owner which
// ones; what reaches a screen, and when, is the owner's business.
#pragma once

#include "graphics/Ellipse.h"
#include "graphics/Pixels.h"
#include "core/Types.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

class TBackingStore;
class TBitmap;
class TTextEngine;

class TFont {
public:
    std::string Name = "Arial Cyr";
    int Height = 13;  // character height (em) in logical pixels
    TFontStyles Style;
    TColor Color = clWindowText;
    int PixelsPerInch = 96;  // of the screen the canvas draws for

    // Size in points at PixelsPerInch, to the nearest pixel.
    void SetSize(int Points);
    void Assign(const TFont& Source);
};

class TPen {
public:
    TColor Color = clBlack;
    int Width = 1;
};

class TBrush {
public:
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// The text engine canvases draw with: one for the program, so each glyph is
// rendered once whichever canvas draws it.
TTextEngine& SharedTextEngine();

// Draws on a picture, in the canvas's own coordinates, clipped to its area.
class TCanvas {
public:
    TCanvas();
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont* Font;
    TPen* Pen;
    TBrush* Brush;

    // Copies Source of Canvas onto Dest (scaled when the sizes differ). Parts
    // of Dest that Source does not cover get this canvas's background colour.
    // A bitmap shown in place on this canvas (see TBackingStore) is not
    // copied where it lies already: only what was drawn over it goes back.
    void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
    // Draws the whole bitmap, opaque, with its top-left corner at (X, Y).
    void Draw(int X, int Y, TBitmap* Graphic);
    // Outline with Pen (centred on the ellipse inscribed in the rectangle),
    // filled with Brush unless its style is bsClear.
    void Ellipse(int X1, int Y1, int X2, int Y2);
    // Copies from Source exactly the pixels that Ellipse(X1, Y1, X2, Y2) with
    // this Pen and Brush would draw, as far as they lie inside Within: the
    // pixel at (X, Y) from (X - X1 + SourceX, Y - Y1 + SourceY) of Source.
    // This takes a ring away again at the cost of the ring alone. Source
    // holds as many device pixels per logical pixel, or a whole fraction of
    // them (it is read enlarged).
    void CopyEllipse(int X1, int Y1, int X2, int Y2, TCanvas* Source, int SourceX, int SourceY, const TRect& Within);
    void FillRect(const TRect& R);
    // Text with its top-left at (X, Y); the background is painted only when
    // Brush is solid.
    void TextOut(int X, int Y, const std::string& Text);
    // The same as TextOut of Text in UnderColour at (UnderX, UnderY), then in
    // Font->Color at (X, Y): a shadow and its letters.
    void TextOutOver(int X, int Y, const std::string& Text, TColor UnderColour, int UnderX, int UnderY);
    int TextWidth(const std::string& Text);
    int TextHeight(const std::string& Text);
    // The colour of a pixel; 0xFFFFFFFF outside the canvas.
    TColor GetPixel(int X, int Y);
    void SetPixel(int X, int Y, TColor Color);

    // Device pixels per logical pixel of the picture drawn on.
    virtual int Scale() = 0;

protected:
    // The picture drawn on; null when there is none.
    virtual const TPixels* Target() = 0;
    // Where (0, 0) of the canvas lies on the picture, in logical pixels.
    virtual TPoint Origin() { return TPoint{}; }
    // The canvas's drawable area, in canvas coordinates.
    virtual TRect ClipRect() = 0;
    // A rectangle of the picture (logical pixels) has been drawn.
    virtual void Changed(const TRect&) {}
    virtual TColor BackgroundColor() { return Brush->Color; }
    // Device pixels of the picture about to be drawn on, or read.
    virtual void BeforeDrawing(const TRect& Device) { (void)Device; }
    virtual void BeforeReading(const TRect& Device) { (void)Device; }
    // The bitmap this canvas draws on, if it is a bitmap's.
    virtual TBitmap* Bitmap() { return nullptr; }
    // The window's picture this canvas draws on, if it is a window's.
    virtual TBackingStore* Store() { return nullptr; }
    // Whether Shown, copied whole onto this canvas, is shown here in place.
    virtual bool MayShowInPlace(const TBitmap* Shown) { (void)Shown; return false; }
    // The text engine the canvas draws with.
    virtual TTextEngine& Text();

private:
    // The device rectangle of a rectangle of the canvas.
    TRect ToDevice(const TRect& CanvasRect);
    void Touch(TRect CanvasRect);
    // The corners in order, and what an ellipse there may touch (clipped);
    // false when that is nothing.
    bool EllipseArea(int& X1, int& Y1, int& X2, int& Y2, TRect& Area);
    const TEllipseShape& EllipseShape(int X1, int Y1, int X2, int Y2);
    // Whether Source is a bitmap shown in place on this canvas's picture
    // with its corner where the canvas's (DX, DY) lies (device offsets).
    bool SourceInPlace(TCanvas* Source, int DX, int DY);
    // Width and height of Text in the canvas's font, in device pixels.
    TPoint DeviceTextSize(const std::string& Text);
    void DrawText(int X, int Y, const std::string& Text, TColor Colour);
    // Source's device pixels for Device of this canvas's picture, enlarged K
    // times, its (0, 0) landing at (LandX, LandY); kept while the bitmap
    // they came from is unchanged, for squares and rings copied there again.
    struct TPart {
        TPixels Pixels;
        bool OneColour = false;  // every pixel of it the same: drawn as a fill
    };
    const TPart& Enlarged(TCanvas* Source, int K, int LandX, int LandY, const TRect& Device);
    TEllipseShapes FEllipses;
    using TPartKey = std::tuple<const TBitmap*, std::uint64_t, int, int, int, int, int, int, int>;
    std::map<TPartKey, TPart> FEnlarged;
    std::size_t FEnlargedBytes = 0;
    TPart FScratch;  // the same for a source that is no bitmap
};

// Pixel drawing: fonts, pens, brushes, canvases over software surfaces, bitmaps.
//
// Every coordinate and size here is in logical pixels. A surface holds Scale
// device pixels per logical pixel in each direction: canvases draw lines,
// text and pictures at the device resolution, not enlarged afterwards.
// Drawing only changes pixels and tells the canvas's owner which ones; what
// reaches a screen, and when, is the owner's business.
#pragma once

#include "Scale.h"
#include "Types.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

struct SDL_Surface;
struct SDL_Rect;

class TFont {
public:
    std::string Name = "Arial Cyr";
    int Height = 13;  // character height (em) in pixels
    TFontStyles Style;
    TColor Color = clWindowText;

    // Size in points at the screen's dots per inch (ScreenPixelsPerInch),
    // to the nearest pixel.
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

class TBitmap;

// Draws on a surface, in the canvas's own coordinates, clipped to its area.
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
    // A bitmap copied whole, unscaled, onto a canvas that shows it in place
    // (MayKeep) keeps its pixels there from then on (TBitmap::Kept); copied
    // whole there again, it puts back what was drawn over it meanwhile.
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
    // them (it is read enlarged). Also, when given, gets the same pixels at
    // the same place, as if it copied them from this canvas afterwards.
    void CopyEllipse(int X1, int Y1, int X2, int Y2, TCanvas* Source, int SourceX, int SourceY, const TRect& Within,
                     TCanvas* Also = nullptr);
    void FillRect(const TRect& R);
    // Text with its top-left at (X, Y); the background is painted only when
    // Brush is solid.
    void TextOut(int X, int Y, const std::string& Text);
    // The same as TextOut of Text in UnderColour at (UnderX, UnderY), then in
    // Font->Color at (X, Y): a shadow and its letters, blended in one pass.
    void TextOutOver(int X, int Y, const std::string& Text, TColor UnderColour, int UnderX, int UnderY);
    int TextWidth(const std::string& Text);
    int TextHeight(const std::string& Text);
    TColor GetPixel(int X, int Y);
    void SetPixel(int X, int Y, TColor Color);

    // Device pixels per logical pixel of the surface drawn on.
    virtual int Scale() { return 1; }

protected:
    // The bitmap this canvas draws on, if it is a bitmap's.
    virtual TBitmap* Bitmap() { return nullptr; }
    // Whether Shown, copied whole onto this canvas, may keep its pixels here.
    virtual bool MayKeep(const TBitmap* Shown) { (void)Shown; return false; }
    // The surface drawn on, where (0, 0) of the canvas lies on it, and the
    // canvas's drawable area in canvas coordinates.
    virtual SDL_Surface* Target() = 0;
    virtual TPoint Origin() { return TPoint{}; }
    virtual TRect ClipRect() = 0;
    // A rectangle of the target (target coordinates) has been drawn.
    virtual void Changed(const TRect&) {}
    virtual TColor BackgroundColor() { return Brush->Color; }

private:
    void Touch(TRect CanvasRect);
    // Before S is drawn on in Device (device pixels): the bitmaps kept there
    // save what lies under it.
    static void Release(SDL_Surface* S, const TRect& Device);
    // The corners in order, and what an ellipse there may touch (clipped);
    // false when that is nothing.
    bool EllipseArea(int& X1, int& Y1, int& X2, int& Y2, TRect& Area);
    // Width and height of Text in the canvas's font.
    TPoint TextSize(const std::string& Text);
    struct TTextPart {
        int X, Y;
        TColor Colour;
    };
    // Text drawn at each part in turn, in its colour.
    void TextOuts(std::initializer_list<TTextPart> Parts, const std::string& Text);
    // One part on its own, where the parts cannot be blended together: the
    // background when Brush is solid, then the letters through a table where
    // one serves, else through SDL's blit.
    void BlitText(int X, int Y, const std::string& Text);
};

// A software bitmap of 32-bit pixels; owns its canvas. It holds PixelScale()
// device pixels per logical pixel, as the screen does when it is made.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const;
    int Height() const;
    void SetSize(int Width, int Height);
    bool Empty() const { return Width() == 0 || Height() == 0; }
    // Loads a Windows bitmap file at its own pixels (Scale 1): drawing it
    // enlarges it to the canvas drawn on, and Assign copies it at the screen's.
    // EFOpenError "Cannot open file %s" when it cannot be opened,
    // EInvalidGraphic when it holds no valid bitmap.
    void LoadFromFile(const std::string& FileName);
    // The same from memory; a picture with a variant drawn for this scale
    // (RegisterPictureVariant) loads that variant instead.
    void LoadFromMemory(const void* Data, std::size_t Size);
    // An independent copy of Source's picture, at the screen's scale when
    // Source holds fewer pixels (enlarged, each pixel s x s), else at its own.
    void Assign(const TBitmap* Source);
    TCanvas* Canvas();
    // Its pixels; a kept bitmap drawn over on the screen takes them back first.
    SDL_Surface* Surface() const;
    int Scale() const { return FScale; }
    // Whether its pixels lie in another surface, a window's picture: then
    // drawing on the bitmap draws there too, though nothing shows it before
    // it is copied there (a copy onto itself, which costs nothing). What
    // anything else draws over that place is saved from under it first
    // (ReleaseKeptIn); it takes a copy of its own back when it is used
    // after that, or the surface goes.
    bool Kept() const { return FHost != nullptr; }

private:
    friend class TCanvas;
    friend void ReleaseKeptIn(SDL_Surface*, const SDL_Rect*);
    friend void ReleaseKept(const TBitmap*);
    friend void LoseKeptIn(SDL_Surface*);
    void Adopt(SDL_Surface* Loaded) const;
    // Host holds this bitmap's picture at device (X, Y): from now on its
    // pixels are those. False, and nothing changes, where they cannot be.
    bool KeepIn(SDL_Surface* Host, int X, int Y);
    // Its pixels in a surface of its own again, copied from Host (and what
    // was saved) when Copy, else white.
    void TakeBack(bool Copy) const;
    // Host is drawn on in Area (device pixels of Host), or in columns [From,
    // To) of the bitmap's row Y: the pixels of this bitmap there are saved
    // first, unless they were already.
    void SaveUnder(const SDL_Rect& Area) const;
    void SaveSpan(int Y, int From, int To) const;
    // Whether it is kept and can save what is drawn over it; where it cannot,
    // it has taken its own pixels back.
    bool ReadyToSave() const;
    // Copied whole onto Host at (X, Y) where it is kept: only what was
    // saved goes back. False where it is not kept there.
    bool PutBack(SDL_Surface* Host, int X, int Y) const;
    // What was drawn over a kept bitmap saved from under it.
    struct TSaved;
    mutable SDL_Surface* FSurface = nullptr;
    mutable SDL_Surface* FHost = nullptr;  // where the pixels lie, when kept
    mutable int FHostX = 0, FHostY = 0;
    mutable std::unique_ptr<TSaved> FSaved;
    int FScale;
    std::unique_ptr<TCanvas> FCanvas;
};

// Before Host is drawn on in Area (device pixels): the bitmaps kept in it save
// their pixels there. With no Area, before Host is freed: they take their own
// pixels back.
void ReleaseKeptIn(SDL_Surface* Host, const SDL_Rect* Area = nullptr);
// The same for one bitmap, if it still exists and is kept anywhere.
void ReleaseKept(const TBitmap* Bitmap);
// Host is gone before it was released: the bitmaps kept in it lose their
// picture (white again) rather than keep pointing there. Throws nothing.
void LoseKeptIn(SDL_Surface* Host);

// Frees the texts rendered so far: before SDL stops, which takes with it
// what their surfaces refer to (over SDL 3 their pixel formats).
void ForgetRenderedTexts();

// Makes ahead what blending text of Colour onto bitmaps and the screen
// needs, so that the first such text is drawn at once.
void PrepareTextBlending(TColor Colour);

// Registers a PNG of the picture Base (a built-in bitmap file) drawn at
// Scale times its size.
void RegisterPictureVariant(const void* Base, int Scale, const void* Png, std::size_t Size);

// The screen's dots per inch: 96 until the application learns the screen's.
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int Dpi);

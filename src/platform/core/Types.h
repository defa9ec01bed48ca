// Basic value types of every layer: points, rectangles, colours, input state.
#pragma once

#include <cstdint>
#include <set>

struct TPoint {
    int X = 0;
    int Y = 0;
};

// Right and bottom are exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    // Every pixel of R lies in this one (an empty R lies anywhere).
    bool Contains(const TRect& R) const
    {
        return R.IsEmpty() || (R.Left >= Left && R.Top >= Top && R.Right <= Right && R.Bottom <= Bottom);
    }
    bool operator==(const TRect&) const = default;
};

constexpr TRect Rect(int Left, int Top, int Right, int Bottom) { return TRect{Left, Top, Right, Bottom}; }
constexpr TRect Bounds(int Left, int Top, int Width, int Height)
{
    return TRect{Left, Top, Left + Width, Top + Height};
}
// The common part; an empty rectangle when there is none.
TRect IntersectRect(const TRect& A, const TRect& B);
// R moved by (DX, DY).
constexpr TRect OffsetRect(const TRect& R, int DX, int DY)
{
    return TRect{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}
constexpr TRect OffsetRect(const TRect& R, TPoint By) { return OffsetRect(R, By.X, By.Y); }

// 0x00BBGGRR, as the desktop colour values are usually written.
using TColor = std::uint32_t;

constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
    return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
constexpr std::uint8_t GetRValue(TColor C) { return C & 0xFF; }
constexpr std::uint8_t GetGValue(TColor C) { return (C >> 8) & 0xFF; }
constexpr std::uint8_t GetBValue(TColor C) { return (C >> 16) & 0xFF; }

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
// The classic desktop scheme: one face colour for buttons and panels.
constexpr TColor clBtnFace = RGB(212, 208, 200);
constexpr TColor clBtnHighlight = RGB(255, 255, 255);
constexpr TColor clBtnShadow = RGB(128, 128, 128);
constexpr TColor cl3DDkShadow = RGB(64, 64, 64);
constexpr TColor clWindowText = RGB(0, 0, 0);

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = std::set<TShiftStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable };
enum TFontStyle { fsBold, fsItalic };
using TFontStyles = std::set<TFontStyle>;
enum TBrushStyle { bsSolid, bsClear };

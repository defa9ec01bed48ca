// Pictures as pixels in the window layer's colours: BMP and PNG files, PPM
// data (grim's screenshots), X screenshots (X11.h); counted, compared, saved.
#pragma once

#include "core/Types.h"
#include "support/Wait.h"
#include "png_io.h"

#include "support/Sdl.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class TImage {
public:
    TImage() = default;
    TImage(int Width, int Height) : W(Width), H(Height), Colours(std::size_t(Width) * Height, 0) {}

    int Width() const { return W; }
    int Height() const { return H; }
    bool Valid() const { return W > 0 && H > 0; }
    // Outside the picture: a value no colour has.
    TColor At(int X, int Y) const { return Inside(X, Y) ? Colours[std::size_t(Y) * W + X] : TColor(0xFF000000); }
    // 255 (opaque) where the file has no alpha.
    std::uint8_t Alpha(int X, int Y) const { return Alphas.empty() || !Inside(X, Y) ? 255 : Alphas[std::size_t(Y) * W + X]; }
    void Set(int X, int Y, TColor C) { Colours[std::size_t(Y) * W + X] = C; }
    const std::vector<TColor>& Pixels() const { return Colours; }

    int Count(TRect Area, TColor C) const
    {
        int N = 0;
        for (int Y = std::max(0, Area.Top); Y < std::min(H, Area.Bottom); ++Y)
            for (int X = std::max(0, Area.Left); X < std::min(W, Area.Right); ++X)
                N += Colours[std::size_t(Y) * W + X] == C;
        return N;
    }
    int Count(TColor C) const { return Count(Rect(0, 0, W, H), C); }
    // Pixels that differ from Other's; all of them when the sizes differ.
    int Differences(const TImage& Other) const
    {
        if (W != Other.W || H != Other.H)
            return W * H;
        int N = 0;
        for (std::size_t I = 0; I < Colours.size(); ++I)
            N += Colours[I] != Other.Colours[I];
        return N;
    }

    void SavePpm(const std::filesystem::path& File) const
    {
        std::ofstream Out(File, std::ios::binary);
        Out << "P6\n" << W << " " << H << "\n255\n";
        for (TColor C : Colours)
            Out << char(GetRValue(C)) << char(GetGValue(C)) << char(GetBValue(C));
    }

    // What a file said of itself, besides its pixels.
    std::string Error;      // why it could not be read
    int BmpBits = 0;        // a BMP's bits per pixel
    bool PngAlpha = false;  // a PNG's alpha channel or transparent colour
    bool PngColour = false; // a PNG's colour channels (not only grey)

    static TImage FromBmp(const std::filesystem::path& File)
    {
        TImage I;
        const TestSdl::TBmp Bmp = TestSdl::LoadBmp(File);
        if (!Bmp) {
            I.Error = Bmp.Error;
            return I;
        }
        I = TImage(Bmp.Width, Bmp.Height);
        I.BmpBits = Bmp.Bits;
        for (int Y = 0; Y < Bmp.Height; ++Y)
            for (int X = 0; X < Bmp.Width; ++X) {
                const std::uint32_t V = Bmp.At(X, Y);
                I.Set(X, Y, RGB((V >> 16) & 255, (V >> 8) & 255, V & 255));
            }
        return I;
    }

    static TImage FromPng(const std::filesystem::path& File)
    {
        TImage I;
        artwork::RgbaImage Png(0, 0, {});
        artwork::PngInfo Info;
        if (!artwork::load_png(File.string(), Png, I.Error, &Info)) {
            I.Error = File.string() + ": " + I.Error;
            return I;
        }
        I = TImage(Png.w, Png.h);
        I.PngAlpha = Info.alpha;
        I.PngColour = Info.colour;
        I.Alphas.resize(I.Colours.size());
        for (std::size_t K = 0; K < I.Colours.size(); ++K) {
            const artwork::Rgba& P = Png.px[K];
            I.Colours[K] = RGB(P.r, P.g, P.b);
            I.Alphas[K] = P.a;
        }
        return I;
    }

    // Binary PPM (P6, 8 bits) as grim writes it.
    static TImage FromPpm(const std::string& Data)
    {
        std::size_t Pos = 0;
        auto Field = [&] {
            while (Pos < Data.size() && (std::isspace(static_cast<unsigned char>(Data[Pos])) || Data[Pos] == '#')) {
                if (Data[Pos] == '#')
                    while (Pos < Data.size() && Data[Pos] != '\n')
                        ++Pos;
                else
                    ++Pos;
            }
            std::size_t Start = Pos;
            while (Pos < Data.size() && !std::isspace(static_cast<unsigned char>(Data[Pos])))
                ++Pos;
            return Data.substr(Start, Pos - Start);
        };
        if (Field() != "P6")
            return {};
        int Width = std::atoi(Field().c_str()), Height = std::atoi(Field().c_str()), Max = std::atoi(Field().c_str());
        ++Pos;
        if (Width <= 0 || Height <= 0 || Max != 255 || Data.size() < Pos + std::size_t(Width) * Height * 3)
            return {};
        TImage I(Width, Height);
        const auto* P = reinterpret_cast<const unsigned char*>(Data.data() + Pos);
        for (std::size_t K = 0; K < I.Colours.size(); ++K, P += 3)
            I.Colours[K] = RGB(P[0], P[1], P[2]);
        return I;
    }

private:
    bool Inside(int X, int Y) const { return X >= 0 && Y >= 0 && X < W && Y < H; }

    int W = 0, H = 0;
    std::vector<TColor> Colours;
    std::vector<std::uint8_t> Alphas; // empty: opaque
};

// Brightness, 0 to 255, as the eye weighs the three channels.
inline int Luma(TColor C) { return (299 * GetRValue(C) + 587 * GetGValue(C) + 114 * GetBValue(C)) / 1000; }

// Screenshots from Shot until Ready holds (at most Timeout); the last one either way.
inline TImage ShotWhen(const std::function<TImage()>& Shot, const std::function<bool(const TImage&)>& Ready,
                       std::chrono::milliseconds Timeout = std::chrono::seconds(10))
{
    TImage Last;
    WaitFor([&] { return Ready(Last = Shot()); }, Timeout);
    return Last;
}

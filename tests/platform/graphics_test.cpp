// Bitmaps, canvases and fonts of the window layer.
#include "Application.h"
#include "Fonts.h"
#include "Graphics.h"
#include "ScratchDir.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Le(std::uint32_t V, int Bytes)
{
    std::string S;
    for (int I = 0; I < Bytes; ++I)
        S += char(V >> (8 * I) & 0xFF);
    return S;
}

// A Windows bitmap 2 pixels wide and 2 high, bottom-up, of any depth. Pixels
// are given top row first, as palette indices (depth <= 8) or 0xRRGGBB.
std::string Bmp(int Bits, const std::vector<std::uint32_t>& Palette, const std::uint32_t (&Pixels)[2][2])
{
    auto Row = [&](int Y) {
        std::string R;
        if (Bits == 1)
            R += char((Pixels[Y][0] << 7) | (Pixels[Y][1] << 6));
        else if (Bits == 4)
            R += char((Pixels[Y][0] << 4) | Pixels[Y][1]);
        else if (Bits == 8)
            R += std::string{char(Pixels[Y][0]), char(Pixels[Y][1])};
        else
            for (int X = 0; X < 2; ++X)
                R += Le(Pixels[Y][X], Bits / 8);
        R.resize((R.size() + 3) / 4 * 4, '\0');
        return R;
    };
    std::string Colours;
    for (std::uint32_t C : Palette)
        Colours += Le(C, 4);
    std::string Data = Row(1) + Row(0);
    std::uint32_t Offset = 14 + 40 + std::uint32_t(Colours.size());
    std::string Info = Le(40, 4) + Le(2, 4) + Le(2, 4) + Le(1, 2) + Le(Bits, 2) + Le(0, 4) +
                       Le(std::uint32_t(Data.size()), 4) + Le(2835, 4) + Le(2835, 4) +
                       Le(std::uint32_t(Palette.size()), 4) + Le(0, 4);
    return "BM" + Le(Offset + std::uint32_t(Data.size()), 4) + Le(0, 4) + Le(Offset, 4) + Info + Colours + Data;
}

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(App.Initialize()); }
    TApplication App;
    TScratchDir Dir;
};

TColor C(std::uint32_t Rgb) { return RGB(Rgb >> 16, (Rgb >> 8) & 0xFF, Rgb & 0xFF); }

} // namespace

TEST_F(GraphicsTest, LoadsEveryDepth)
{
    const std::uint32_t Four[2][2] = {{0, 1}, {2, 3}};
    const std::uint32_t Mono[2][2] = {{0, 1}, {1, 0}};
    const std::uint32_t Direct[2][2] = {{0x102030, 0xFF0000}, {0x00FF00, 0x0000FF}};
    std::vector<std::uint32_t> Palette = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF};
    struct {
        int Bits;
        std::string File;
        std::uint32_t Want[2][2];
    } Cases[] = {
        {1, Bmp(1, {0x000000, 0xFFFFFF}, Mono), {{0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}}},
        {4, Bmp(4, Palette, Four), {{0x102030, 0xFF0000}, {0x00FF00, 0x0000FF}}},
        {8, Bmp(8, Palette, Four), {{0x102030, 0xFF0000}, {0x00FF00, 0x0000FF}}},
        {24, Bmp(24, {}, Direct), {{0x102030, 0xFF0000}, {0x00FF00, 0x0000FF}}},
        {32, Bmp(32, {}, Direct), {{0x102030, 0xFF0000}, {0x00FF00, 0x0000FF}}},
    };
    for (auto& Case : Cases) {
        fs::path File = Dir.Path / ("depth" + std::to_string(Case.Bits) + ".bmp");
        WriteBytes(File, Case.File);
        TBitmap B;
        ASSERT_NO_THROW(B.LoadFromFile(File.string())) << Case.Bits;
        ASSERT_EQ(B.Width(), 2);
        ASSERT_EQ(B.Height(), 2);
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 2; ++X)
                EXPECT_EQ(B.Canvas()->GetPixel(X, Y), C(Case.Want[Y][X])) << Case.Bits << " bits at " << X << "," << Y;
    }
}

TEST_F(GraphicsTest, LoadErrorsNameTheFileOrTheContent)
{
    const std::uint32_t Direct[2][2] = {{1, 2}, {3, 4}};
    std::string Good = Bmp(24, {}, Direct);
    fs::create_directory(Dir.Path / "folder.bmp");
    WriteBytes(Dir.Path / "empty.bmp", "");
    WriteBytes(Dir.Path / "text.bmp", "hello");
    WriteBytes(Dir.Path / "short.bmp", Good.substr(0, Good.size() - 10));
    fs::current_path(Dir.Path);
    struct {
        std::string Name;
        std::string Message;
    } Cases[] = {{"missing.bmp", "Cannot open file missing.bmp"},
                 {"no\\such\\dir.bmp", "Cannot open file no\\such\\dir.bmp"},
                 {"folder.bmp", "Bitmap image is not valid"},
                 {"empty.bmp", "Bitmap image is not valid"},
                 {"text.bmp", "Bitmap image is not valid"},
                 {"short.bmp", "Bitmap image is not valid"}};
    for (auto& Case : Cases) {
        TBitmap B;
        try {
            B.LoadFromFile(Case.Name);
            ADD_FAILURE() << Case.Name << " loaded";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), Case.Message);
        }
        EXPECT_TRUE(B.Empty());
    }
    // "\" in a relative name is the directory separator.
    fs::create_directory(Dir.Path / "sub");
    WriteBytes(Dir.Path / "sub" / "ok.bmp", Good);
    TBitmap B;
    EXPECT_NO_THROW(B.LoadFromFile("sub\\ok.bmp"));
    EXPECT_EQ(B.Width(), 2);
    fs::current_path(TScratchDir::ProgramDir());
}

TEST_F(GraphicsTest, ArialCyrIsLiberationSans)
{
    EXPECT_NE(FontFileFor("Arial Cyr", false).find("LiberationSans-Regular"), std::string::npos)
        << FontFileFor("Arial Cyr", false);
    EXPECT_NE(FontFileFor("Arial Cyr", true).find("LiberationSans-Bold"), std::string::npos)
        << FontFileFor("Arial Cyr", true);
}

TEST_F(GraphicsTest, PointsToPixelsAtNinetySixDots)
{
    ASSERT_EQ(ScreenPixelsPerInch(), 96);
    TFont F;
    F.SetSize(80);
    EXPECT_EQ(F.Height, 107);
    F.SetSize(100);
    EXPECT_EQ(F.Height, 133);
    F.SetSize(10);
    EXPECT_EQ(F.Height, 13);
}

TEST_F(GraphicsTest, TextIsTransparentWithAClearBrush)
{
    TBitmap B;
    B.SetSize(200, 60);
    TCanvas* Canvas = B.Canvas();
    Canvas->Brush->Color = clBlue;
    Canvas->FillRect(Rect(0, 0, 200, 60));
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
    // Measured width: wider in bold, wider for a longer text.
    int Bold = Canvas->TextWidth("Чёрные!");
    Canvas->Font->Style = {};
    EXPECT_LT(Canvas->TextWidth("Чёрные!"), Bold);
    EXPECT_LT(Canvas->TextWidth("Белые!"), Canvas->TextWidth("Белые!!"));
}

TEST_F(GraphicsTest, EllipseOutlineWithAWidePenAndNoFill)
{
    TBitmap B;
    B.SetSize(73, 73);
    TCanvas* Canvas = B.Canvas();
    Canvas->Brush->Color = clWhite;
    Canvas->FillRect(Rect(0, 0, 73, 73));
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
        for (int X = 0; X <= 64; ++X) {
            ASSERT_EQ(Canvas->GetPixel(X, Y), Canvas->GetPixel(64 - X, 64 - Y)) << X << "," << Y;
        }
    // A solid brush fills the inside.
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = clRed;
    Canvas->Ellipse(12, 12, 53, 53);
    EXPECT_EQ(Canvas->GetPixel(32, 32), clRed);
    EXPECT_EQ(Canvas->GetPixel(12, 32), clBlue);
}

TEST_F(GraphicsTest, CopyRectReadsNothingBeyondTheSource)
{
    TBitmap Small, Big;
    Small.SetSize(10, 10);
    Small.Canvas()->Brush->Color = clRed;
    Small.Canvas()->FillRect(Rect(0, 0, 10, 10));
    Big.SetSize(30, 30);
    Big.Canvas()->Brush->Color = clLime;
    Big.Canvas()->FillRect(Rect(0, 0, 30, 30));
    Big.Canvas()->Brush->Color = clBlue;
    Big.Canvas()->CopyRect(Rect(0, 0, 20, 20), Small.Canvas(), Rect(0, 0, 20, 20));
    EXPECT_EQ(Big.Canvas()->GetPixel(5, 5), clRed);
    EXPECT_EQ(Big.Canvas()->GetPixel(15, 5), clBlue) << "beyond the source: background";
    EXPECT_EQ(Big.Canvas()->GetPixel(5, 15), clBlue);
    EXPECT_EQ(Big.Canvas()->GetPixel(25, 25), clLime) << "outside the rectangle: untouched";
    // Off the destination's edges: clipped, no fault.
    Big.Canvas()->CopyRect(Rect(-5, -5, 5, 5), Small.Canvas(), Rect(0, 0, 10, 10));
    Big.Canvas()->CopyRect(Rect(25, 25, 35, 35), Small.Canvas(), Rect(0, 0, 10, 10));
    EXPECT_EQ(Big.Canvas()->GetPixel(29, 29), clRed);
    EXPECT_EQ(Big.Canvas()->GetPixel(0, 0), clRed);
}

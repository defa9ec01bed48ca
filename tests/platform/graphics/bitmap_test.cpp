// Bitmaps: files loaded and refused, the pictures drawn for larger scales,
// copies, sizes; read back by their pixels.
#include "graphics/Bitmap.h"
#include "core/Exceptions.h"
#include "support/Scratch.h"
#include "png_io.h"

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

std::uint32_t ReadLe(const std::string& S, std::size_t At, int Bytes)
{
    std::uint32_t V = 0;
    for (int I = Bytes - 1; I >= 0; --I)
        V = V << 8 | std::uint8_t(S[At + I]);
    return V;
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

// A plain 24-bit bottom-up file's pixels, read here byte by byte (top row
// first, 0xRRGGBB): what the decoder must agree with.
struct TPlain {
    int W = 0, H = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int X, int Y) const { return Pixels[std::size_t(Y) * W + X]; }
};

TPlain ReadPlain24(const std::string& File)
{
    TPlain P;
    if (File.size() < 54 || ReadLe(File, 28, 2) != 24 || ReadLe(File, 30, 4) != 0)
        return P;
    const std::uint32_t Offset = ReadLe(File, 10, 4);
    P.W = int(ReadLe(File, 18, 4));
    P.H = int(ReadLe(File, 22, 4));
    const std::size_t Stride = (std::size_t(P.W) * 3 + 3) / 4 * 4;
    if (File.size() < Offset + Stride * P.H)
        return TPlain{};
    for (int Y = 0; Y < P.H; ++Y)
        for (int X = 0; X < P.W; ++X) {
            const std::size_t At = Offset + (P.H - 1 - Y) * Stride + std::size_t(X) * 3;
            P.Pixels.push_back(ReadLe(File, At, 3));
        }
    return P;
}

TColor C(std::uint32_t Rgb) { return ColorOf(Rgb); }

// Empty when every device pixel of B is Want(X, Y), else the first that is not.
template <class TWant>
std::string Mismatch(TBitmap& B, TWant Want)
{
    const TPixels& P = B.Pixels();
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X)
            if (ColorOf(P.Row(Y)[X]) != Want(X, Y))
                return "device pixel (" + std::to_string(X) + ", " + std::to_string(Y) + ") is " +
                       std::to_string(ColorOf(P.Row(Y)[X])) + ", not " + std::to_string(Want(X, Y));
    return {};
}

class BitmapTest : public ::testing::Test {
protected:
    TScratch Dir;
};

const fs::path Assets = CHESS_ASSETS;

} // namespace

TEST_F(BitmapTest, LoadsEveryDepthFromAFile)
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
        // Asked for at scale 3, a file is still held at its own pixels.
        TBitmap B(3);
        ASSERT_NO_THROW(B.LoadFromFile(File.string())) << Case.Bits;
        ASSERT_EQ(B.Width(), 2);
        ASSERT_EQ(B.Height(), 2);
        EXPECT_EQ(B.Scale(), 1);
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 2; ++X)
                EXPECT_EQ(B.Canvas()->GetPixel(X, Y), C(Case.Want[Y][X])) << Case.Bits << " bits at " << X << "," << Y;
    }
}

TEST_F(BitmapTest, LoadErrorsNameTheFileOrTheContent)
{
    const std::uint32_t Direct[2][2] = {{1, 2}, {3, 4}};
    std::string Good = Bmp(24, {}, Direct);
    fs::create_directory(Dir.Path / "folder.bmp");
    WriteBytes(Dir.Path / "empty.bmp", "");
    WriteBytes(Dir.Path / "text.bmp", "hello");
    WriteBytes(Dir.Path / "short.bmp", Good.substr(0, Good.size() - 10));
    const fs::path Was = fs::current_path();
    fs::current_path(Dir.Path);
    struct {
        std::string Name;
        std::string Message;
        bool OpenError;
    } Cases[] = {{"missing.bmp", "Cannot open file missing.bmp", true},
                 {"no\\such\\dir.bmp", "Cannot open file no\\such\\dir.bmp", true},
                 {"folder.bmp", "Bitmap image is not valid", false},
                 {"empty.bmp", "Bitmap image is not valid", false},
                 {"text.bmp", "Bitmap image is not valid", false},
                 {"short.bmp", "Bitmap image is not valid", false}};
    for (auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TBitmap B;
        try {
            B.LoadFromFile(Case.Name);
            ADD_FAILURE() << Case.Name << " loaded";
        } catch (const EFOpenError& E) {
            EXPECT_TRUE(Case.OpenError);
            EXPECT_EQ(E.Message(), Case.Message);
        } catch (const EInvalidGraphic& E) {
            EXPECT_FALSE(Case.OpenError);
            EXPECT_EQ(E.Message(), Case.Message);
        }
        EXPECT_TRUE(B.Empty());
    }
    // A bitmap that fails to load another file keeps what it held.
    TBitmap Kept;
    WriteBytes(Dir.Path / "good.bmp", Good);
    Kept.LoadFromFile("good.bmp");
    EXPECT_THROW(Kept.LoadFromFile("text.bmp"), EInvalidGraphic);
    EXPECT_EQ(Kept.Width(), 2);
    EXPECT_EQ(Kept.Canvas()->GetPixel(1, 1), C(4));
    // "\" in a relative name is the directory separator.
    fs::create_directory(Dir.Path / "sub");
    WriteBytes(Dir.Path / "sub" / "ok.bmp", Good);
    TBitmap B;
    EXPECT_NO_THROW(B.LoadFromFile("sub\\ok.bmp"));
    EXPECT_EQ(B.Width(), 2);
    fs::current_path(Was);
}

// The board image, read from its file a row at a time, is what its bytes
// say, bottom-up or top-down, and what the same bytes give from memory.
TEST_F(BitmapTest, TheBoardImageLoadsAsItsBytesSay)
{
    const fs::path File = ProgramDir() / "!Поле.bmp";
    const std::string Board = ReadText(File);
    const TPlain Want = ReadPlain24(Board);
    ASSERT_EQ(Want.W, 602) << File;
    ASSERT_EQ(Want.H, 598);
    // The same picture stored top row first.
    std::string TopDown = Board;
    const std::uint32_t Offset = ReadLe(Board, 10, 4);
    const std::size_t Stride = (std::size_t(Want.W) * 3 + 3) / 4 * 4;
    for (int Y = 0; Y < Want.H; ++Y)
        TopDown.replace(Offset + Y * Stride, Stride, Board, Offset + (Want.H - 1 - Y) * Stride, Stride);
    TopDown.replace(22, 4, Le(std::uint32_t(-Want.H), 4));
    WriteBytes(Dir.Path / "top-down.bmp", TopDown);

    auto Expected = [&](int X, int Y) { return C(Want.At(X, Y)); };
    TBitmap FromFile, FromTopDown, FromMemory;
    FromFile.LoadFromFile(File.string());
    FromTopDown.LoadFromFile((Dir.Path / "top-down.bmp").string());
    FromMemory.LoadFromMemory(Board.data(), Board.size());
    for (TBitmap* B : {&FromFile, &FromTopDown, &FromMemory}) {
        ASSERT_EQ(B->Width(), 602);
        ASSERT_EQ(B->Height(), 598);
        EXPECT_EQ(Mismatch(*B, Expected), "");
    }
    // The frame, the line round the squares, a light and a dark square.
    EXPECT_EQ(FromFile.Canvas()->GetPixel(0, 597), RGB(46, 52, 60));
    EXPECT_EQ(FromFile.Canvas()->GetPixel(12, 11), RGB(126, 134, 144));
    EXPECT_NE(FromFile.Canvas()->GetPixel(13 + 36, 12 + 36), FromFile.Canvas()->GetPixel(13 + 73 + 36, 12 + 36));
}

// A piece sheet asked for at a scale a picture was drawn for loads that
// picture, at that scale; at any other scale, or from a file, the sheet
// itself at its own pixels. A variant that is no PNG leaves the sheet.
TEST_F(BitmapTest, PieceSheetsLoadThePictureDrawnForTheirScale)
{
    // Kept for the whole run: variants are registered by the sheet's address.
    static const std::string Sheets[] = {ReadText(Assets / "pieces.bmp"), ReadText(Assets / "pieces_sel.bmp")};
    static const std::string Names[] = {"pieces", "pieces_sel"};
    static std::vector<std::string> Drawn;
    static const std::string NotAPng = "not a PNG at all";
    if (Drawn.empty()) {
        for (int Sheet = 0; Sheet < 2; ++Sheet)
            for (int Scale = 2; Scale <= 4; ++Scale)
                Drawn.push_back(ReadText(Assets / (Names[Sheet] + "@" + std::to_string(Scale) + "x.png")));
        for (int Sheet = 0; Sheet < 2; ++Sheet)
            for (int Scale = 2; Scale <= 4; ++Scale) {
                const std::string& Png = Drawn[std::size_t(Sheet * 3 + Scale - 2)];
                RegisterPictureVariant(Sheets[Sheet].data(), Scale, Png.data(), Png.size());
            }
        RegisterPictureVariant(Sheets[0].data(), 6, NotAPng.data(), NotAPng.size());
    }
    for (int Sheet = 0; Sheet < 2; ++Sheet) {
        const TPlain OneX = ReadPlain24(Sheets[Sheet]);
        ASSERT_EQ(OneX.W, 390);
        ASSERT_EQ(OneX.H, 260);
        for (int Scale : {1, 2, 3, 4, 5, 6}) {
            SCOPED_TRACE(Names[Sheet] + " at scale " + std::to_string(Scale));
            TBitmap B(Scale);
            B.LoadFromMemory(Sheets[Sheet].data(), Sheets[Sheet].size());
            EXPECT_EQ(B.Width(), 390);
            EXPECT_EQ(B.Height(), 260);
            if (Scale >= 2 && Scale <= 4) {
                artwork::RgbaImage Png(0, 0, {});
                std::string Error;
                ASSERT_TRUE(artwork::load_png((Assets / (Names[Sheet] + "@" + std::to_string(Scale) + "x.png")).string(),
                                              Png, Error))
                    << Error;
                ASSERT_EQ(B.Scale(), Scale);
                ASSERT_EQ(B.Pixels().Width(), Png.w);
                ASSERT_EQ(B.Pixels().Height(), Png.h);
                EXPECT_EQ(Mismatch(B,
                                   [&](int X, int Y) {
                                       const artwork::Rgba& P = Png.px[std::size_t(Y) * Png.w + X];
                                       return RGB(P.r, P.g, P.b);
                                   }),
                          "");
            } else {
                ASSERT_EQ(B.Scale(), 1);
                EXPECT_EQ(Mismatch(B, [&](int X, int Y) { return C(OneX.At(X, Y)); }), "");
            }
        }
        // The same bytes from a file: no variant.
        TBitmap FromFile(3);
        FromFile.LoadFromFile((Assets / (Names[Sheet] + ".bmp")).string());
        EXPECT_EQ(FromFile.Scale(), 1);
        // A copy of the same bytes elsewhere in memory: not the registered picture.
        const std::string Elsewhere = Sheets[Sheet];
        TBitmap Copy(2);
        Copy.LoadFromMemory(Elsewhere.data(), Elsewhere.size());
        EXPECT_EQ(Copy.Scale(), 1);
    }
}

// Assign copies: enlarged to the copy's scale from a whole fraction of it,
// at the source's own scale otherwise; never sharing pixels with it.
TEST_F(BitmapTest, AssignCopiesAtTheCopysScaleWhenTheSourceHoldsFewerPixels)
{
    struct TCase {
        int SourceScale, CopyScale, Held;  // the copy's scale afterwards
    } Cases[] = {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 4, 4}, {2, 4, 4}, {2, 3, 2}, {3, 2, 3}, {4, 1, 4}, {2, 2, 2}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.SourceScale) + " into " + std::to_string(Case.CopyScale));
        TBitmap Source(Case.SourceScale);
        Source.SetSize(7, 5);
        // Every device pixel its own colour.
        const TPixels& S = Source.Pixels();
        for (int Y = 0; Y < S.Height(); ++Y)
            for (int X = 0; X < S.Width(); ++X)
                S.Row(Y)[X] = std::uint32_t(X * 0x010305 + Y * 0x070100);
        TBitmap Copy(Case.CopyScale);
        Copy.SetSize(2, 2);
        Copy.Assign(&Source);
        ASSERT_EQ(Copy.Scale(), Case.Held);
        ASSERT_EQ(Copy.Width(), 7);
        ASSERT_EQ(Copy.Height(), 5);
        const int K = Case.Held / Case.SourceScale;
        auto Want = [&](int X, int Y) { return ColorOf(std::uint32_t(X / K * 0x010305 + Y / K * 0x070100)); };
        EXPECT_EQ(Mismatch(Copy, Want), "");
        // Its own pixels: drawing on either leaves the other.
        Source.Canvas()->Brush->Color = clRed;
        Source.Canvas()->FillRect(Rect(0, 0, 7, 5));
        EXPECT_EQ(Mismatch(Copy, Want), "");
        Copy.Canvas()->Brush->Color = clBlue;
        Copy.Canvas()->FillRect(Rect(0, 0, 1, 1));
        EXPECT_EQ(Source.Canvas()->GetPixel(0, 0), clRed);
    }
    // Assigned nothing, or an empty bitmap: empty.
    TBitmap B(2), Empty(2);
    B.SetSize(3, 3);
    B.Assign(nullptr);
    EXPECT_TRUE(B.Empty());
    B.SetSize(3, 3);
    B.Assign(&Empty);
    EXPECT_TRUE(B.Empty());
    // Itself: unchanged.
    B.SetSize(3, 3);
    B.Assign(&B);
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.Canvas()->GetPixel(2, 2), clWhite);
}

// A loaded picture copied into a bitmap of a larger scale holds each of its
// pixels k x k: the board at scale 3 as the window draws it.
TEST_F(BitmapTest, ALoadedPictureAssignedAtAScaleIsEnlarged)
{
    TBitmap Board;
    Board.LoadFromFile((ProgramDir() / "!Поле.bmp").string());
    TBitmap Big(3);
    Big.Assign(&Board);
    ASSERT_EQ(Big.Scale(), 3);
    ASSERT_EQ(Big.Width(), 602);
    EXPECT_EQ(Mismatch(Big, [&](int X, int Y) { return Board.Canvas()->GetPixel(X / 3, Y / 3); }), "");
}

// SetSize keeps the top-left of the picture, makes what is new white, and
// holds the bitmap's scale in device pixels; a side of 0 empties it.
TEST_F(BitmapTest, SetSizeKeepsTheTopLeftAndMakesTheRestWhite)
{
    for (int Scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(Scale));
        TBitmap B(Scale);
        EXPECT_TRUE(B.Empty());
        EXPECT_EQ(B.Canvas()->GetPixel(0, 0), 0xFFFFFFFFu) << "nothing to read";
        B.SetSize(10, 8);
        ASSERT_EQ(B.Scale(), Scale);
        EXPECT_EQ(B.Pixels().Width(), 10 * Scale);
        EXPECT_EQ(B.Pixels().Height(), 8 * Scale);
        EXPECT_EQ(Mismatch(B, [](int, int) { return clWhite; }), "");
        B.Canvas()->Brush->Color = clRed;
        B.Canvas()->FillRect(Rect(0, 0, 10, 8));
        B.Canvas()->Brush->Color = clBlue;
        B.Canvas()->FillRect(Rect(4, 3, 5, 4));
        B.SetSize(12, 5);
        EXPECT_EQ(B.Width(), 12);
        EXPECT_EQ(B.Height(), 5);
        EXPECT_EQ(Mismatch(B, [&](int X, int Y) {
                      X /= Scale;
                      Y /= Scale;
                      return X >= 10 ? clWhite : X == 4 && Y == 3 ? clBlue : clRed;
                  }),
                  "");
        B.SetSize(0, 5);
        EXPECT_TRUE(B.Empty());
        EXPECT_EQ(B.Width(), 0);
        B.SetSize(2, 2);
        EXPECT_EQ(Mismatch(B, [](int, int) { return clWhite; }), "") << "nothing of before";
    }
}

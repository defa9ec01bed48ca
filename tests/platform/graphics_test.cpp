// Bitmaps, canvases and fonts of the window layer.
#include "Application.h"
#include "Fonts.h"
#include "Graphics.h"
#include "Images.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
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

// The plain 24-bit decoder gives, word for word, what SDL's loader and its
// conversion to the bitmaps' format give, from memory and read from a file a
// row at a time; every other kind is left to them.
TEST_F(GraphicsTest, PlainBitmapsDecodeAsSdlWouldDecodeThem)
{
    auto ThroughSdl = [](const std::string& File) {
        SDL_Surface* Read = SDL_LoadBMP_RW(SDL_RWFromConstMem(File.data(), int(File.size())), 1);
        SDL_Surface* S = Read ? SDL_ConvertSurfaceFormat(Read, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
        SDL_FreeSurface(Read);
        return S;
    };
    auto Words = [](const SDL_Surface* S) {
        std::vector<std::uint32_t> All;
        for (int Y = 0; Y < S->h; ++Y)
            for (int X = 0; X < S->w; ++X)
                All.push_back(reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(S->pixels) + Y * S->pitch)[X]);
        return All;
    };
    // The board; a picture 3 pixels wide (rows padded) of every byte value,
    // saved by SDL; and the board stored top row first.
    std::ifstream In(TScratchDir::ProgramDir() / "!Поле.bmp", std::ios::binary);
    const std::string Board{std::istreambuf_iterator<char>(In), {}};
    ASSERT_GT(Board.size(), 54u);
    SDL_Surface* Odd = SDL_CreateRGBSurfaceWithFormat(0, 3, 86, 24, SDL_PIXELFORMAT_BGR24);
    for (int I = 0; I < 3 * 86 * 3; ++I)
        static_cast<Uint8*>(Odd->pixels)[I / 9 * Odd->pitch + I % 9] = Uint8(I);
    std::string Saved(64 * 1024, '\0');
    SDL_RWops* Out = SDL_RWFromMem(Saved.data(), int(Saved.size()));
    ASSERT_EQ(SDL_SaveBMP_RW(Odd, Out, 0), 0) << SDL_GetError();
    Saved.resize(std::size_t(SDL_RWtell(Out)));
    SDL_RWclose(Out);
    SDL_FreeSurface(Odd);
    std::string TopDown = Board;
    {
        const std::uint32_t Offset = std::uint8_t(Board[10]) | std::uint8_t(Board[11]) << 8 |
                                     std::uint32_t(std::uint8_t(Board[12])) << 16;
        const int W = std::uint8_t(Board[18]) | std::uint8_t(Board[19]) << 8;
        const int H = std::uint8_t(Board[22]) | std::uint8_t(Board[23]) << 8;
        const std::size_t Stride = (std::size_t(W) * 3 + 3) / 4 * 4;
        for (int Y = 0; Y < H; ++Y)
            TopDown.replace(Offset + Y * Stride, Stride, Board, Offset + (H - 1 - Y) * Stride, Stride);
        TopDown.replace(22, 4, Le(std::uint32_t(-H), 4));
    }
    for (const auto& [What, File] : {std::pair{"the board", Board}, {"3 wide", Saved}, {"top-down", TopDown}}) {
        SCOPED_TRACE(What);
        SDL_Surface* Ours = DecodeBmp24(File.data(), File.size());
        SDL_Surface* Theirs = ThroughSdl(File);
        ASSERT_NE(Ours, nullptr);
        ASSERT_NE(Theirs, nullptr);
        EXPECT_EQ(Ours->format->format, Uint32(SDL_PIXELFORMAT_RGB888));
        ASSERT_EQ(Ours->w, Theirs->w);
        ASSERT_EQ(Ours->h, Theirs->h);
        EXPECT_TRUE(Words(Ours) == Words(Theirs));
        WriteBytes(Dir.Path / "plain.bmp", File);
        TBitmap Read;
        Read.LoadFromFile((Dir.Path / "plain.bmp").string());
        ASSERT_NE(Read.Surface(), nullptr);
        EXPECT_EQ(Read.Surface()->format->format, Uint32(SDL_PIXELFORMAT_RGB888));
        EXPECT_TRUE(Words(Read.Surface()) == Words(Theirs));
        SDL_FreeSurface(Ours);
        SDL_FreeSurface(Theirs);
    }
    const std::uint32_t Direct[2][2] = {{0x102030, 0xFF0000}, {0x00FF00, 0x0000FF}};
    const std::uint32_t Four[2][2] = {{0, 1}, {2, 3}};
    std::string Rle = Bmp(24, {}, Direct);
    Rle[30] = 1;  // compressed
    for (const std::string& Other : {Bmp(32, {}, Direct), Bmp(8, {0, 0xFFFFFF, 0x00FF00, 0xFF}, Four), Rle,
                                     Bmp(24, {}, Direct).substr(0, 60), std::string("BM")})
        EXPECT_EQ(DecodeBmp24(Other.data(), Other.size()), nullptr);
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

// Faces opened on a thread: what opens or closes fonts meanwhile waits for
// it, and gets what opening them on the spot would have given; what failed
// there fails on the spot as before.
TEST_F(GraphicsTest, FontsOpenedBesideAreTheOnesAskedFor)
{
    OpenFontsBeside({{"Arial Cyr", 21, true, {"Играют", "New game"}}, {"Arial Cyr", 21, false, {}},
                     {"No Such Face At All", 12, false, {"Exit"}}});
    TTF_Font* Bold = OpenFont("Arial Cyr", 21, true);
    ASSERT_NE(Bold, nullptr);
    EXPECT_STREQ(TTF_FontFaceFamilyName(Bold), "Liberation Sans");
    EXPECT_STREQ(TTF_FontFaceStyleName(Bold), "Bold");
    TTF_Font* OnTheSpot = TTF_OpenFont(FontFileFor("Arial Cyr", true).c_str(), 21);
    ASSERT_NE(OnTheSpot, nullptr);
    EXPECT_EQ(TTF_FontHeight(Bold), TTF_FontHeight(OnTheSpot));
    TTF_CloseFont(OnTheSpot);
    EXPECT_STREQ(TTF_FontFaceStyleName(OpenFont("Arial Cyr", 21, false)), "Regular");
    EXPECT_EQ(OpenFont("Arial Cyr", 21, true), Bold);
    EXPECT_NE(OpenFont("Arial Cyr", 22, true), Bold);
    // What was to be done meanwhile is done by the first that waits, once.
    int Done = 0;
    OpenFontsBeside({{"Arial Cyr", 21, false, {}}}, [&] { ++Done; });
    OpenFont("Arial Cyr", 21, false);
    FinishOpeningFonts();
    EXPECT_EQ(Done, 1);
    // Closing drops it.
    OpenFontsBeside({}, [&] { ++Done; });
    CloseFonts();
    EXPECT_EQ(Done, 1);
    // Closed while the thread opens them, then opened again.
    OpenFontsBeside({{"Arial Cyr", 21, true, {"Exit"}}});
    CloseFonts();
    TTF_Font* Again = OpenFont("Arial Cyr", 21, true);
    ASSERT_NE(Again, nullptr);
    EXPECT_STREQ(TTF_FontFaceStyleName(Again), "Bold");
}

// The font engine and fontconfig load when a face is first needed: either
// missing, or some other library, fails where a font is asked for, on the
// spot or on the opening thread, and nothing of it stays once they are back.
TEST_F(GraphicsTest, AFontLibraryThatCannotBeLoadedFailsWhereAFontIsAsked)
{
    struct TRestore {
        std::string Engine = FontEngineLibrary, Lookup = FontLookupLibrary;
        ~TRestore()
        {
            FontEngineLibrary = Engine;
            FontLookupLibrary = Lookup;
        }
    } Restore;
    auto OpenFails = [](const std::string& Face) -> std::string {
        try {
            OpenFont(Face, 13, false);
        } catch (const EOutOfResources& E) {
            return E.what();
        }
        return "opened";
    };
    struct TCase {
        const char* Engine;
        const char* Names;  // what the reason names
    } Cases[] = {{"libno-such-font-engine.so.0", "libno-such-font-engine.so.0"}, {"libm.so.6", "TTF_Init"}};
    CloseFonts();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Engine);
        FontEngineLibrary = C.Engine;
        OpenFontsBeside({{"Arial Cyr", 13, false, {"Exit"}}});
        const std::string Got = OpenFails("Arial Cyr");
        EXPECT_EQ(Got.rfind("Cannot start the font engine: ", 0), 0u) << Got;
        EXPECT_NE(Got.find(C.Names), std::string::npos) << Got;
    }
    FontEngineLibrary = Restore.Engine;
    FontLookupLibrary = "libno-such-font-lookup.so.1";
    EXPECT_EQ(FontFileFor("Liberation Serif", false), "");
    EXPECT_EQ(OpenFails("Liberation Serif"), "Cannot open font Liberation Serif");
    FontLookupLibrary = Restore.Lookup;
    EXPECT_NE(FontFileFor("Liberation Serif", false).find("LiberationSerif-Regular"), std::string::npos);
    TTF_Font* Font = OpenFont("Liberation Serif", 13, false);
    ASSERT_NE(Font, nullptr);
    EXPECT_STREQ(TTF_FontFaceFamilyName(Font), "Liberation Serif");
}

// Font files kept from an earlier run answer without fontconfig (here its
// library cannot even be loaded) until the configuration, the font folders,
// a font file or a setting fontconfig reads changes: the next run then asks
// fontconfig again and gets its new answer. A kept file that cannot be read
// or written changes nothing but the time taken.
TEST_F(GraphicsTest, FontFilesKeptBetweenRunsAnswerUntilWhatTheyCameFromChanges)
{
    // The system's own files of the two families (their folders differ between releases).
    const fs::path Liberation = FontFileFor("Liberation Sans", false), DejaVu = FontFileFor("DejaVu Sans", false);
    ASSERT_EQ(Liberation.filename(), "LiberationSans-Regular.ttf");
    ASSERT_EQ(DejaVu.filename(), "DejaVuSans.ttf");
    const fs::path Fonts = Dir.Path / "fonts", Kept = Dir.Path / "cache/kept", Config = Dir.Path / "etc/fonts.conf";
    const fs::path UserConfig = Dir.Path / "config/fontconfig/fonts.conf";
    // Liberation Sans from our folder only, unless told to prefer DejaVu Sans.
    auto Configuration = [&](bool PreferDejaVu) {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>" +
               Fonts.string() + "</dir>\n<cachedir>" + (Dir.Path / "fccache").string() + "</cachedir>\n" +
               "<include ignore_missing=\"yes\" prefix=\"xdg\">fontconfig/fonts.conf</include>\n" +
               (PreferDejaVu ? "<alias binding=\"same\"><family>Liberation Sans</family><prefer><family>DejaVu "
                               "Sans</family></prefer></alias>\n"
                             : "") +
               "</fontconfig>\n";
    };
    TEnv File("FONTCONFIG_FILE", Config.c_str());
    TEnv UserHome("XDG_CONFIG_HOME", (Dir.Path / "config").c_str());
    TEnv Lang("LANG", "C.UTF-8");
    struct TRestore {
        std::string Lookup = FontLookupLibrary;
        ~TRestore()
        {
            FontLookupLibrary = Lookup;
            KeepFontFilesIn("");
            CloseFonts();
        }
    } Restore;
    // A run: its family, and what the face's file was.
    auto Run = [&](bool WithLookup) -> std::pair<std::string, std::string> {
        CloseFonts();
        FontLookupLibrary = WithLookup ? Restore.Lookup : "libno-such-font-lookup.so.1";
        OpenFontsBeside({{"Liberation Sans", 13, false, {"Exit"}}});
        TTF_Font* Font = nullptr;
        try {
            Font = OpenFont("Liberation Sans", 13, false);
        } catch (const EOutOfResources&) {
            return {"none", ""};
        }
        const std::string Family = TTF_FontFaceFamilyName(Font);
        const std::string Text = ReadText(Kept);
        const std::size_t At = Text.find("0\tLiberation Sans\t");
        return {Family, At == std::string::npos ? "" : Text.substr(At + 18, Text.find('\n', At) - At - 18)};
    };
    auto Start = [&] {
        fs::remove_all(Fonts);
        fs::remove_all(Dir.Path / "config");
        fs::remove_all(Kept.parent_path());
        fs::create_directories(Fonts);
        fs::create_directories(Config.parent_path());
        fs::copy_file(Liberation, Fonts / "a.ttf");
        fs::copy_file(DejaVu, Fonts / "b.ttf");
        WriteBytes(Config, Configuration(false));
    };
    KeepFontFilesIn(Kept.string());
    struct TCase {
        const char* Change;
        std::function<void()> Make;
        std::pair<std::string, std::string> Then;
    } Cases[] = {
        {"nothing", [] {}, {"Liberation Sans", (Fonts / "a.ttf").string()}},
        {"the configuration file", [&] { WriteBytes(Config, Configuration(true)); },
         {"DejaVu Sans", (Fonts / "b.ttf").string()}},
        {"a user's configuration made",
         [&] {
             fs::create_directories(UserConfig.parent_path());
             WriteBytes(UserConfig, Configuration(true));
         },
         {"DejaVu Sans", (Fonts / "b.ttf").string()}},
        {"a font renamed in its folder", [&] { fs::rename(Fonts / "a.ttf", Fonts / "c.ttf"); },
         {"Liberation Sans", (Fonts / "c.ttf").string()}},
        {"a font folder added", [&] {
             fs::create_directories(Fonts / "more");
             fs::rename(Fonts / "a.ttf", Fonts / "more/a.ttf");
         }, {"Liberation Sans", (Fonts / "more/a.ttf").string()}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Change);
        Start();
        ASSERT_EQ(Run(true), std::make_pair(std::string("Liberation Sans"), (Fonts / "a.ttf").string()));
        ASSERT_EQ(Run(false), std::make_pair(std::string("Liberation Sans"), (Fonts / "a.ttf").string()))
            << "the kept file did not answer";
        C.Make();
        if (std::string(C.Change) == "nothing") {
            EXPECT_EQ(Run(false), C.Then);
            continue;
        }
        EXPECT_EQ(Run(false).first, "none") << "the kept file answered after the change";
        EXPECT_EQ(Run(true), C.Then);
        EXPECT_EQ(Run(false), C.Then) << "the new answer was not kept";
    }

    // A setting fontconfig reads.
    Start();
    ASSERT_EQ(Run(true).first, "Liberation Sans");
    {
        TEnv Other("LANG", "ru_RU.UTF-8");
        EXPECT_EQ(Run(false).first, "none");
    }
    EXPECT_EQ(Run(false).first, "Liberation Sans");

    // Unreadable, then unwritable: fontconfig answers each time.
    WriteBytes(Kept, "font files 1\nstamp\tno tab after this\n\x01\xff garbage");
    EXPECT_EQ(Run(true).first, "Liberation Sans");
    EXPECT_EQ(Run(false).first, "Liberation Sans") << "the kept file was not made again";
    WriteBytes(Dir.Path / "plain", "");
    KeepFontFilesIn((Dir.Path / "plain/kept").string());
    EXPECT_EQ(Run(true).first, "Liberation Sans");
    EXPECT_EQ(Run(false).first, "none");
    for (const auto& Entry : fs::recursive_directory_iterator(Dir.Path))
        EXPECT_EQ(Entry.path().string().find(".part"), std::string::npos) << Entry.path();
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

namespace {

// The outline and inside of an ellipse as its definition gives them, each
// device pixel tested on its own: the path runs through the centres of the
// bounding rectangle's edge pixels, the pen straddles it.
struct TReferenceEllipse {
    int X1, Y1, X2, Y2;  // logical, X1 <= X2, Y1 <= Y2
    int Pen;             // logical width
    int Scale;

    // 0 outside, 1 on the pen, 2 inside (filled when the brush is solid);
    // X and Y are device pixels of the canvas.
    int At(int X, int Y) const
    {
        const double W = (X2 - X1) * Scale, H = (Y2 - Y1) * Scale;
        const double Cx = (W - 1) / 2.0, Cy = (H - 1) / 2.0, Half = Pen * Scale / 2.0;
        const double Px = X - X1 * Scale, Py = Y - Y1 * Scale;
        auto In = [&](double Ra, double Rb) {
            if (Ra <= 0 || Rb <= 0)
                return false;
            double Dx = (Px - Cx) / Ra, Dy = (Py - Cy) / Rb;
            return Dx * Dx + Dy * Dy <= 1.0;
        };
        const bool Inner = In(Cx - Half, Cy - Half);
        return Inner ? 2 : In(Cx + Half, Cy + Half) ? 1 : 0;
    }
};

Uint32 PixelAt(SDL_Surface* S, int X, int Y)
{
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(S->pixels) + Y * S->pitch)[X] & 0xFFFFFF;
}

// Every device pixel its own colour, so that a pixel taken from the wrong
// place shows.
void Pattern(SDL_Surface* S, Uint32 Seed)
{
    for (int Y = 0; Y < S->h; ++Y)
        for (int X = 0; X < S->w; ++X)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(S->pixels) + Y * S->pitch)[X] =
                (Seed + Uint32(X) * 2654435761u + Uint32(Y) * 40503u) & 0xFFFFFF;
}

// Bitmaps made at a scale, the screen's scale put back afterwards.
class ScaledGraphicsTest : public GraphicsTest {
protected:
    void TearDown() override { SetScreenScale(Saved); }
    TScale Saved = ScreenScale();
};

struct TEllipseCase {
    int X1, Y1, X2, Y2, Pen;
};

// Rings of the board's size, odd and even sizes, thin and wide pens, flat
// ones, and ellipses cut by every edge of a 60 x 50 canvas.
const TEllipseCase EllipseCases[] = {
    {12, 4, 53, 45, 3}, {10, 10, 50, 40, 3}, {5, 5, 12, 9, 1}, {5, 5, 12, 9, 2}, {3, 7, 30, 8, 4},
    {20, 20, 21, 21, 1}, {20, 20, 22, 23, 3}, {0, 0, 41, 41, 3}, {-10, -12, 31, 29, 3}, {40, 30, 81, 71, 3},
    {-5, 10, 70, 30, 5}, {25, -3, 36, 60, 2}, {8, 6, 8, 40, 3},
};

} // namespace

// Ellipse draws exactly the pixels of the definition, at every scale, with
// and without a fill, clipped to the canvas.
TEST_F(ScaledGraphicsTest, EllipseMatchesItsDefinitionPixelForPixel)
{
    for (int Scale : {1, 2, 3})
        for (const TEllipseCase& E : EllipseCases)
            for (bool Fill : {false, true}) {
                SCOPED_TRACE("scale " + std::to_string(Scale) + ", (" + std::to_string(E.X1) + ", " +
                             std::to_string(E.Y1) + ")-(" + std::to_string(E.X2) + ", " + std::to_string(E.Y2) +
                             "), pen " + std::to_string(E.Pen) + (Fill ? ", filled" : ""));
                SetScreenScale(TScale(Scale));
                TBitmap B;
                B.SetSize(60, 50);
                ASSERT_EQ(B.Scale(), Scale);
                TCanvas* Canvas = B.Canvas();
                Canvas->Brush->Color = RGB(1, 2, 3);
                Canvas->FillRect(Rect(0, 0, 60, 50));
                Canvas->Brush->Style = Fill ? bsSolid : bsClear;
                Canvas->Brush->Color = RGB(0, 255, 0);
                Canvas->Pen->Color = RGB(0, 0, 255);
                Canvas->Pen->Width = E.Pen;
                Canvas->Ellipse(E.X1, E.Y1, E.X2, E.Y2);
                const TReferenceEllipse Want{E.X1, E.Y1, E.X2, E.Y2, E.Pen, Scale};
                SDL_Surface* S = B.Surface();
                int Wrong = 0;
                for (int Y = 0; Y < S->h; ++Y)
                    for (int X = 0; X < S->w; ++X) {
                        const int Kind = Want.At(X, Y);
                        const Uint32 Expected = Kind == 1 ? SDL_MapRGB(S->format, 0, 0, 255)
                                                : Kind == 2 && Fill ? SDL_MapRGB(S->format, 0, 255, 0)
                                                                    : SDL_MapRGB(S->format, 1, 2, 3);
                        if (PixelAt(S, X, Y) != (Expected & 0xFFFFFF) && ++Wrong <= 3)
                            ADD_FAILURE() << "device pixel (" << X << ", " << Y << ")";
                    }
                EXPECT_EQ(Wrong, 0);
            }
}

// CopyEllipse takes exactly the pixels Ellipse would draw from their place in
// the source, read enlarged from a source of fewer pixels, and nothing
// outside Within, the canvas or what the source holds.
TEST_F(ScaledGraphicsTest, CopyEllipseTakesTheEllipsesPixelsFromTheirPlace)
{
    struct TWithin {
        TRect R;
        int SourceX, SourceY;
    };
    const TWithin Places[] = {
        {Rect(0, 0, 60, 50), 3, 5},     // all of it, from elsewhere in the source
        {Rect(10, 8, 40, 30), 0, 0},    // cut by Within
        {Rect(-20, -20, 90, 90), 30, 25}, // the source ends inside the ellipse
    };
    for (int Scale : {1, 2, 3})
        for (int SourceScale : {1, Scale})
            for (const TEllipseCase& E : EllipseCases)
                for (const TWithin& P : Places)
                    for (bool Fill : {false, true}) {
                        SCOPED_TRACE("scale " + std::to_string(Scale) + " from " + std::to_string(SourceScale) +
                                     ", (" + std::to_string(E.X1) + ", " + std::to_string(E.Y1) + ")-(" +
                                     std::to_string(E.X2) + ", " + std::to_string(E.Y2) + "), pen " +
                                     std::to_string(E.Pen) + ", within (" + std::to_string(P.R.Left) + ", " +
                                     std::to_string(P.R.Top) + ")" + (Fill ? ", filled" : ""));
                        SetScreenScale(TScale(SourceScale));
                        TBitmap Source;
                        Source.SetSize(50, 45);
                        SetScreenScale(TScale(Scale));
                        TBitmap B;
                        B.SetSize(60, 50);
                        Pattern(Source.Surface(), 0x123456);
                        Pattern(B.Surface(), 0x654321);
                        TCanvas* Canvas = B.Canvas();
                        Canvas->Brush->Style = Fill ? bsSolid : bsClear;
                        Canvas->Pen->Width = E.Pen;
                        Canvas->CopyEllipse(E.X1, E.Y1, E.X2, E.Y2, Source.Canvas(), P.SourceX, P.SourceY, P.R);
                        const TReferenceEllipse Want{E.X1, E.Y1, E.X2, E.Y2, E.Pen, Scale};
                        const int K = Scale / SourceScale;
                        SDL_Surface* S = B.Surface();
                        SDL_Surface* From = Source.Surface();
                        TBitmap Before;
                        SetScreenScale(TScale(Scale));
                        Before.SetSize(60, 50);
                        Pattern(Before.Surface(), 0x654321);
                        int Wrong = 0;
                        for (int Y = 0; Y < S->h; ++Y)
                            for (int X = 0; X < S->w; ++X) {
                                const int Kind = Want.At(X, Y);
                                // The source's device pixel, and the logical pixels of both.
                                const int SX = X + (P.SourceX - E.X1) * Scale, SY = Y + (P.SourceY - E.Y1) * Scale;
                                const bool Taken = (Kind == 1 || (Kind == 2 && Fill)) &&
                                                   P.R.Contains(X / Scale, Y / Scale) && SX >= 0 && SY >= 0 &&
                                                   SX / Scale < Source.Width() && SY / Scale < Source.Height();
                                const Uint32 Expected =
                                    Taken ? PixelAt(From, SX / K, SY / K) : PixelAt(Before.Surface(), X, Y);
                                if (PixelAt(S, X, Y) != Expected && ++Wrong <= 3)
                                    ADD_FAILURE() << "device pixel (" << X << ", " << Y << ")"
                                                  << (Taken ? " from the source" : " untouched");
                            }
                        EXPECT_EQ(Wrong, 0);
                    }
}

// A line as SDL_ttf renders it, blended onto a canvas's device pixels by
// SDL itself at three times the point At.
void BlendWhole(TTF_Font* F, const std::string& Text, TColor Colour, TPoint At, SDL_Surface* Onto)
{
    SDL_Surface* Glyphs =
        TTF_RenderUTF8_Blended(F, Text.c_str(), SDL_Color{GetRValue(Colour), GetGValue(Colour), GetBValue(Colour), 255});
    ASSERT_NE(Glyphs, nullptr);
    SDL_SetSurfaceBlendMode(Glyphs, SDL_BLENDMODE_BLEND);
    SDL_Rect D{At.X * 3, At.Y * 3, Glyphs->w, Glyphs->h};
    SDL_BlitSurface(Glyphs, nullptr, Onto, &D);
    SDL_FreeSurface(Glyphs);
}

// Got holds Want's pixels, and text changed a good part of the pattern.
void ExpectTextAsBlended(SDL_Surface* Got, SDL_Surface* Want, Uint32 Seed)
{
    int Wrong = 0, Changed = 0;
    for (int Y = 0; Y < Got->h; ++Y)
        for (int X = 0; X < Got->w; ++X) {
            const Uint32 G = PixelAt(Got, X, Y), Expected = PixelAt(Want, X, Y);
            if (G != Expected && ++Wrong <= 3)
                ADD_FAILURE() << "device pixel (" << X << ", " << Y << ")";
            Changed += Expected != ((Seed + Uint32(X) * 2654435761u + Uint32(Y) * 40503u) & 0xFFFFFF);
        }
    EXPECT_EQ(Wrong, 0);
    EXPECT_GT(Changed, 1000) << "the letters were written";
}

// Text drawn with TextOut at scale 3 onto a W x H bitmap of the pattern Seed
// gives every pixel one blend of the whole rendered line by SDL would.
void ExpectTextOutBlendsAsSdl(const std::string& Text, TColor Colour, bool Bold, int Points, TPoint At, int W, int H,
                              Uint32 Seed)
{
    TBitmap B, Want;
    B.SetSize(W, H);
    Want.SetSize(W, H);
    Pattern(B.Surface(), Seed);
    Pattern(Want.Surface(), Seed);
    TCanvas* Canvas = B.Canvas();
    Canvas->Brush->Style = bsClear;
    Canvas->Font->Style = Bold ? TFontStyles{fsBold} : TFontStyles{};
    Canvas->Font->Color = Colour;
    Canvas->Font->SetSize(Points);
    Canvas->TextOut(At.X, At.Y, Text);

    TTF_Font* F = OpenFont(Canvas->Font->Name, Canvas->Font->Height * 3, Bold);
    ASSERT_NE(F, nullptr);
    BlendWhole(F, Text, Colour, At, Want.Surface());
    ExpectTextAsBlended(B.Surface(), Want.Surface(), Seed);
}

// Text written in parts, where its letters are, gives every pixel that one
// blend of the whole rendered line would, clipping at the canvas's edges
// included.
TEST_F(ScaledGraphicsTest, TextOutBlendsAsOneBlitOfTheWholeLine)
{
    SetScreenScale(TScale(3));
    const std::string Text = "Чёрные!";
    for (TPoint At : {TPoint{10, 20}, TPoint{-40, -30}, TPoint{150, 60}}) {
        SCOPED_TRACE("at (" + std::to_string(At.X) + ", " + std::to_string(At.Y) + ")");
        ExpectTextOutBlendsAsSdl(Text, RGB(0, 255, 0), true, 60, At, 300, 160, 0x314159);
    }
}

// A shadow and its letters blended together give every pixel that blending
// the shadow's whole line and then the letters' would, where they overlap,
// and where one of them or both are cut by the canvas's edges. Each is drawn
// twice, onto a fresh pattern: what was worked out for the first is used
// again, and must not be for another place, cut or colour.
TEST_F(ScaledGraphicsTest, TextOverAShadowBlendsAsTwoBlitsInTurn)
{
    SetScreenScale(TScale(3));
    const std::string Text = "Победили";
    const TColor Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Shadow = clBlack;
    struct TCase {
        TPoint At, ShadowAt;
        TColor Letters;
    };
    for (TCase C : {TCase{{10, 20}, {15, 25}, Red}, TCase{{-20, -25}, {-15, -20}, Red},
                    TCase{{180, 40}, {185, 120}, Red}, TCase{{30, 10}, {25, 5}, Red}, TCase{{30, 10}, {25, 5}, Green},
                    TCase{{200, 10}, {195, 5}, Red}, TCase{{-300, 10}, {20, 30}, Red}}) {
        for (int Time = 1; Time <= 2; ++Time) {
            SCOPED_TRACE("at (" + std::to_string(C.At.X) + ", " + std::to_string(C.At.Y) + "), shadow at (" +
                         std::to_string(C.ShadowAt.X) + ", " + std::to_string(C.ShadowAt.Y) + "), letters " +
                         (C.Letters == Red ? "red" : "green") + ", time " + std::to_string(Time));
            TBitmap B, Want;
            B.SetSize(300, 160);
            Want.SetSize(300, 160);
            Pattern(B.Surface(), 0x271828 + Uint32(Time));
            Pattern(Want.Surface(), 0x271828 + Uint32(Time));
            TCanvas* Canvas = B.Canvas();
            Canvas->Brush->Style = bsClear;
            Canvas->Font->Style = {fsBold};
            Canvas->Font->Color = C.Letters;
            Canvas->Font->SetSize(50);
            Canvas->TextOutOver(C.At.X, C.At.Y, Text, Shadow, C.ShadowAt.X, C.ShadowAt.Y);
            EXPECT_EQ(Canvas->Font->Color, C.Letters);

            TTF_Font* F = OpenFont(Canvas->Font->Name, Canvas->Font->Height * 3, true);
            ASSERT_NE(F, nullptr);
            BlendWhole(F, Text, Shadow, C.ShadowAt, Want.Surface());
            BlendWhole(F, Text, C.Letters, C.At, Want.Surface());
            ExpectTextAsBlended(B.Surface(), Want.Surface(), 0x271828 + Uint32(Time));
        }
    }
}

// Colours whose bytes blend alike share what they are blended through; many
// colours in turn, more than are kept at once, and the first ones again
// afterwards, each still give what SDL's own blend does.
TEST_F(ScaledGraphicsTest, TextInManyColoursInTurnBlendsAsSDLDoes)
{
    SetScreenScale(TScale(3));
    const std::string Text = "Белые!";
    std::vector<TColor> Colours;
    for (int K = 0; K < 20; ++K)
        Colours.push_back(RGB(255 - 12 * K, (K * 37) & 255, K % 3 == 0 ? 0 : 255));
    Colours.push_back(RGB(255, 0, 0));
    Colours.push_back(Colours[0]);
    Colours.push_back(Colours[1]);
    for (std::size_t K = 0; K < Colours.size(); ++K) {
        SCOPED_TRACE("colour " + std::to_string(K));
        ExpectTextOutBlendsAsSdl(Text, Colours[K], true, 30, TPoint{5, 5}, 160, 60, 0x161803);
    }
}

// Blending made ahead, in part, then text in those colours and others:
// each gives what SDL's blend gives.
TEST_F(ScaledGraphicsTest, TextBlendsAsSDLDoesWhenItsColoursArePreparedAhead)
{
    SetScreenScale(TScale(3));
    const std::vector<TColor> Colours = {clWindowText, RGB(200, 40, 90), RGB(0, 128, 255), RGB(1, 2, 3)};
    PrepareTextBlending(Colours[0]);
    PrepareTextBlending(Colours[2]);
    for (TColor Colour : Colours) {
        SCOPED_TRACE(Colour);
        ExpectTextOutBlendsAsSdl("Играют", Colour, false, 24, TPoint{4, 6}, 160, 60, 0x0A0B0C);
    }
}

// CopyEllipse given a canvas beside it leaves on both what copying onto this
// one and then from it onto the other would, whether the other holds all of
// the ellipse or is smaller, and whatever its pen.
TEST_F(ScaledGraphicsTest, CopyEllipseOntoTwoCanvasesAsOneAfterTheOther)
{
    struct TAlso {
        int W, H, Pen;
    };
    const TAlso Others[] = {{60, 50, 3}, {30, 25, 3}, {60, 50, 1}};
    const TRect Within[] = {Rect(0, 0, 60, 50), Rect(10, 8, 40, 30)};
    for (int Scale : {1, 3})
        for (const TEllipseCase& E : EllipseCases)
            for (const TAlso& A : Others)
                for (const TRect& R : Within) {
                    SCOPED_TRACE("scale " + std::to_string(Scale) + ", (" + std::to_string(E.X1) + ", " +
                                 std::to_string(E.Y1) + ")-(" + std::to_string(E.X2) + ", " + std::to_string(E.Y2) +
                                 "), beside " + std::to_string(A.W) + " x " + std::to_string(A.H) + " pen " +
                                 std::to_string(A.Pen) + ", within (" + std::to_string(R.Left) + ", " +
                                 std::to_string(R.Top) + ")");
                    SetScreenScale(TScale(1));
                    TBitmap Source;
                    Source.SetSize(50, 45);
                    Pattern(Source.Surface(), 0x123456);
                    SetScreenScale(TScale(Scale));
                    TBitmap Got, GotBeside, Want, WantBeside;
                    for (TBitmap* B : {&Got, &Want}) {
                        B->SetSize(60, 50);
                        Pattern(B->Surface(), 0x654321);
                        B->Canvas()->Brush->Style = bsClear;
                        B->Canvas()->Pen->Width = E.Pen;
                    }
                    for (TBitmap* B : {&GotBeside, &WantBeside}) {
                        B->SetSize(A.W, A.H);
                        Pattern(B->Surface(), 0xABCDEF);
                        B->Canvas()->Brush->Style = bsClear;
                        B->Canvas()->Pen->Width = A.Pen;
                    }
                    Got.Canvas()->CopyEllipse(E.X1, E.Y1, E.X2, E.Y2, Source.Canvas(), 3, 5, R, GotBeside.Canvas());
                    Want.Canvas()->CopyEllipse(E.X1, E.Y1, E.X2, E.Y2, Source.Canvas(), 3, 5, R);
                    WantBeside.Canvas()->CopyEllipse(E.X1, E.Y1, E.X2, E.Y2, Want.Canvas(), E.X1, E.Y1, R);
                    int Wrong = 0;
                    for (auto [G, W] : {std::pair{&Got, &Want}, std::pair{&GotBeside, &WantBeside}})
                        for (int Y = 0; Y < W->Surface()->h; ++Y)
                            for (int X = 0; X < W->Surface()->w; ++X)
                                if (PixelAt(G->Surface(), X, Y) != PixelAt(W->Surface(), X, Y) && ++Wrong <= 3)
                                    ADD_FAILURE() << (G == &Got ? "this" : "beside") << ", device pixel (" << X
                                                  << ", " << Y << ")";
                    EXPECT_EQ(Wrong, 0);
                }
}

// What text costs: the banner's first line on a fresh engine, the same line
// again, measuring it, fontconfig's and FreeType's start, and three ways
// pixman can composite a line's glyph masks, each beside copying a picture
// the size of a large board (1806 x 1794 pixels).
#include "graphics/Pixels.h"
#include "graphics/Text.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const TFace Banner{"Arial Cyr", 150, true};
const std::string Line = "Победили";
constexpr int PictureWidth = 1806, PictureHeight = 1794;

void Yardstick_CopyBoardPicture(benchmark::State& State)
{
    std::vector<std::uint32_t> From(std::size_t(PictureWidth) * PictureHeight, 0x123456), To(From.size());
    for (auto _ : State) {
        std::memcpy(To.data(), From.data(), From.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(To.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Yardstick_CopyBoardPicture)->Unit(benchmark::kMicrosecond);

TPixels Board()
{
    TPixels P(PictureWidth, PictureHeight);
    FillPixels(P, P.Area(), 0x7F9FBF);
    return P;
}

// A fresh engine takes milliseconds to make and to end, outside the timing:
// a fixed count of them rather than as many as the timed part alone allows.

// Everything the first banner costs when nothing was prepared: fontconfig's
// configuration, FreeType, the face, every glyph.
void Text_FirstDraw_FreshEngine(benchmark::State& State)
{
    TPixels P = Board();
    for (auto _ : State) {
        State.PauseTiming();
        auto Engine = std::make_unique<TTextEngine>();
        State.ResumeTiming();
        benchmark::DoNotOptimize(Engine->Draw(P, P.Area(), 100, 120, Banner, Line, 0xFF0000));
        State.PauseTiming();
        Engine.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(Text_FirstDraw_FreshEngine)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The face open already (another text of it measured): rendering the line's
// glyphs and compositing them.
void Text_FirstDraw_FaceOpen(benchmark::State& State)
{
    TPixels P = Board();
    for (auto _ : State) {
        State.PauseTiming();
        auto Engine = std::make_unique<TTextEngine>();
        Engine->Measure(Banner, "x");
        State.ResumeTiming();
        benchmark::DoNotOptimize(Engine->Draw(P, P.Area(), 100, 120, Banner, Line, 0xFF0000));
        State.PauseTiming();
        Engine.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(Text_FirstDraw_FaceOpen)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Prepared beside, as at start-up: what the call itself costs the caller.
void Text_PrepareBeside_Call(benchmark::State& State)
{
    for (auto _ : State) {
        State.PauseTiming();
        auto Engine = std::make_unique<TTextEngine>();
        State.ResumeTiming();
        Engine->PrepareBeside({{Banner, Line}});
        State.PauseTiming();
        Engine.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(Text_PrepareBeside_Call)->Unit(benchmark::kMicrosecond)->Iterations(200);

void Text_DrawAgain(benchmark::State& State)
{
    TPixels P = Board();
    TTextEngine Engine;
    Engine.Draw(P, P.Area(), 100, 120, Banner, Line, 0xFF0000);
    for (auto _ : State)
        benchmark::DoNotOptimize(Engine.Draw(P, P.Area(), 100, 120, Banner, Line, 0xFF0000));
}
BENCHMARK(Text_DrawAgain)->Unit(benchmark::kMicrosecond);

// A shadow in black, then the letters: the banner's line as it is drawn.
void Text_DrawAgainWithShadow(benchmark::State& State)
{
    TPixels P = Board();
    TTextEngine Engine;
    Engine.Draw(P, P.Area(), 100, 120, Banner, Line, 0xFF0000);
    for (auto _ : State) {
        Engine.Draw(P, P.Area(), 95, 115, Banner, Line, 0x000000);
        benchmark::DoNotOptimize(Engine.Draw(P, P.Area(), 100, 120, Banner, Line, 0xFF0000));
    }
}
BENCHMARK(Text_DrawAgainWithShadow)->Unit(benchmark::kMicrosecond);

void Text_Measure(benchmark::State& State)
{
    TTextEngine Engine;
    Engine.Measure(Banner, Line);
    for (auto _ : State)
        benchmark::DoNotOptimize(Engine.Measure(Banner, Line));
}
BENCHMARK(Text_Measure)->Unit(benchmark::kMicrosecond);

// ---- what the engine's start is made of

// Our own configuration, as the engine reads it.
void Fontconfig_OwnConfiguration(benchmark::State& State)
{
    for (auto _ : State) {
        FcConfig* C = FcConfigCreate();
        FcConfigParseAndLoad(C, nullptr, FcTrue);
        FcConfigBuildFonts(C);
        benchmark::DoNotOptimize(C);
        FcConfigDestroy(C);
    }
}
BENCHMARK(Fontconfig_OwnConfiguration)->Unit(benchmark::kMicrosecond);

// fontconfig's default configuration, as FcInit reads it.
void Fontconfig_InitLoadConfigAndFonts(benchmark::State& State)
{
    for (auto _ : State) {
        FcConfig* C = FcInitLoadConfigAndFonts();
        benchmark::DoNotOptimize(C);
        FcConfigDestroy(C);
    }
}
BENCHMARK(Fontconfig_InitLoadConfigAndFonts)->Unit(benchmark::kMicrosecond);

std::string BannerFile()
{
    TTextEngine Engine;
    return Engine.FileFor(Banner.Name, Banner.Bold);
}

void FreeType_InitLibrary(benchmark::State& State)
{
    for (auto _ : State) {
        FT_Library L = nullptr;
        FT_Init_FreeType(&L);
        benchmark::DoNotOptimize(L);
        FT_Done_FreeType(L);
    }
}
BENCHMARK(FreeType_InitLibrary)->Unit(benchmark::kMicrosecond);

void FreeType_OpenFace(benchmark::State& State)
{
    const std::string File = BannerFile();
    FT_Library L = nullptr;
    FT_Init_FreeType(&L);
    for (auto _ : State) {
        FT_Face Face = nullptr;
        FT_New_Face(L, File.c_str(), 0, &Face);
        FT_Set_Pixel_Sizes(Face, 0, FT_UInt(Banner.PixelHeight));
        benchmark::DoNotOptimize(Face);
        FT_Done_Face(Face);
    }
    FT_Done_FreeType(L);
}
BENCHMARK(FreeType_OpenFace)->Unit(benchmark::kMicrosecond);

// ---- three ways to composite the same glyph masks

struct TMasks {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    struct TOne {
        pixman_image_t* Mask;
        int X, Y;  // its top-left on the line
    };
    std::vector<TOne> Glyphs;
    pixman_glyph_cache_t* Cache = pixman_glyph_cache_create();
    std::vector<pixman_glyph_t> Placed;
    pixman_image_t* Solid = nullptr;

    TMasks()
    {
        FT_Init_FreeType(&Library);
        FT_New_Face(Library, BannerFile().c_str(), 0, &Face);
        FT_Set_Pixel_Sizes(Face, 0, FT_UInt(Banner.PixelHeight));
        const int Ascent = int(Face->size->metrics.ascender >> 6);
        int Pen = 0;
        std::vector<FcChar32> Chars;
        const auto* Text = reinterpret_cast<const FcChar8*>(Line.data());
        for (int Rest = int(Line.size()); Rest > 0;) {
            FcChar32 C = 0;
            const int N = FcUtf8ToUcs4(Text, &C, Rest);
            Text += N;
            Rest -= N;
            Chars.push_back(C);
        }
        pixman_glyph_cache_freeze(Cache);
        for (FcChar32 C : Chars) {
            FT_Load_Char(Face, C, FT_LOAD_DEFAULT | FT_LOAD_RENDER);
            const FT_Bitmap& B = Face->glyph->bitmap;
            pixman_image_t* Mask = pixman_image_create_bits(PIXMAN_a8, int(B.width), int(B.rows), nullptr, 0);
            for (unsigned Y = 0; Y < B.rows; ++Y)
                std::memcpy(reinterpret_cast<std::uint8_t*>(pixman_image_get_data(Mask)) +
                                Y * unsigned(pixman_image_get_stride(Mask)),
                            B.buffer + std::ptrdiff_t(Y) * B.pitch, B.width);
            const int X = Pen + Face->glyph->bitmap_left, Y = Ascent - Face->glyph->bitmap_top;
            Glyphs.push_back({Mask, X, Y});
            const void* Cached = pixman_glyph_cache_lookup(Cache, this, reinterpret_cast<void*>(std::uintptr_t(C)));
            if (!Cached)
                Cached = pixman_glyph_cache_insert(Cache, this, reinterpret_cast<void*>(std::uintptr_t(C)), -X, -Y,
                                                   Mask);
            Placed.push_back(pixman_glyph_t{0, 0, Cached});
            Pen += int(Face->glyph->advance.x >> 6);
        }
        pixman_glyph_cache_thaw(Cache);
        const pixman_color_t Red{0xFFFF, 0, 0, 0xFFFF};
        Solid = pixman_image_create_solid_fill(&Red);
    }
    ~TMasks()
    {
        for (TOne& G : Glyphs)
            pixman_image_unref(G.Mask);
        pixman_image_unref(Solid);
        pixman_glyph_cache_destroy(Cache);
        FT_Done_Face(Face);
        FT_Done_FreeType(Library);
    }
    int Width() const { return Glyphs.back().X + pixman_image_get_width(Glyphs.back().Mask); }
    int Height() const { return int(Face->size->metrics.height >> 6); }
};

void Composite_OnePerGlyph(benchmark::State& State)
{
    TPixels P = Board();
    TMasks M;
    for (auto _ : State)
        for (const TMasks::TOne& G : M.Glyphs)
            pixman_image_composite32(PIXMAN_OP_OVER, M.Solid, G.Mask, P.Image(), 0, 0, 0, 0, 100 + G.X, 120 + G.Y,
                                     pixman_image_get_width(G.Mask), pixman_image_get_height(G.Mask));
}
BENCHMARK(Composite_OnePerGlyph)->Unit(benchmark::kMicrosecond);

void Composite_GlyphsNoMask(benchmark::State& State)
{
    TPixels P = Board();
    TMasks M;
    for (auto _ : State)
        pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, M.Solid, P.Image(), 0, 0, 100, 120, M.Cache,
                                        int(M.Placed.size()), M.Placed.data());
}
BENCHMARK(Composite_GlyphsNoMask)->Unit(benchmark::kMicrosecond);

// Through a mask of the line's size that the glyphs are added into first.
void Composite_GlyphsThroughMask(benchmark::State& State)
{
    TPixels P = Board();
    TMasks M;
    for (auto _ : State)
        pixman_composite_glyphs(PIXMAN_OP_OVER, M.Solid, P.Image(), PIXMAN_a8, 0, 0, 0, 0, 100, 120, M.Width(),
                                M.Height(), M.Cache, int(M.Placed.size()), M.Placed.data());
}
BENCHMARK(Composite_GlyphsThroughMask)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

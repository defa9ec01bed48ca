#include "graphics/Text.h"

#include "core/Exceptions.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// "Arial Cyr" is the Cyrillic variant of Arial and has no alias of its own;
// put it ahead of the system rules so Arial's metric twin answers.
const char OwnRules[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>Arial Cyr</family><accept><family>Arial</family></accept></alias>
</fontconfig>)";

// Glyph masks kept beyond this are all dropped at once: a program draws few
// faces, and a long run of other sizes starts afresh.
constexpr std::size_t MostGlyphBytes = std::size_t(64) << 20;

// A glyph as rendered: its coverage, where that lies from the pen on the
// baseline (Top upwards), and how far the pen moves after it.
struct TGlyph {
    pixman_image_t* Mask = nullptr;  // null for a glyph without ink
    int Left = 0, Top = 0, Width = 0, Height = 0;
    FT_UInt Index = 0;
    FT_Pos Advance = 0;  // 26.6
};

struct TOpenFace {
    FT_Face Face = nullptr;
    bool Embolden = false;
    bool Kerning = false;
    int Ascent = 0;  // from the box's top to the baseline
    int Height = 0;  // the line's
    std::unordered_map<std::uint32_t, TGlyph> Glyphs;  // by character
};

int Ceil26(FT_Pos V) { return int((V + 63) >> 6); }

TRect Union(const TRect& A, const TRect& B)
{
    if (A.IsEmpty())
        return B;
    if (B.IsEmpty())
        return A;
    return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom)};
}

// FreeType's coverage rows, gray or one bit a pixel, as a pixman mask.
pixman_image_t* MaskOf(const FT_Bitmap& B)
{
    const int W = int(B.width), H = int(B.rows);
    if (W <= 0 || H <= 0 || (B.pixel_mode != FT_PIXEL_MODE_GRAY && B.pixel_mode != FT_PIXEL_MODE_MONO))
        return nullptr;
    pixman_image_t* Mask = pixman_image_create_bits(PIXMAN_a8, W, H, nullptr, 0);
    if (!Mask)
        throw EOutOfResources("Out of memory for a glyph");
    auto* To = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(Mask));
    const int Stride = pixman_image_get_stride(Mask);
    const int Pitch = B.pitch < 0 ? -B.pitch : B.pitch;
    const int Grays = B.num_grays > 1 ? B.num_grays - 1 : 255;
    for (int Y = 0; Y < H; ++Y) {
        const std::uint8_t* From = B.buffer + std::ptrdiff_t(B.pitch < 0 ? H - 1 - Y : Y) * Pitch;
        std::uint8_t* Row = To + std::ptrdiff_t(Y) * Stride;
        if (B.pixel_mode == FT_PIXEL_MODE_MONO)
            for (int X = 0; X < W; ++X)
                Row[X] = (From[X >> 3] >> (7 - (X & 7))) & 1 ? 0xFF : 0;
        else if (Grays == 255)
            std::memcpy(Row, From, std::size_t(W));
        else
            for (int X = 0; X < W; ++X)
                Row[X] = std::uint8_t(From[X] * 255 / Grays);
    }
    return Mask;
}

} // namespace

struct TTextEngine::TImpl {
    FcConfig* Config = nullptr;
    FT_Library Library = nullptr;
    struct TFound {
        std::string File;
        int Index = 0;
        bool Embolden = false;  // fontconfig has no bold file and asks for a made-up bold
    };
    std::map<std::pair<std::string, bool>, TFound> Found;
    // By file, face in it, pixel height and emboldening: two names that
    // fontconfig answers alike share the faces and their glyphs.
    std::map<std::tuple<std::string, int, int, bool>, TOpenFace> Faces;
    std::map<TFace, TOpenFace*> ByFace;
    std::size_t GlyphBytes = 0;
    std::thread Preparing;
    pixman_image_t* Solid = nullptr;
    std::uint32_t SolidPixel = 0;
    struct TPlaced {
        const TGlyph* Glyph;
        int X, Y;  // the mask's top-left from the box's
    };
    std::vector<TPlaced> Placed;  // the last layout's, kept for its room

    struct TLaidOut {
        TPoint Size;
        TRect Ink;
    };

    ~TImpl()
    {
        for (auto& [Key, Face] : Faces) {
            for (auto& [Char, Glyph] : Face.Glyphs)
                if (Glyph.Mask)
                    pixman_image_unref(Glyph.Mask);
            FT_Done_Face(Face.Face);
        }
        if (Library)
            FT_Done_FreeType(Library);
        if (Config)
            FcConfigDestroy(Config);
        if (Solid)
            pixman_image_unref(Solid);
    }

    void Configure()
    {
        // A configuration of our own rather than FcInit's default one, which
        // nothing here uses: our rules go ahead of the system's.
        if (!Config) {
            FcConfig* C = FcConfigCreate();
            if (!C)
                throw EOutOfResources("Cannot start fontconfig");
            FcConfigParseAndLoadFromMemory(C, reinterpret_cast<const FcChar8*>(OwnRules), FcTrue);
            FcConfigParseAndLoad(C, nullptr, FcTrue);
            FcConfigBuildFonts(C);
            Config = C;
        }
        if (!Library && FT_Init_FreeType(&Library) != 0) {
            Library = nullptr;
            throw EOutOfResources("Cannot start the font engine");
        }
    }

    const TFound& Find(const std::string& Name, bool Bold)
    {
        auto Known = Found.find({Name, Bold});
        if (Known != Found.end())
            return Known->second;
        Configure();
        TFound F;
        FcPattern* Pattern = FcPatternCreate();
        if (!Pattern)
            throw EOutOfResources("Out of memory for a font pattern");
        FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.c_str()));
        FcPatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(Pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcConfigSubstitute(Config, Pattern, FcMatchPattern);
#ifdef CHESS_FC_CONFIG_DEFAULTS
        // From our configuration: FcDefaultSubstitute would load the
        // default one, reading every file of the system's rules again.
        FcConfigSetDefaultSubstitute(Config, Pattern);
#else
        FcDefaultSubstitute(Pattern);
#endif
        FcResult Result = FcResultNoMatch;
        if (FcPattern* Match = FcFontMatch(Config, Pattern, &Result)) {
            FcChar8* Path = nullptr;
            int Index = 0;
            FcBool Embolden = FcFalse;
            if (FcPatternGetString(Match, FC_FILE, 0, &Path) == FcResultMatch)
                F.File = reinterpret_cast<const char*>(Path);
            if (FcPatternGetInteger(Match, FC_INDEX, 0, &Index) == FcResultMatch)
                F.Index = Index;
            if (FcPatternGetBool(Match, FC_EMBOLDEN, 0, &Embolden) == FcResultMatch)
                F.Embolden = Embolden;
            FcPatternDestroy(Match);
        }
        FcPatternDestroy(Pattern);
        return Found.emplace(std::make_pair(Name, Bold), std::move(F)).first->second;
    }

    TOpenFace& Open(const TFace& Face)
    {
        if (auto Known = ByFace.find(Face); Known != ByFace.end())
            return *Known->second;
        const TFound& F = Find(Face.Name, Face.Bold);
        const int Pixels = std::max(1, Face.PixelHeight);
        auto Key = std::make_tuple(F.File, F.Index, Pixels, F.Embolden);
        auto Opened = Faces.find(Key);
        if (Opened == Faces.end()) {
            FT_Face Handle = nullptr;
            if (F.File.empty() || FT_New_Face(Library, F.File.c_str(), F.Index, &Handle) != 0)
                throw EOutOfResources(Format("Cannot open font %s", Face.Name));
            TOpenFace O;
            O.Face = Handle;
            O.Embolden = F.Embolden;
            O.Kerning = FT_HAS_KERNING(Handle);
            if (FT_IS_SCALABLE(Handle)) {
                FT_Set_Pixel_Sizes(Handle, 0, FT_UInt(Pixels));
                // The line from the face's own ascender and descender,
                // rounded up as a whole: the height SDL_ttf gave.
                const FT_Fixed Scale = Handle->size->metrics.y_scale;
                O.Ascent = Ceil26(FT_MulFix(Handle->ascender, Scale));
                O.Height = Ceil26(FT_MulFix(Handle->ascender - Handle->descender, Scale));
            } else {
                // A bitmap face: the strike nearest the height asked for.
                int Best = 0;
                for (int I = 1; I < Handle->num_fixed_sizes; ++I)
                    if (std::abs(Handle->available_sizes[I].height - Pixels) <
                        std::abs(Handle->available_sizes[Best].height - Pixels))
                        Best = I;
                if (Handle->num_fixed_sizes > 0)
                    FT_Select_Size(Handle, Best);
                O.Ascent = Ceil26(Handle->size->metrics.ascender);
                O.Height = O.Ascent - int(Handle->size->metrics.descender >> 6);
            }
            Opened = Faces.emplace(Key, std::move(O)).first;
        }
        ByFace[Face] = &Opened->second;
        return Opened->second;
    }

    const TGlyph& GlyphOf(TOpenFace& Face, std::uint32_t Char)
    {
        if (auto Known = Face.Glyphs.find(Char); Known != Face.Glyphs.end())
            return Known->second;
        TGlyph G;
        G.Index = FT_Get_Char_Index(Face.Face, Char);
        // Hinted to the pixel grid as SDL_ttf loaded glyphs by default, and
        // rendered in 256 levels of coverage.
        if (FT_Load_Glyph(Face.Face, G.Index, FT_LOAD_DEFAULT) == 0) {
            FT_GlyphSlot Slot = Face.Face->glyph;
            if (Face.Embolden)
                FT_GlyphSlot_Embolden(Slot);
            G.Advance = Slot->advance.x;
            if (FT_Render_Glyph(Slot, FT_RENDER_MODE_NORMAL) == 0) {
                G.Mask = MaskOf(Slot->bitmap);
                if (G.Mask) {
                    G.Left = Slot->bitmap_left;
                    G.Top = Slot->bitmap_top;
                    G.Width = int(Slot->bitmap.width);
                    G.Height = int(Slot->bitmap.rows);
                    GlyphBytes += std::size_t(pixman_image_get_stride(G.Mask)) * std::size_t(G.Height);
                }
            }
        }
        return Face.Glyphs.emplace(Char, G).first->second;
    }

    void ForgetGlyphsIfTooMany()
    {
        if (GlyphBytes <= MostGlyphBytes)
            return;
        for (auto& [Key, Face] : Faces) {
            for (auto& [Char, Glyph] : Face.Glyphs)
                if (Glyph.Mask)
                    pixman_image_unref(Glyph.Mask);
            Face.Glyphs.clear();
        }
        GlyphBytes = 0;
    }

    // Pen positions as SDL_ttf gave them: hinted advances of whole pixels and
    // the face's kerning unrounded, each glyph at the pixel its pen is in;
    // the box starts at the pen's start or at ink left of it.
    TLaidOut Layout(const TFace& Face, const std::string& Utf8, bool Place)
    {
        ForgetGlyphsIfTooMany();
        TOpenFace& F = Open(Face);
        Placed.clear();
        FT_Pos Pen = 0;
        FT_UInt Previous = 0;
        int Left = 0, Right = 0;
        TRect Ink;
        const auto* Text = reinterpret_cast<const FcChar8*>(Utf8.data());
        int Rest = int(Utf8.size());
        while (Rest > 0) {
            FcChar32 Char = 0;
            int Length = FcUtf8ToUcs4(Text, &Char, Rest);
            if (Length <= 0) {
                // A byte that starts no character stands for one of its own.
                Char = 0xFFFD;
                Length = 1;
            }
            Text += Length;
            Rest -= Length;
            const TGlyph& G = GlyphOf(F, Char);
            if (F.Kerning && Previous && G.Index) {
                FT_Vector Kern{};
                if (FT_Get_Kerning(F.Face, Previous, G.Index, FT_KERNING_UNFITTED, &Kern) == 0)
                    Pen += Kern.x;
            }
            Previous = G.Index;
            const int X = int(Pen >> 6);
            if (G.Mask) {
                const TRect Box = Bounds(X + G.Left, F.Ascent - G.Top, G.Width, G.Height);
                Ink = Union(Ink, Box);
                Left = std::min(Left, Box.Left);
                Right = std::max(Right, Box.Right);
                if (Place)
                    Placed.push_back({&G, Box.Left, Box.Top});
            }
            Pen += G.Advance;
            Right = std::max(Right, int(Pen >> 6));
        }
        // The box's left edge is at 0.
        for (TPlaced& P : Placed)
            P.X -= Left;
        if (!Ink.IsEmpty())
            Ink = TRect{Ink.Left - Left, Ink.Top, Ink.Right - Left, Ink.Bottom};
        return TLaidOut{TPoint{Right - Left, F.Height}, Ink};
    }

    pixman_image_t* SolidOf(std::uint32_t Pixel)
    {
        if (Solid && SolidPixel == Pixel)
            return Solid;
        auto Wide = [](std::uint32_t V) { return std::uint16_t((V & 0xFF) * 0x101); };
        const pixman_color_t C{Wide(Pixel >> 16), Wide(Pixel >> 8), Wide(Pixel), 0xFFFF};
        pixman_image_t* Made = pixman_image_create_solid_fill(&C);
        if (!Made)
            throw EOutOfResources("Out of memory for a colour");
        if (Solid)
            pixman_image_unref(Solid);
        Solid = Made;
        SolidPixel = Pixel;
        return Solid;
    }
};

TTextEngine::TTextEngine() : FImpl(std::make_unique<TImpl>()) {}

TTextEngine::~TTextEngine() { FinishPreparing(); }

void TTextEngine::FinishPreparing()
{
    if (FImpl->Preparing.joinable())
        FImpl->Preparing.join();
}

TPoint TTextEngine::Measure(const TFace& Face, const std::string& Utf8)
{
    FinishPreparing();
    return FImpl->Layout(Face, Utf8, false).Size;
}

TRect TTextEngine::InkBox(const TFace& Face, const std::string& Utf8)
{
    FinishPreparing();
    return FImpl->Layout(Face, Utf8, false).Ink;
}

TRect TTextEngine::Draw(const TPixels& To, const TRect& Clip, int X, int Y, const TFace& Face,
                        const std::string& Utf8, std::uint32_t Pixel, const std::function<void(const TRect&)>& Before)
{
    FinishPreparing();
    const TRect Within = IntersectRect(Clip, To.Area());
    if (!To || Within.IsEmpty())
        return TRect{};
    TImpl& I = *FImpl;
    I.Layout(Face, Utf8, true);
    pixman_image_t* Source = I.SolidOf(Pixel);
    TRect Changed;
    // One composite a glyph, each clipped here: a glyph's coverage blends
    // over what lies under it, the glyph before's edge among it.
    for (const TImpl::TPlaced& P : I.Placed) {
        const TRect Box = Bounds(X + P.X, Y + P.Y, P.Glyph->Width, P.Glyph->Height);
        const TRect R = IntersectRect(Box, Within);
        if (R.IsEmpty())
            continue;
        if (Before)
            Before(R);
        pixman_image_composite32(PIXMAN_OP_OVER, Source, P.Glyph->Mask, To.Image(), 0, 0, R.Left - Box.Left,
                                 R.Top - Box.Top, R.Left, R.Top, R.Width(), R.Height());
        Changed = Union(Changed, R);
    }
    return Changed;
}

void TTextEngine::PrepareBeside(std::vector<std::pair<TFace, std::string>> Texts)
{
    FinishPreparing();
    FImpl->Preparing = std::thread([&I = *FImpl, Texts = std::move(Texts)] {
        // Whatever fails here fails again, and is told, where it is drawn.
        try {
            I.Configure();
        } catch (const std::exception&) {
            return;
        }
        for (const auto& [Face, Text] : Texts) {
            try {
                I.Layout(Face, Text, false);
            } catch (const std::exception&) {
            }
        }
    });
}

std::string TTextEngine::FileFor(const std::string& Name, bool Bold)
{
    FinishPreparing();
    return FImpl->Find(Name, Bold).File;
}

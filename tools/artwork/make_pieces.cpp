// Draws the two piece sheets, pieces.bmp and pieces_sel.bmp (the same with a
// blue glow for the selected piece), from the chess glyphs of DejaVu Sans.
// Usage: make_pieces OUTPUT_DIR [FONT_FILE]
//
// A sheet is 6 x 4 cells of 65 x 65: columns King, Queen, Rook, Bishop,
// Knight, Pawn; rows black on a dark square, white on dark, black on light,
// white on light. Each cell is opaque and its square's colour outside the
// figure, because the game copies it straight over the square.
//
// Everything is drawn with yes/no masks at four times the final size and then
// averaged down, so the edges are smooth while the output stays byte-for-byte
// the same from run to run.
#include "raster.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using artwork::Box;
using artwork::Image;
using artwork::Mask;
using artwork::Rgb;

namespace {

constexpr int kCell = 65;
constexpr int kColumns = 6;  // King, Queen, Rook, Bishop, Knight, Pawn
constexpr int kRows = 4;     // Black/White on dark, Black/White on light
constexpr int kScale = 4;
constexpr int kSub = kCell * kScale;
// Glyph size at the working scale; the king comes out about 48 px tall.
constexpr int kPointSize = 66 * kScale;

constexpr Rgb kDarkSquare{117, 116, 116};
constexpr Rgb kLightSquare{225, 224, 224};
constexpr Rgb kHalo{24, 112, 255};

// How one side's pieces are painted, from the outside in.
struct Style {
    Rgb rim;             // ring just outside the silhouette
    double rim_px;       // its width
    Rgb body;            // fill of the silhouette
    Rgb edge;            // band just inside the silhouette's border
    double edge_px;      // its width (0: none)
    Rgb detail;          // the glyph's inner lines
};

// The white side reads as a light figure with a black outline; the black side
// as a dark figure with a black contour and a pale rim, so that it still stands
// off the dark square.
constexpr Style kWhiteStyle{{26, 26, 26}, 0.6, {240, 239, 236}, {26, 26, 26}, 0.0, {26, 26, 26}};
constexpr Style kBlackStyle{{214, 213, 212}, 1.3, {64, 63, 62}, {14, 14, 14}, 0.8, {140, 139, 137}};

enum class Layer : std::uint8_t { None, Rim, Body, Edge, Detail };

// A piece as layers at the working scale, placed in a kSub x kSub cell.
struct Figure {
    std::vector<Layer> layer = std::vector<Layer>(static_cast<std::size_t>(kSub) * kSub, Layer::None);
    Mask outer{kSub, kSub};  // everything the figure covers, rim included
};

// Coverage of one glyph as a mask, in the glyph surface's own frame.
bool glyph_mask(TTF_Font* font, Uint32 code, Mask& out, std::string& error) {
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s(
        TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 255, 255, 255}), &SDL_FreeSurface);
    if (!s) {
        error = TTF_GetError();
        return false;
    }
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> argb(
        SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0), &SDL_FreeSurface);
    if (!argb) {
        error = SDL_GetError();
        return false;
    }
    out = Mask(argb->w, argb->h);
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) out.set(x, y, (row[x] >> 24) >= 128);
    }
    return true;
}

// Moves m so that the box b (in m's frame) is centred in a kSub x kSub cell.
Mask centred(const Mask& m, const Box& b) {
    // (x0 + x1 + 1) / 2 is the box's centre on the pixel grid; kSub / 2 the cell's.
    const int dx = (kSub - (b.x0 + b.x1 + 1)) / 2;
    const int dy = (kSub - (b.y0 + b.y1 + 1)) / 2;
    Mask out(kSub, kSub);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            const int tx = x + dx, ty = y + dy;
            if (m.at(x, y) && tx >= 0 && ty >= 0 && tx < kSub && ty < kSub) out.set(tx, ty, true);
        }
    return out;
}

// Builds the layers of one piece. outline is the hollow glyph (U+2654..),
// solid the filled one (U+265A..); both come from the same font and size, so
// they share a frame.
Figure make_figure(const Mask& outline, const Mask& solid, bool white) {
    const Style& st = white ? kWhiteStyle : kBlackStyle;
    // White pieces are the hollow glyph filled in; black ones the solid glyph,
    // whose holes carry the inner lines.
    const Mask& source = white ? outline : solid;
    const Mask silhouette_raw = artwork::fill_holes(source);
    const Box b = artwork::bounds(silhouette_raw);

    const Mask ink = centred(source, b);
    const Mask silhouette = centred(silhouette_raw, b);
    const Mask outer = artwork::dilate(silhouette, st.rim_px * kScale);
    const Mask core = artwork::erode(silhouette, st.edge_px * kScale);

    Figure f;
    f.outer = outer;
    for (std::size_t i = 0; i < f.layer.size(); ++i) {
        Layer l = Layer::None;
        if (outer.on[i]) l = Layer::Rim;
        if (silhouette.on[i]) {
            const bool inner_line = white ? ink.on[i] != 0 : ink.on[i] == 0;
            if (st.edge_px > 0 && !core.on[i]) l = Layer::Edge;
            else l = inner_line ? Layer::Detail : Layer::Body;
        }
        f.layer[i] = l;
    }
    return f;
}

Rgb mix(Rgb a, Rgb b, double t) {
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// Opacity of the selection glow at a distance (in final pixels) from the figure.
double halo_alpha(double d) {
    constexpr double solid = 1.75, fade = 2.0;
    if (d <= solid) return 1.0;
    return std::max(0.0, 1.0 - (d - solid) / fade);
}

// Paints f into the cell whose top-left corner is (ox, oy) of sheet.
void paint(Image& sheet, int ox, int oy, const Figure& f, bool white, Rgb background, bool selected) {
    const Style& st = white ? kWhiteStyle : kBlackStyle;
    std::vector<double> d2;
    if (selected) d2 = artwork::squared_distance(f.outer);

    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            int sum[3] = {0, 0, 0};
            for (int sy = 0; sy < kScale; ++sy)
                for (int sx = 0; sx < kScale; ++sx) {
                    const std::size_t i = static_cast<std::size_t>(y * kScale + sy) * kSub + (x * kScale + sx);
                    Rgb c = background;
                    switch (f.layer[i]) {
                        case Layer::None:
                            if (selected) c = mix(background, kHalo, halo_alpha(std::sqrt(d2[i]) / kScale));
                            break;
                        case Layer::Rim: c = st.rim; break;
                        case Layer::Body: c = st.body; break;
                        case Layer::Edge: c = st.edge; break;
                        case Layer::Detail: c = st.detail; break;
                    }
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            constexpr int n = kScale * kScale;
            auto avg = [](int s) { return static_cast<std::uint8_t>((s + n / 2) / n); };
            sheet.at(ox + x, oy + y) = {avg(sum[0]), avg(sum[1]), avg(sum[2])};
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [FONT_FILE]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::string font_file = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    if (TTF_Init() != 0) {
        std::fprintf(stderr, "make_pieces: cannot start SDL_ttf: %s\n", TTF_GetError());
        return 1;
    }
    TTF_Font* font = TTF_OpenFont(font_file.c_str(), kPointSize);
    if (!font) {
        std::fprintf(stderr, "make_pieces: cannot open font %s: %s\n", font_file.c_str(), TTF_GetError());
        return 1;
    }
    TTF_SetFontHinting(font, TTF_HINTING_NONE);

    std::array<Figure, kColumns * 2> figures;  // [kind * 2 + white]
    for (int kind = 0; kind < kColumns; ++kind) {
        const Uint32 hollow = 0x2654 + kind, filled = 0x265A + kind;
        if (!TTF_GlyphIsProvided32(font, hollow) || !TTF_GlyphIsProvided32(font, filled)) {
            std::fprintf(stderr, "make_pieces: font %s has no chess pieces\n", font_file.c_str());
            return 1;
        }
        Mask outline(1, 1), solid(1, 1);
        std::string error;
        if (!glyph_mask(font, hollow, outline, error) || !glyph_mask(font, filled, solid, error)) {
            std::fprintf(stderr, "make_pieces: cannot draw a glyph of %s: %s\n", font_file.c_str(), error.c_str());
            return 1;
        }
        figures[kind * 2 + 0] = make_figure(outline, solid, false);
        figures[kind * 2 + 1] = make_figure(outline, solid, true);
    }
    TTF_CloseFont(font);
    TTF_Quit();

    for (const bool selected : {false, true}) {
        Image sheet(kCell * kColumns, kCell * kRows, kDarkSquare);
        for (int row = 0; row < kRows; ++row) {
            const bool white = row % 2 == 1;
            const Rgb background = row < 2 ? kDarkSquare : kLightSquare;
            for (int kind = 0; kind < kColumns; ++kind)
                paint(sheet, kind * kCell, row * kCell, figures[kind * 2 + (white ? 1 : 0)], white, background,
                      selected);
        }
        const std::filesystem::path file = dir / (selected ? "pieces_sel.bmp" : "pieces.bmp");
        std::string error;
        if (!artwork::save_bmp24(sheet, file.string(), error)) {
            std::fprintf(stderr, "make_pieces: cannot write %s: %s\n", file.string().c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}

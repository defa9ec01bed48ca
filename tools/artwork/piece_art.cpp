#include "piece_art.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace artwork {

namespace {

// How one side's pieces are painted, from the outside in; widths in pixels of
// the 65-pixel sheet.
struct Style {
    Rgb rim;         // ring just outside the silhouette
    double rim_px;   // its width
    Rgb body;        // fill of the silhouette
    Rgb edge;        // band just inside the silhouette's border
    double edge_px;  // its width (0: none)
    Rgb detail;      // the glyph's inner lines
};

// The white side reads as a light figure with a black outline; the black side
// as a dark figure with a black contour and a pale rim, so that it still stands
// off the dark square.
constexpr Style kWhiteStyle{{26, 26, 26}, 0.6, {240, 239, 236}, {26, 26, 26}, 0.0, {26, 26, 26}};
constexpr Style kBlackStyle{{214, 213, 212}, 1.3, {64, 63, 62}, {14, 14, 14}, 0.8, {140, 139, 137}};

const Style& style_of(const Figure& f) { return f.white ? kWhiteStyle : kBlackStyle; }

using Layer = Figure::Layer;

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

// Moves m so that the box b (in m's frame) is centred in a sub x sub canvas.
Mask centred(const Mask& m, const Box& b, int sub) {
    // (x0 + x1 + 1) / 2 is the box's centre on the pixel grid; sub / 2 the canvas's.
    const int dx = (sub - (b.x0 + b.x1 + 1)) / 2;
    const int dy = (sub - (b.y0 + b.y1 + 1)) / 2;
    Mask out(sub, sub);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            const int tx = x + dx, ty = y + dy;
            if (m.at(x, y) && tx >= 0 && ty >= 0 && tx < sub && ty < sub) out.set(tx, ty, true);
        }
    return out;
}

Rgb mix(Rgb a, Rgb b, double t) {
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// Opacity of the selection glow at a distance (in pixels of the 65-pixel
// sheet) from the figure.
double halo_alpha(double d) {
    constexpr double solid = 1.75, fade = 2.0;
    if (d <= solid) return 1.0;
    return std::max(0.0, 1.0 - (d - solid) / fade);
}

Rgb layer_colour(const Style& st, Layer l) {
    switch (l) {
        case Layer::Rim: return st.rim;
        case Layer::Body: return st.body;
        case Layer::Edge: return st.edge;
        case Layer::Detail: return st.detail;
        case Layer::None: break;
    }
    return {};
}

constexpr int kSamples = kSupersample * kSupersample;

std::uint8_t average(int sum, int n) { return static_cast<std::uint8_t>((sum + n / 2) / n); }

}  // namespace

ChessGlyphs::ChessGlyphs(const std::string& font_file, int point_size) {
    // SDL_ttf counts its users, so every set of glyphs may start and stop it.
    if (TTF_Init() != 0) {
        error_ = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return;
    }
    font_ = TTF_OpenFont(font_file.c_str(), point_size);
    if (!font_) {
        error_ = "cannot open font " + font_file + ": " + TTF_GetError();
        TTF_Quit();
        return;
    }
    TTF_SetFontHinting(font_, TTF_HINTING_NONE);
}

ChessGlyphs::~ChessGlyphs() {
    if (!font_) return;
    TTF_CloseFont(font_);
    TTF_Quit();
}

bool ChessGlyphs::masks(int kind, Mask& outline, Mask& solid) {
    const Uint32 hollow = 0x2654 + kind, filled = 0x265A + kind;
    if (!TTF_GlyphIsProvided32(font_, hollow) || !TTF_GlyphIsProvided32(font_, filled)) {
        error_ = "the font has no chess pieces";
        return false;
    }
    std::string why;
    if (!glyph_mask(font_, hollow, outline, why) || !glyph_mask(font_, filled, solid, why)) {
        error_ = "cannot draw a glyph: " + why;
        return false;
    }
    return true;
}

Figure make_figure(const Mask& outline, const Mask& solid, bool white, int size, double widths) {
    const int sub = size * kSupersample;
    Figure f;
    f.size = size;
    f.white = white;
    f.widths = widths;
    const Style& st = style_of(f);
    // White pieces are the hollow glyph filled in; black ones the solid glyph,
    // whose holes carry the inner lines.
    const Mask& source = white ? outline : solid;
    const Mask silhouette_raw = fill_holes(source);
    const Box b = bounds(silhouette_raw);

    const Mask ink = centred(source, b, sub);
    const Mask silhouette = centred(silhouette_raw, b, sub);
    const Mask outer = dilate(silhouette, st.rim_px * widths * kSupersample);
    const Mask core = erode(silhouette, st.edge_px * widths * kSupersample);

    f.outer = outer;
    f.layer.assign(static_cast<std::size_t>(sub) * sub, Layer::None);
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

Glow glow_of(const Figure& f) { return {squared_distance(f.outer)}; }

void paint_cell(Image& img, int ox, int oy, const Figure& f, Rgb background, const Glow* glow) {
    const Style& st = style_of(f);
    const int sub = f.size * kSupersample;

    for (int y = 0; y < f.size; ++y)
        for (int x = 0; x < f.size; ++x) {
            int sum[3] = {0, 0, 0};
            for (int sy = 0; sy < kSupersample; ++sy)
                for (int sx = 0; sx < kSupersample; ++sx) {
                    const std::size_t i = static_cast<std::size_t>(y * kSupersample + sy) * sub + (x * kSupersample + sx);
                    Rgb c = background;
                    if (f.layer[i] != Layer::None) c = layer_colour(st, f.layer[i]);
                    else if (glow) {
                        const double d = std::sqrt(glow->squared_distance[i]) / kSupersample / f.widths;
                        c = mix(background, kHalo, halo_alpha(d));
                    }
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            img.at(ox + x, oy + y) = {average(sum[0], kSamples), average(sum[1], kSamples),
                                      average(sum[2], kSamples)};
        }
}

RgbaImage paint_clear(const Figure& f, const Backdrop* backdrop) {
    const Style& st = style_of(f);
    const int sub = f.size * kSupersample;
    RgbaImage img(f.size, f.size, Rgba{});
    for (int y = 0; y < f.size; ++y)
        for (int x = 0; x < f.size; ++x) {
            int sum[3] = {0, 0, 0}, covered = 0;
            for (int sy = 0; sy < kSupersample; ++sy)
                for (int sx = 0; sx < kSupersample; ++sx) {
                    const std::size_t i = static_cast<std::size_t>(y * kSupersample + sy) * sub + (x * kSupersample + sx);
                    const Layer l = f.layer[i];
                    Rgb c;
                    if (l != Layer::None) c = layer_colour(st, l);
                    else if (backdrop && backdrop->covered.on[i]) c = backdrop->colour[i];
                    else continue;
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                    ++covered;
                }
            if (covered == 0) continue;
            img.at(x, y) = {average(sum[0], covered), average(sum[1], covered), average(sum[2], covered),
                            average(255 * covered, kSamples)};
        }
    return img;
}

int read_command_line(int argc, char** argv, const char* tool, const char* options, const std::string& note,
                      const std::function<bool(const std::string& arg, int& i)>& option, CommandLine& out) {
    const auto usage = [&] {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR %s [FONT_FILE]\n  %s\n", argv[0], options, note.c_str());
        return 2;
    };
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.starts_with("--")) positional.push_back(arg);
        else if (!option(arg, i)) return usage();
    }
    if (positional.empty() || positional.size() > 2) return usage();
    out.dir = positional[0];
    if (!std::filesystem::is_directory(out.dir)) {
        std::fprintf(stderr, "%s: %s is not a folder\n", tool, out.dir.string().c_str());
        return 1;
    }
    if (positional.size() > 1) out.font_file = positional[1];
    return 0;
}

}  // namespace artwork

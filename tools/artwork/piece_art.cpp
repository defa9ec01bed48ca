#include "piece_art.h"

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

// Coverage of one glyph as a mask, a cell set where the glyph covers at
// least half of it, in the frame of a line of text: the pen at the left edge
// and the baseline the font's ascent down. Where the glyph lies in that frame
// settles how centred() rounds, so the sheets keep the pixels they were
// first drawn with.
bool glyph_mask(FT_Face face, FT_ULong code, Mask& out, std::string& error) {
    if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        error = "FreeType cannot render U+" + std::to_string(code);
        return false;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        error = "FreeType rendered no grey levels";
        return false;
    }
    // The ascent in whole pixels, rounded up.
    const FT_Pos ascent = (FT_MulFix(face->ascender, face->size->metrics.y_scale) + 63) / 64;
    const int ox = std::max(0, face->glyph->bitmap_left);
    const int oy = static_cast<int>(std::max<FT_Pos>(0, ascent - face->glyph->bitmap_top));
    out = Mask(ox + static_cast<int>(bitmap.width), oy + static_cast<int>(bitmap.rows));
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (unsigned x = 0; x < bitmap.width; ++x) out.set(ox + static_cast<int>(x), oy + static_cast<int>(y), row[x] >= 128);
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
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        error_ = "cannot start FreeType";
        return;
    }
    // A point is a pixel (72 dpi), so point_size is the em in working cells.
    if (FT_New_Face(library_, font_file.c_str(), 0, &face_) != 0) {
        face_ = nullptr;
        error_ = "cannot open font " + font_file;
        return;
    }
    if (FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(point_size) * 64, 0, 0) != 0) {
        error_ = "cannot size font " + font_file + " at " + std::to_string(point_size);
        FT_Done_Face(face_);
        face_ = nullptr;
    }
}

ChessGlyphs::~ChessGlyphs() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
}

bool ChessGlyphs::masks(int kind, Mask& outline, Mask& solid) {
    const FT_ULong hollow = 0x2654 + kind, filled = 0x265A + kind;
    if (FT_Get_Char_Index(face_, hollow) == 0 || FT_Get_Char_Index(face_, filled) == 0) {
        error_ = "the font has no chess pieces";
        return false;
    }
    std::string why;
    if (!glyph_mask(face_, hollow, outline, why) || !glyph_mask(face_, filled, solid, why)) {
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

// Draws the piece sheets, pieces.bmp and pieces_sel.bmp (the same with a blue
// glow for the selected piece), from the chess glyphs of DejaVu Sans, and
// their copies for screens drawn at two, three or four times the size.
// Usage: make_pieces OUTPUT_DIR [--scale N | --all] [FONT_FILE]
//
// At scale 1 a sheet is 6 x 4 cells of 65 x 65, written as a 24-bit BMP; at
// scale N (2..4) the cells are 65N x 65N, the glyphs drawn at N times the size
// with every width N times as wide, written as pieces@Nx.png and
// pieces_sel@Nx.png (8-bit RGB). --all writes scales 1 to 4. Columns King,
// Queen, Rook, Bishop, Knight, Pawn; rows black on a dark square, white on
// dark, black on light, white on light. Each cell is opaque and its square's
// colour outside the figure, because the game copies it straight over the
// square.
#include "piece_art.h"
#include "png_io.h"
#include "raster.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using artwork::Figure;
using artwork::Image;
using artwork::Mask;
using artwork::Rgb;

namespace {

constexpr int kCell = 65;
constexpr int kRows = 4;  // Black/White on dark, Black/White on light
constexpr int kMaxScale = 4;
// Glyph size at scale 1, in working cells; the king comes out about 48 px tall.
constexpr int kPointSize = 66 * artwork::kSupersample;

std::string sheet_name(bool selected, int scale) {
    const std::string base = selected ? "pieces_sel" : "pieces";
    return scale == 1 ? base + ".bmp" : base + "@" + std::to_string(scale) + "x.png";
}

template <class Fn>
void in_parallel(int n, Fn fn) {
    std::vector<std::jthread> threads;
    for (int i = 0; i < n; ++i) threads.emplace_back(fn, i);
}

// The glyphs of one scale, then its figures, then its two sheets.
struct Scale {
    int scale = 1;
    std::vector<Mask> outline = std::vector<Mask>(artwork::kKinds, Mask(0, 0));
    std::vector<Mask> solid = outline;
    std::array<Figure, artwork::kKinds * 2> figures;  // [kind * 2 + white]
    std::array<Image, 2> sheets{Image(0, 0, {}), Image(0, 0, {})};  // [selected]
    int cell() const { return kCell * scale; }
};

// Reads the glyphs of s; prints the reason and returns false on failure.
bool read_glyphs(Scale& s, const std::string& font_file) {
    artwork::ChessGlyphs glyphs(font_file, kPointSize * s.scale);
    if (!glyphs.ok()) {
        std::fprintf(stderr, "make_pieces: %s\n", glyphs.error().c_str());
        return false;
    }
    for (int kind = 0; kind < artwork::kKinds; ++kind)
        if (!glyphs.masks(kind, s.outline[kind], s.solid[kind])) {
            std::fprintf(stderr, "make_pieces: %s: %s\n", font_file.c_str(), glyphs.error().c_str());
            return false;
        }
    return true;
}

// Paints figure f of s (kind * 2 + white) into its two cells of the sheet;
// the figures' cells do not overlap, so they can be painted at once.
void paint_figure(Scale& s, bool selected, int f) {
    const int cell = s.cell(), kind = f / 2;
    const bool white = f % 2 == 1;
    const Figure& fig = s.figures[f];
    const artwork::Glow glow = selected ? artwork::glow_of(fig) : artwork::Glow{};
    // The figure's rows: on the dark square, then on the light one.
    for (const int row : {white ? 1 : 0, white ? 3 : 2}) {
        const Rgb background = row < 2 ? artwork::kDarkSquare : artwork::kLightSquare;
        artwork::paint_cell(s.sheets[selected], kind * cell, row * cell, fig, background, selected ? &glow : nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1, last = 1;
    bool scale_given = false;
    const auto option = [&](const std::string& arg, int& i) {
        if (scale_given) return false;
        if (arg == "--all") {
            first = 1;
            last = kMaxScale;
        } else if (arg == "--scale" && i + 1 < argc) {
            const std::string n = argv[++i];
            if (n.size() != 1 || n[0] < '1' || n[0] > '0' + kMaxScale) return false;
            first = last = n[0] - '0';
        } else {
            return false;
        }
        scale_given = true;
        return true;
    };
    artwork::CommandLine command;
    if (const int status = artwork::read_command_line(argc, argv, "make_pieces", "[--scale N | --all]",
                                                      "N is 1 to " + std::to_string(kMaxScale), option, command))
        return status;
    const std::filesystem::path& dir = command.dir;
    const std::string& font_file = command.font_file;

    // FreeType is used from this thread alone (a face is not for two threads
    // at once); the masks in between are plain data.
    std::vector<Scale> scales(static_cast<std::size_t>(last - first + 1));
    for (int i = 0; i < static_cast<int>(scales.size()); ++i) {
        scales[i].scale = first + i;
        if (!read_glyphs(scales[i], font_file)) return 1;
    }
    const int n = static_cast<int>(scales.size());
    in_parallel(n * artwork::kKinds * 2, [&](int i) {
        Scale& s = scales[i / (artwork::kKinds * 2)];
        const int f = i % (artwork::kKinds * 2);
        s.figures[f] = artwork::make_figure(s.outline[f / 2], s.solid[f / 2], f % 2 == 1, s.cell(), s.scale);
    });
    for (Scale& s : scales)
        for (Image& sheet : s.sheets) sheet = Image(s.cell() * artwork::kKinds, s.cell() * kRows, artwork::kDarkSquare);
    in_parallel(n * 2 * artwork::kKinds * 2, [&](int i) {
        const int f = i % (artwork::kKinds * 2);
        i /= artwork::kKinds * 2;
        paint_figure(scales[i / 2], i % 2 == 1, f);
    });

    // PNGs are written by libpng alone, so they may go in parallel too.
    std::vector<char> saved(static_cast<std::size_t>(n * 2), 0);
    auto save = [&](int i) {
        const Scale& s = scales[i / 2];
        const bool selected = i % 2 == 1;
        const std::string file = (dir / sheet_name(selected, s.scale)).string();
        std::string error;
        saved[i] = s.scale == 1 ? artwork::save_bmp24(s.sheets[selected], file, error)
                                : artwork::save_png(s.sheets[selected], file, error);
        if (!saved[i]) std::fprintf(stderr, "make_pieces: cannot write %s: %s\n", file.c_str(), error.c_str());
    };
    const int bmps = scales[0].scale == 1 ? 2 : 0;
    for (int i = 0; i < bmps; ++i) save(i);
    in_parallel(n * 2 - bmps, [&](int i) { save(bmps + i); });
    if (std::count(saved.begin(), saved.end(), 0) != 0) return 1;
    return 0;
}

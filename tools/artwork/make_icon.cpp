// Draws the application icon: the white king of the piece sheets on a rounded
// light tile with clear corners, as 8-bit RGBA shakhmaty-N.png for N = 16, 32,
// 48, 64, 128 and 256 (or only the size --size names). Every size is drawn
// from the glyph at that size, not scaled from another.
// Usage: make_icon OUTPUT_DIR [--size N] [FONT_FILE]
#include "piece_art.h"
#include "png_io.h"
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using artwork::Mask;

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kKing = 0;
// The sheet's glyph size in working cells, which the widths are relative to.
constexpr int kSheetPoint = 66 * artwork::kSupersample;
// Share of the icon's side that the king's silhouette (without its rim) spans.
constexpr double kFill = 0.78;

// Side of the king's silhouette box (the larger of width and height) in
// working cells when drawn at kSheetPoint.
bool king_extent(const std::string& font_file, int& extent, std::string& error) {
    artwork::ChessGlyphs glyphs(font_file, kSheetPoint);
    Mask outline(1, 1), solid(1, 1);
    if (!glyphs.ok() || !glyphs.masks(kKing, outline, solid)) {
        error = glyphs.ok() ? font_file + ": " + glyphs.error() : glyphs.error();
        return false;
    }
    const artwork::Box b = artwork::bounds(artwork::fill_holes(outline));
    extent = std::max(b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
    return true;
}

// A rounded light square under the king, edged in the board frame's slate, so
// that the figure reads on dark panels as well as light ones.
artwork::Backdrop tile(int size) {
    constexpr artwork::Rgb kEdge{46, 52, 60};
    const int sub = size * artwork::kSupersample;
    // Whole-pixel margins keep the straight sides crisp at 16 px.
    const double inset = std::floor(size / 32.0) * artwork::kSupersample;
    const double radius = size * 0.2 * artwork::kSupersample;
    const double edge = std::max(0.75, size / 50.0) * artwork::kSupersample;
    artwork::Backdrop b{Mask(sub, sub), std::vector<artwork::Rgb>(static_cast<std::size_t>(sub) * sub, artwork::kLightSquare)};
    const double lo = inset + radius, hi = sub - inset - radius;
    for (int y = 0; y < sub; ++y)
        for (int x = 0; x < sub; ++x) {
            const double dx = std::max({lo - (x + 0.5), 0.0, (x + 0.5) - hi});
            const double dy = std::max({lo - (y + 0.5), 0.0, (y + 0.5) - hi});
            b.covered.set(x, y, dx * dx + dy * dy <= radius * radius);
        }
    const Mask face = artwork::erode(b.covered, edge);
    for (std::size_t i = 0; i < b.colour.size(); ++i)
        if (!face.on[i]) b.colour[i] = kEdge;
    return b;
}

bool draw_icon(const std::filesystem::path& dir, int size, int extent, const std::string& font_file) {
    const int point = static_cast<int>(std::lround(kSheetPoint * kFill * size * artwork::kSupersample / extent));
    artwork::ChessGlyphs glyphs(font_file, point);
    Mask outline(1, 1), solid(1, 1);
    if (!glyphs.ok() || !glyphs.masks(kKing, outline, solid)) {
        // An unopened font's message names the file already.
        const std::string where = glyphs.ok() ? font_file + ": " : "";
        std::fprintf(stderr, "make_icon: %s%s\n", where.c_str(), glyphs.error().c_str());
        return false;
    }
    // Lines keep the sheet's widths at least, or the outline fades at 16 px.
    const double widths = std::max(1.0, static_cast<double>(point) / kSheetPoint);
    const artwork::Figure king = artwork::make_figure(outline, solid, true, size, widths);
    const std::string file = (dir / ("shakhmaty-" + std::to_string(size) + ".png")).string();
    std::string error;
    const artwork::Backdrop under = tile(size);
    if (!artwork::save_png(artwork::paint_clear(king, &under), file, error)) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes(std::begin(kSizes), std::end(kSizes));
    bool size_given = false;
    const auto option = [&](const std::string& arg, int& i) {
        if (arg != "--size" || size_given || i + 1 >= argc) return false;
        const std::string n = argv[++i];
        const auto known =
            std::find_if(std::begin(kSizes), std::end(kSizes), [&](int s) { return std::to_string(s) == n; });
        if (known == std::end(kSizes)) return false;
        sizes.assign(1, *known);
        size_given = true;
        return true;
    };
    artwork::CommandLine command;
    if (const int status = artwork::read_command_line(argc, argv, "make_icon", "[--size N]",
                                                      "N is one of 16 32 48 64 128 256", option, command))
        return status;
    const std::filesystem::path& dir = command.dir;
    const std::string& font_file = command.font_file;

    int extent = 0;
    std::string error;
    if (!king_extent(font_file, extent, error)) {
        std::fprintf(stderr, "make_icon: %s\n", error.c_str());
        return 1;
    }
    for (const int size : sizes)
        if (!draw_icon(dir, size, extent, font_file)) return 1;
    return 0;
}

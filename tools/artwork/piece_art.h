// The chess figures shared by the piece sheets and the application icon: the
// glyphs of DejaVu Sans turned into layered masks, then painted down to pixels.
//
// Everything is drawn with yes/no masks at kSupersample times the final size
// and then averaged down, so the edges are smooth while the output stays
// byte-for-byte the same from run to run.
#pragma once

#include "raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace artwork {

inline constexpr int kSupersample = 4;  // working cells per final pixel, each way
inline constexpr int kKinds = 6;        // King, Queen, Rook, Bishop, Knight, Pawn

inline constexpr Rgb kDarkSquare{117, 116, 116};
inline constexpr Rgb kLightSquare{225, 224, 224};
inline constexpr Rgb kHalo{24, 112, 255};

inline constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One piece as layers at the working scale, centred in a square canvas.
struct Figure {
    enum class Layer : std::uint8_t { None, Rim, Body, Edge, Detail };

    int size = 0;         // the canvas's side in final pixels
    bool white = false;
    double widths = 1.0;  // rim, edge and glow widths relative to the 65-pixel sheet
    std::vector<Layer> layer;  // (size * kSupersample) squared, row by row
    Mask outer{0, 0};          // everything the figure covers, rim included
};

// The hollow (U+2654..) and solid (U+265A..) chess glyphs of one font at one
// size. Check ok() after construction; error() says why it failed.
class ChessGlyphs {
public:
    // point_size is in working cells, so kSupersample times the final size.
    ChessGlyphs(const std::string& font_file, int point_size);
    ~ChessGlyphs();
    ChessGlyphs(const ChessGlyphs&) = delete;
    ChessGlyphs& operator=(const ChessGlyphs&) = delete;

    bool ok() const { return face_ != nullptr; }
    const std::string& error() const { return error_; }

    // Coverage masks of both glyphs of kind (0 King .. 5 Pawn), in a shared
    // frame. Returns false and sets error() when the font cannot draw them.
    bool masks(int kind, Mask& outline, Mask& solid);

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::string error_;
};

// Builds the layers of one piece from its two glyph masks, centred on the
// filled silhouette's box in a canvas of size final pixels.
Figure make_figure(const Mask& outline, const Mask& solid, bool white, int size, double widths);

// What the selection glow of one figure needs: the distance of each working
// cell from the figure. Worth keeping for the figure's two cells.
struct Glow {
    std::vector<double> squared_distance;
};
Glow glow_of(const Figure& f);

// Paints f opaque into the size x size cell of img whose top-left corner is
// (ox, oy): background outside the figure, plus the blue glow when glow is
// given (it must be glow_of(f)).
void paint_cell(Image& img, int ox, int oy, const Figure& f, Rgb background, const Glow* glow = nullptr);

// What lies under a figure on a clear background, at the working scale of a
// figure of the same size: covered cells have colour, the rest stay clear.
struct Backdrop {
    Mask covered{0, 0};
    std::vector<Rgb> colour;  // per working cell, read where covered
};

// f on a clear background, over backdrop when given; each pixel's alpha is
// the share of its working cells that the figure or backdrop covers, its
// colour their average.
RgbaImage paint_clear(const Figure& f, const Backdrop* backdrop = nullptr);

// What both generators are told: OUTPUT_DIR [their options] [FONT_FILE].
struct CommandLine {
    std::filesystem::path dir;
    std::string font_file = kDefaultFont;
};

// Reads argv into out. Each argument starting with "--" goes to option, which
// may take the next ones by advancing i and returns false when it is wrong.
// Returns 0 when the tool may go on; else the status to exit with, after
// printing why: 2 with the usage (options and note are the tool's own part
// of it), 1 when OUTPUT_DIR is not a folder.
int read_command_line(int argc, char** argv, const char* tool, const char* options, const std::string& note,
                      const std::function<bool(const std::string& arg, int& i)>& option, CommandLine& out);

}  // namespace artwork

// Draws the empty board picture that the game shows behind the pieces.
// Usage: make_board OUTPUT_FILE
#include "raster.h"

#include <cstdio>
#include <string>

using artwork::Image;
using artwork::Rgb;

namespace {

constexpr int kWidth = 602, kHeight = 598;
constexpr int kLeft = 13, kTop = 12;  // top-left corner of square (1, 1)
constexpr int kSquare = 73;

constexpr Rgb kDarkSquare{117, 116, 116};
constexpr Rgb kLightSquare{225, 224, 224};
// The frame's colour is also the window's and the side panel's, so it has to
// carry a large area next to grey buttons: a dark slate, not a loud wood.
constexpr Rgb kFrame{46, 52, 60};
constexpr Rgb kFrameLine{126, 134, 144};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    Image board(kWidth, kHeight, kFrame);

    // One-pixel line hugging the squares; the frame's outer edge stays plain
    // because the window around the board has the frame's colour.
    const int span = 8 * kSquare;
    board.fill_rect(kLeft - 1, kTop - 1, span + 2, span + 2, kFrameLine);

    for (int r = 1; r <= 8; ++r)
        for (int c = 1; c <= 8; ++c) {
            const bool light = c % 2 == r % 2;
            board.fill_rect(kLeft + kSquare * (c - 1), kTop + kSquare * (r - 1), kSquare, kSquare,
                            light ? kLightSquare : kDarkSquare);
        }

    std::string error;
    if (!artwork::save_bmp24(board, argv[1], error)) {
        std::fprintf(stderr, "make_board: cannot write %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}

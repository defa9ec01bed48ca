// The two piece sheets, built into the program.
#pragma once

#include <cstddef>

extern const unsigned char PiecesBmp[];
extern const std::size_t PiecesBmpSize;
extern const unsigned char PiecesSelBmp[];
extern const std::size_t PiecesSelBmpSize;

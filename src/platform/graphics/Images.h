// Pictures decoded from files held in memory.
#pragma once

#include <cstddef>
#include <vector>

struct SDL_Surface;

// Decodes a PNG file into a new 32-bit RGBA surface, or null.
SDL_Surface* DecodePng(const void* Data, std::size_t Size);
// Decodes a PNG file straight into the pixels bitmaps hold (SDL's RGB888,
// the unused byte 0, as SDL's own conversion leaves it; alpha is dropped,
// not blended), or null.
SDL_Surface* DecodePngOpaque(const void* Data, std::size_t Size);

// A picture's RGBA bytes, row after row without gaps.
struct TRgbaPixels {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Bytes;
};
// Decodes a PNG file with libpng alone, so on any thread while SDL is busy
// on another; false when it holds no valid PNG.
bool DecodePngPixels(const void* Data, std::size_t Size, TRgbaPixels& Out);

// Pictures decoded from files held in memory.
#pragma once

#include <cstddef>
#include <functional>

struct SDL_Surface;

// Decodes a PNG file into a new 32-bit RGBA surface, or null.
SDL_Surface* DecodePng(const void* Data, std::size_t Size);
// Decodes a PNG file straight into the pixels bitmaps hold (SDL's RGB888,
// the unused byte 0, as SDL's own conversion leaves it; alpha is dropped,
// not blended), or null.
SDL_Surface* DecodePngOpaque(const void* Data, std::size_t Size);
// Decodes the commonest Windows bitmap, uncompressed 24 bits a pixel, in one
// pass into the pixels bitmaps hold (as SDL's loader and conversion would
// leave them); null for any other kind, which SDL's loader then reads.
SDL_Surface* DecodeBmp24(const void* Data, std::size_t Size);
// The same read in order from a file of Size bytes: Next(To, Count) fills To
// with the next Count bytes, or says false. No more than a row is held.
SDL_Surface* DecodeBmp24(const std::function<bool(void* To, std::size_t Count)>& Next, std::size_t Size);

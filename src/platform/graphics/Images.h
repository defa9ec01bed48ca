// Pictures decoded from files held in memory.
#pragma once

#include <cstddef>

struct SDL_Surface;

// Decodes a PNG file into a new 32-bit RGBA surface, or null.
SDL_Surface* DecodePng(const void* Data, std::size_t Size);

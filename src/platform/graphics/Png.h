// PNG files held in memory decoded through libpng.
#pragma once

#include "graphics/Pixels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes a PNG file into a new picture of its own pixels, alpha dropped, not
// blended; TPixels() when it is not one, or has a side over 32767 pixels or
// more than 2^25 pixels in all.
TPixels DecodePngPixels(const void* Data, std::size_t Size);
// Decodes a PNG file into Width * Height pixels of R, G, B, A bytes, top row
// first (as window icons take them); false, the outputs untouched, when it is not one.
bool DecodePngRgba(const void* Data, std::size_t Size, int& Width, int& Height, std::vector<std::uint8_t>& Rgba);

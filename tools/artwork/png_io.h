// Reading and writing PNG files with libpng, for the generators and their tests.
#pragma once

#include "raster.h"

#include <string>

namespace artwork {

// Writes img as an 8-bit RGB PNG. Returns false and puts the reason into error
// when the file cannot be written. The same picture gives the same bytes.
bool save_png(const Image& img, const std::string& path, std::string& error);

// Writes img as an 8-bit RGBA PNG with straight (not premultiplied) alpha.
bool save_png(const RgbaImage& img, const std::string& path, std::string& error);

// What load_png found in a file besides its pixels.
struct PngInfo {
    bool alpha = false;  // the file has an alpha channel or a transparent colour
    bool colour = false;  // the file has colour channels, not only grey
};

// Reads any PNG as 8-bit RGBA (opaque files get alpha 255). Returns false and
// puts the reason into error when the file is missing or not a PNG.
bool load_png(const std::string& path, RgbaImage& out, std::string& error, PngInfo* info = nullptr);

}  // namespace artwork

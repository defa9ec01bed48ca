// Small in-memory pictures and masks shared by the artwork generators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artwork {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

// An opaque picture of w x h pixels stored row by row.
struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> px;

    Image(int width, int height, Rgb fill);
    Rgb& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    Rgb at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    // Paints the rectangle, clipped to the picture.
    void fill_rect(int x, int y, int width, int height, Rgb c);
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(Rgba, Rgba) = default;
};
static_assert(sizeof(Rgba) == 4, "Rgba pixels are read and written as packed bytes");

// A picture with straight (not premultiplied) alpha, stored row by row.
struct RgbaImage {
    int w = 0, h = 0;
    std::vector<Rgba> px;

    RgbaImage(int width, int height, Rgba fill);
    Rgba& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    Rgba at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// Writes img as an uncompressed 24-bit Windows BMP. Returns false and puts the
// reason into error when the file cannot be written.
bool save_bmp24(const Image& img, const std::string& path, std::string& error);

// A yes/no raster; the generators draw at a multiple of the final size.
struct Mask {
    int w = 0, h = 0;
    std::vector<std::uint8_t> on;

    Mask(int width, int height) : w(width), h(height), on(static_cast<std::size_t>(width) * height, 0) {}
    bool at(int x, int y) const { return on[static_cast<std::size_t>(y) * w + x] != 0; }
    void set(int x, int y, bool v) { on[static_cast<std::size_t>(y) * w + x] = v ? 1 : 0; }
    bool empty() const;
};

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; x1 < x0 when empty
};

// Smallest box holding every set cell of m; an empty box when m is empty.
Box bounds(const Mask& m);

// Squared Euclidean distance from each cell to the nearest set cell of m:
// 0 on set cells, a huge value everywhere when m is empty.
std::vector<double> squared_distance(const Mask& m);

// Cells within r (in cells) of m.
Mask dilate(const Mask& m, double r);

// Cells of m farther than r from every cell outside m (the picture's edge
// counts as outside).
Mask erode(const Mask& m, double r);

// m with every enclosed hole filled: whatever the outside cannot reach through
// 4-connected clear cells becomes set.
Mask fill_holes(const Mask& m);

}  // namespace artwork

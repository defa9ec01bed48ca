// Loads a BMP through SDL for pixel probes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace artwork_test {

struct Pixel {
    int r = 0, g = 0, b = 0;
    friend bool operator==(Pixel, Pixel) = default;
    int luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
    // The selection glow; every figure is grey.
    bool blue() const { return b > r + 60 && b > g + 30; }
};

inline std::ostream& operator<<(std::ostream& os, Pixel p) {
    return os << "rgb(" << p.r << ", " << p.g << ", " << p.b << ")";
}

inline constexpr Pixel kDark{117, 116, 116};
inline constexpr Pixel kLight{225, 224, 224};

struct Picture {
    bool loaded = false;
    std::string error;
    int w = 0, h = 0;
    int bits_per_pixel = 0;  // as SDL loaded it, before conversion
    std::vector<Pixel> px;

    Pixel at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

inline Picture load_bmp(const std::string& path) {
    Picture p;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s(SDL_LoadBMP(path.c_str()), &SDL_FreeSurface);
    if (!s) {
        p.error = SDL_GetError();
        return p;
    }
    p.bits_per_pixel = s->format->BitsPerPixel;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> rgb(
        SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_RGB24, 0), &SDL_FreeSurface);
    if (!rgb) {
        p.error = SDL_GetError();
        return p;
    }
    p.w = rgb->w;
    p.h = rgb->h;
    p.px.resize(static_cast<std::size_t>(p.w) * p.h);
    for (int y = 0; y < p.h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgb->pixels) + static_cast<std::ptrdiff_t>(y) * rgb->pitch;
        for (int x = 0; x < p.w; ++x)
            p.px[static_cast<std::size_t>(y) * p.w + x] = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
    p.loaded = true;
    return p;
}

inline std::vector<char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// biBitCount of a BMP file's header, or -1 when the file is too short.
inline int header_bit_count(const std::vector<char>& bytes) {
    if (bytes.size() < 30) return -1;
    return static_cast<unsigned char>(bytes[28]) | (static_cast<unsigned char>(bytes[29]) << 8);
}

}  // namespace artwork_test

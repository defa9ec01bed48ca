// Loads the PNG artwork for pixel probes.
#pragma once

#include "png_io.h"

#include <ostream>
#include <string>

namespace artwork_test {

struct PngPicture {
    bool loaded = false;
    std::string error;
    artwork::PngInfo info;
    artwork::RgbaImage img{0, 0, {}};

    int w() const { return img.w; }
    int h() const { return img.h; }
    artwork::Rgba at(int x, int y) const { return img.at(x, y); }
};

inline PngPicture load_png(const std::string& path) {
    PngPicture p;
    p.loaded = artwork::load_png(path, p.img, p.error, &p.info);
    if (!p.loaded) p.error = path + ": " + p.error;
    return p;
}

inline int luma(artwork::Rgba c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; }

}  // namespace artwork_test

namespace artwork {
inline std::ostream& operator<<(std::ostream& os, Rgba c) {
    return os << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
}  // namespace artwork

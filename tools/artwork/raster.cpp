/*
 * Holds pictures and yes/no masks as flat arrays, row by row, writes a picture out as a BMP, and
 * does the geometry on masks. Growing and shrinking a mask both rest on one exact distance
 * transform, which runs a one-dimensional pass along the rows and then along the columns; the
 * caller's radius is then compared with squared distances. Hole filling is a separate flood from
 * the border. The mask functions leave their input alone and return new data, so they share no
 * state between calls.
 */
#include "raster.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace artwork {

Image::Image(int width, int height, Rgb fill)
    : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill) {}

RgbaImage::RgbaImage(int width, int height, Rgba fill)
    : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill) {}

// Clips to the picture first, so a rectangle partly or wholly outside is cut down or draws
// nothing.
void Image::fill_rect(int x, int y, int width, int height, Rgb c) {
    const int xa = std::max(x, 0), xb = std::min(x + width, w);
    const int ya = std::max(y, 0), yb = std::min(y + height, h);
    for (int j = ya; j < yb; ++j)
        for (int i = xa; i < xb; ++i) at(i, j) = c;
}

bool save_bmp24(const Image& img, const std::string& path, std::string& error) {
    // A bottom-up BITMAPINFOHEADER file, rows padded to four bytes, as every
    // reader of BMP takes it.
    const std::uint32_t row_bytes = (3u * img.w + 3u) & ~3u;
    const std::uint32_t pixel_bytes = row_bytes * img.h;
    // Starting from zeros leaves the row padding and unset header fields zero. A 602-pixel row has
    // 1806 bytes of colour and is padded to 1808.
    std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(pixel_bytes), 0);
    // Stores the low byte first whatever the machine's own byte order.
    auto put = [&file](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(img.w), 4);
    put(22, static_cast<std::uint32_t>(img.h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixel_bytes, 4);
    for (int y = 0; y < img.h; ++y) {
        std::uint8_t* row = file.data() + 54 + static_cast<std::size_t>(img.h - 1 - y) * row_bytes;
        for (int x = 0; x < img.w; ++x) {
            const Rgb c = img.at(x, y);
            row[3 * x + 0] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // fclose flushes what is still buffered, so its result counts too. It is tested first below,
    // so the file is closed even after a short write.
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Mask::empty() const {
    return std::none_of(on.begin(), on.end(), [](std::uint8_t v) { return v != 0; });
}

Box bounds(const Mask& m) {
    // Starts inside out, so the first set cell replaces all four sides. If x1 is still -1
    // afterwards, no cell was set.
    Box b{m.w, m.h, -1, -1};
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.at(x, y)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    if (b.x1 < 0) return Box{};
    return b;
}

namespace {

// Finite on purpose: the envelope subtracts these values, and infinity minus infinity would be
// NaN.
constexpr double kFar = 1e20;

// Lower envelope of parabolas (Felzenszwalb & Huttenlocher): d[q] = min_p (q-p)^2 + f[p].
void distance_1d(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v,
                 std::vector<double>& z) {
    const int n = static_cast<int>(f.size());
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        // Where the parabolas rooted at p and q cross; q is to the right of p, so the divisor is
        // positive. With f zero at p = 0 and q = 4 it gives 16 / 8 = 2, the midpoint.
        auto meet = [&](int p) { return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * q - 2.0 * p); };
        double s = meet(v[k]);
        // z[0] is minus infinity, so this stops at k == 0 at the latest.
        while (s <= z[k]) s = meet(v[--k]);
        // Parabola v[k] is the lowest from z[k] to z[k + 1]; the newest one reaches to infinity
        // until another cuts it off.
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    // q only grows, so k never has to step back and the scan stays linear.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        const double dq = q - v[k];
        d[q] = dq * dq + f[v[k]];
    }
}

}  // namespace

std::vector<double> squared_distance(const Mask& m) {
    std::vector<double> out(m.on.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = m.on[i] ? 0.0 : kFar;

    const int n = std::max(m.w, m.h);
    // v and z keep the longer side's size for both passes; z needs one more entry for the last
    // range's end.
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    auto pass = [&](int len, int count, auto index) {
        f.resize(len);
        d.resize(len);
        for (int c = 0; c < count; ++c) {
            for (int i = 0; i < len; ++i) f[i] = out[index(c, i)];
            distance_1d(f, d, v, z);
            for (int i = 0; i < len; ++i) out[index(c, i)] = std::min(d[i], kFar);
        }
    };
    // The second pass starts from the first one's results, so the squares add up: a set cell 3
    // across and 4 down gives 9, then 25.
    pass(m.w, m.h, [&](int row, int i) { return static_cast<std::size_t>(row) * m.w + i; });
    pass(m.h, m.w, [&](int col, int i) { return static_cast<std::size_t>(i) * m.w + col; });
    return out;
}

Mask dilate(const Mask& m, double r) {
    const std::vector<double> d2 = squared_distance(m);
    Mask out(m.w, m.h);
    // A radius of 2.4 compares with 5.76, so an offset of (1, 2) at 5 is taken in and (2, 2) at 8
    // is not.
    for (std::size_t i = 0; i < d2.size(); ++i) out.on[i] = d2[i] <= r * r ? 1 : 0;
    return out;
}

Mask erode(const Mask& m, double r) {
    // Work on a copy with a clear border so the picture's edge counts as outside.
    Mask outside(m.w + 2, m.h + 2);
    for (int y = 0; y < outside.h; ++y)
        for (int x = 0; x < outside.w; ++x) {
            const bool inner = x > 0 && y > 0 && x <= m.w && y <= m.h;
            outside.set(x, y, !(inner && m.at(x - 1, y - 1)));
        }
    const std::vector<double> d2 = squared_distance(outside);
    Mask out(m.w, m.h);
    // Strictly greater: a cell exactly r from the outside goes, while r = 0 returns the mask
    // unchanged because set cells are at least 1 away.
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            out.set(x, y, d2[static_cast<std::size_t>(y + 1) * outside.w + (x + 1)] > r * r);
    return out;
}

Mask fill_holes(const Mask& m) {
    Mask reached(m.w, m.h);
    std::vector<std::pair<int, int>> todo;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= m.w || y >= m.h || m.at(x, y) || reached.at(x, y)) return;
        // Marked before it is queued, so no cell enters the list twice.
        reached.set(x, y, true);
        todo.emplace_back(x, y);
    };
    for (int x = 0; x < m.w; ++x) {
        visit(x, 0);
        visit(x, m.h - 1);
    }
    for (int y = 0; y < m.h; ++y) {
        visit(0, y);
        visit(m.w - 1, y);
    }
    // Spreads in four directions only, so an outline whose cells touch just at corners still holds
    // the flood out.
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        visit(x + 1, y);
        visit(x - 1, y);
        visit(x, y + 1);
        visit(x, y - 1);
    }
    Mask out(m.w, m.h);
    // What the flood missed is either set in m or enclosed by it.
    for (std::size_t i = 0; i < out.on.size(); ++i) out.on[i] = reached.on[i] ? 0 : 1;
    return out;
}

}  // namespace artwork

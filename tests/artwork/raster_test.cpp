// The mask helpers the generators draw with, and the BMP and PNG files.
#include "bmp_probe.h"
#include "png_io.h"
#include "raster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using artwork::Mask;

// Tests the mask helpers on small hand-drawn shapes, then writes BMP and PNG pictures to the
// temporary folder and checks what comes back. from_rows and to_rows convert between masks and
// text, with '#' for a set pixel, so that a failed comparison prints as a picture. from_rows takes
// the width from the first row, so there must be at least one row and none may be shorter than the
// first. The PNG tests that compare pixels go through round_trip, which saves, loads and removes
// the file before it judges the result.
Mask from_rows(const std::vector<const char*>& rows) {
    Mask m(static_cast<int>(std::string(rows[0]).size()), static_cast<int>(rows.size()));
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) m.set(x, y, rows[y][x] == '#');
    return m;
}

std::vector<std::string> to_rows(const Mask& m) {
    std::vector<std::string> rows(m.h, std::string(m.w, '.'));
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.at(x, y)) rows[y][x] = '#';
    return rows;
}

TEST(SquaredDistance, MatchesBruteForce) {
    Mask m(23, 17);
    // Two opposite corners, two touching points and some scattered ones, so that nearest points
    // lie in different directions.
    const std::pair<int, int> points[] = {{0, 0}, {22, 16}, {7, 3}, {8, 3}, {15, 12}, {3, 14}};
    for (auto [x, y] : points) m.set(x, y, true);
    const std::vector<double> d2 = artwork::squared_distance(m);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            // Larger than any distance here, as the longest is 22 * 22 + 16 * 16 = 740. For pixel
            // (7, 5) the loop finds 4 from (7, 3), against 5 from (8, 3).
            int best = 1 << 30;
            for (auto [px, py] : points) best = std::min(best, (x - px) * (x - px) + (y - py) * (y - py));
            // The result is stored row by row. Exact comparison works because doubles hold whole
            // numbers of this size without rounding.
            ASSERT_EQ(d2[static_cast<std::size_t>(y) * m.w + x], best) << x << "," << y;
        }
}

TEST(SquaredDistance, IsHugeEverywhereWhenNothingIsSet) {
    const Mask m(5, 4);
    // With no set pixel there is no nearest one; the answer must then exceed any real distance,
    // here that of a million pixels squared.
    for (double d : artwork::squared_distance(m)) EXPECT_GT(d, 1e12);
}

TEST(MaskShapes, DilateAndErodeByRadius) {
    const Mask dot = from_rows({".....", ".....", "..#..", ".....", "....."});
    // Radius 1 takes in the direct neighbours at squared distance 1 but not the diagonal ones at
    // 2.
    EXPECT_EQ(to_rows(artwork::dilate(dot, 1.0)),
              (std::vector<std::string>{".....", "..#..", ".###.", "..#..", "....."}));
    // 1.5 squared is 2.25, which now admits the diagonals at 2 but still not the pixels two steps
    // away at 4.
    EXPECT_EQ(to_rows(artwork::dilate(dot, 1.5)),
              (std::vector<std::string>{".....", ".###.", ".###.", ".###.", "....."}));

    // The picture's edge counts as outside, so a full mask loses its rim.
    const Mask full = from_rows({"#####", "#####", "#####", "#####"});
    EXPECT_EQ(to_rows(artwork::erode(full, 1.0)), (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
    // Radius 0 must leave even the rim, whose pixels lie only one step from the outside.
    EXPECT_EQ(to_rows(artwork::erode(full, 0.0)), to_rows(full));
}

TEST(MaskShapes, FillHolesClosesOnlyEnclosedHoles) {
    const Mask m = from_rows({
        "#####......",
        "#..##.###..",
        "#####.#.#..",
        "......#.#..",  // open at the bottom
        ".........#.",
        "........#.#",  // closed by its four neighbours, though open diagonally
        ".........#.",
    });
    // Background is followed in four directions only. If it were followed diagonally too, the
    // centre of the lower diamond would connect to the outside and stay empty.
    EXPECT_EQ(to_rows(artwork::fill_holes(m)), (std::vector<std::string>{
                                                   "#####......",
                                                   "#####.###..",
                                                   "#####.#.#..",
                                                   "......#.#..",
                                                   ".........#.",
                                                   "........###",
                                                   ".........#.",
                                               }));
}

TEST(SaveBmp24, WritesTwentyFourBitsInRgbOrder) {
    // Three pixels take 9 bytes and BMP rows are padded to a multiple of 4, so this width
    // exercises the padding. Pure red, green and blue expose swapped channels, and the differing
    // rows expose a flipped picture.
    artwork::Image img(3, 2, {0, 0, 0});
    img.at(0, 0) = {255, 0, 0};
    img.at(1, 0) = {0, 255, 0};
    img.at(2, 0) = {0, 0, 255};
    img.at(0, 1) = {225, 224, 224};
    img.at(2, 1) = {1, 2, 3};
    // The process id keeps test processes running at the same time from sharing a file.
    const auto path =
        std::filesystem::temp_directory_path() / ("artwork_raster_" + std::to_string(::getpid()) + ".bmp");
    std::string error;
    ASSERT_TRUE(artwork::save_bmp24(img, path.string(), error)) << error;
    const std::string bytes = ReadText(path);
    const TImage p = TImage::FromBmp(path);
    // Both reads are done by now, and removing the file before the checks means a failed one
    // leaves nothing behind.
    std::filesystem::remove(path);

    EXPECT_EQ(artwork_test::header_bit_count(bytes), 24);
    ASSERT_TRUE(p.Valid()) << p.Error;
    ASSERT_EQ(p.Width(), 3);
    ASSERT_EQ(p.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const artwork::Rgb c = img.at(x, y);
            EXPECT_EQ(p.At(x, y), RGB(c.r, c.g, c.b)) << x << "," << y;
        }
}

TEST(SaveBmp24, ReportsAFolderThatDoesNotExist) {
    const artwork::Image img(2, 2, {9, 9, 9});
    std::string error;
    EXPECT_FALSE(artwork::save_bmp24(img, "/nonexistent-folder/x.bmp", error));
    EXPECT_FALSE(error.empty());
}

// Only builds the path; whoever writes the file also has to remove it.
std::string scratch(const char* name) {
    return (std::filesystem::temp_directory_path() / ("artwork_png_" + std::to_string(::getpid()) + name)).string();
}

// Writes img as a PNG in the scratch folder and reads it back.
template <class Picture>
void round_trip(const Picture& img, const char* name, artwork::RgbaImage& back, artwork::PngInfo& info) {
    const std::string path = scratch(name);
    std::string error;
    ASSERT_TRUE(artwork::save_png(img, path, error)) << error;
    // The outcome is kept rather than asserted at once, so that the file is removed even when
    // loading fails.
    const bool loaded = artwork::load_png(path, back, error, &info);
    std::filesystem::remove(path);
    ASSERT_TRUE(loaded) << error;
}

TEST(Png, KeepsEveryRgbPixelAndSaysItIsOpaque) {
    artwork::Image img(5, 3, {225, 224, 224});
    img.at(0, 0) = {255, 0, 0};
    img.at(4, 0) = {0, 255, 0};
    img.at(0, 2) = {0, 0, 255};
    img.at(3, 1) = {1, 2, 3};
    // Starts without any pixels, so the size checked below must come from the loader.
    artwork::RgbaImage back(0, 0, {});
    artwork::PngInfo info;
    // A fatal failure inside round_trip only leaves that function; this wrapper stops the test as
    // well, before back is read.
    ASSERT_NO_FATAL_FAILURE(round_trip(img, "rgb.png", back, info));
    EXPECT_FALSE(info.alpha);
    EXPECT_TRUE(info.colour);
    ASSERT_EQ(back.w, 5);
    ASSERT_EQ(back.h, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const artwork::Rgb c = img.at(x, y);
            EXPECT_EQ(back.at(x, y), (artwork::Rgba{c.r, c.g, c.b, 255})) << x << "," << y;
        }
}

TEST(Png, KeepsStraightAlpha) {
    // A premultiplying writer or reader would darken the half-clear pixels.
    artwork::RgbaImage img(4, 2, {0, 0, 0, 0});
    img.at(1, 0) = {240, 239, 236, 128};
    img.at(2, 0) = {26, 26, 26, 255};
    // At alpha 1 a premultiplied 200 would be 200 / 255, less than one step, so the colour could
    // not be recovered afterwards.
    img.at(3, 1) = {200, 100, 50, 1};
    artwork::RgbaImage back(0, 0, {});
    artwork::PngInfo info;
    ASSERT_NO_FATAL_FAILURE(round_trip(img, "rgba.png", back, info));
    EXPECT_TRUE(info.alpha);
    ASSERT_EQ(back.w, 4);
    ASSERT_EQ(back.h, 2);
    EXPECT_TRUE(back.px == img.px);
}

// Comparing generated PNGs byte for byte, as the piece sheet tests do, works only if the writer
// adds nothing that varies between calls.
TEST(Png, SamePictureSameBytes) {
    artwork::Image img(64, 64, {117, 116, 116});
    // The largest value is 4 * 63 = 252, which still fits a byte.
    for (int i = 0; i < 64; ++i) img.at(i, i) = {static_cast<std::uint8_t>(4 * i), 0, 0};
    const std::string a = scratch("a.png"), b = scratch("b.png");
    std::string error;
    ASSERT_TRUE(artwork::save_png(img, a, error)) << error;
    ASSERT_TRUE(artwork::save_png(img, b, error)) << error;
    const auto bytes_a = ReadText(a), bytes_b = ReadText(b);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    // Makes sure there is something beyond the 8-byte PNG signature before bytes 1 to 3 are cut
    // out of it.
    ASSERT_GT(bytes_a.size(), 8u);
    EXPECT_TRUE(bytes_a == bytes_b);
    EXPECT_EQ(std::string(bytes_a.begin() + 1, bytes_a.begin() + 4), "PNG");
}

TEST(Png, ReportsWhatItCannotWriteOrRead) {
    std::string error;
    EXPECT_FALSE(artwork::save_png(artwork::Image(2, 2, {}), "/nonexistent-folder/x.png", error));
    EXPECT_FALSE(error.empty());

    // A recognisable 1 x 1 picture, so that any change made by a failed load shows at the end.
    artwork::RgbaImage out(1, 1, {9, 9, 9, 9});
    // Cleared before each further call, so that a message left from the previous one cannot
    // satisfy the check.
    error.clear();
    EXPECT_FALSE(artwork::load_png("/nonexistent-folder/x.png", out, error));
    EXPECT_FALSE(error.empty());

    // A BMP is not a PNG, and a failed read leaves the picture alone.
    const std::string bmp = scratch("not.png");
    // The file is a valid BMP under a .png name, so the loader has to judge by content.
    ASSERT_TRUE(artwork::save_bmp24(artwork::Image(2, 2, {}), bmp, error)) << error;
    error.clear();
    EXPECT_FALSE(artwork::load_png(bmp, out, error));
    std::filesystem::remove(bmp);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out.w, 1);
    EXPECT_EQ(out.at(0, 0), (artwork::Rgba{9, 9, 9, 9}));
}

}  // namespace

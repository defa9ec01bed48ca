// Probes the committed application icons and checks that make_icon still draws them.
#include "bmp_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Checks the committed icon PNGs at six sizes and the generator that draws them. The picture tests
// take a side length as parameter, read their icon through one shared cache, and look at its
// alpha, the figure's extent and symmetry, and its colours against the piece sheet. The generator
// tests run the tool in a scratch folder instead and compare raw file bytes, so they also notice a
// change in PNG encoding that leaves the pixels alone.
const std::string kAssets = ARTWORK_ASSETS_DIR;
constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

std::string icon_name(int size) { return "shakhmaty-" + std::to_string(size) + ".png"; }

// Loads on first request and keeps the result for the whole run, a failed load included. The
// returned reference stays good because inserting into a std::map does not move its other
// elements.
const TImage& icon(int size) {
    static std::map<int, TImage> loaded;
    auto it = loaded.find(size);
    if (it == loaded.end()) it = loaded.emplace(size, TImage::FromPng(kAssets + "/icon/" + icon_name(size))).first;
    return it->second;
}

class Icon : public ::testing::TestWithParam<int> {
protected:
    int size() const { return GetParam(); }
    const TImage& pic() const { return icon(size()); }
    // A failed ASSERT here keeps the test body from running, so the pixel loops up to size() stay
    // inside the picture.
    void SetUp() override {
        ASSERT_TRUE(pic().Valid()) << pic().Error;
        ASSERT_EQ(pic().Width(), size());
        ASSERT_EQ(pic().Height(), size());
    }
    // The square in the middle, half the icon's side.
    bool middle(int x, int y) const {
        // At 16 px this is 4 to 11 in both directions, at 48 px 12 to 35.
        return x >= size() / 4 && y >= size() / 4 && x < size() - size() / 4 && y < size() - size() / 4;
    }
};

TEST_P(Icon, IsAColourPngWithAlpha) {
    EXPECT_TRUE(pic().PngAlpha);
    EXPECT_TRUE(pic().PngColour);
}

TEST_P(Icon, CornersAreClearAndTheMiddleIsOpaque) {
    // A triangle in each corner: the corner pixel alone at 16 px, more above.
    const int corner = std::max(1, size() / 16);
    int partial = 0;
    for (int y = 0; y < size(); ++y)
        for (int x = 0; x < size(); ++x) {
            const int a = pic().Alpha(x, y);
            // Distances to the nearest side edge and the nearest top or bottom edge, which fold
            // the four corners into one case.
            const int dx = std::min(x, size() - 1 - x), dy = std::min(y, size() - 1 - y);
            // At 64 px corner is 4, so 4 + 3 + 2 + 1 = 10 pixels must be clear in each corner.
            if (dx + dy < corner) {
                ASSERT_EQ(a, 0) << "at " << x << "," << y;
            }
            if (middle(x, y)) {
                ASSERT_EQ(a, 255) << "at " << x << "," << y;
            }
            partial += a > 0 && a < 255;
        }
    // Alpha comes from coverage, so the rounded corners fade out.
    EXPECT_GE(partial, 8) << "no soft edge";
}

TEST_P(Icon, ShowsAnUprightSymmetricFigure) {
    // The figure's outline: dark pixels well inside the tile's own edge.
    const int inner = std::max(2, size() / 10);
    // The box starts inside out, so the first dark pixel sets both ends of each range. Without one
    // it stays that way, and the assertion on dark stops the test before the box is used.
    int x0 = size(), x1 = -1, y0 = size(), y1 = -1, dark = 0, light = 0;
    for (int y = inner; y < size() - inner; ++y)
        for (int x = inner; x < size() - inner; ++x) {
            ASSERT_EQ(pic().Alpha(x, y), 255) << "inside the tile at " << x << "," << y;
            const TColor c = pic().At(x, y);
            if (Luma(c) < 100) {
                ++dark;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            } else if (Luma(c) > 200) {
                ++light;
            }
        }
    ASSERT_GT(dark, 0);
    // The shares are compared as whole numbers: at 16 px inner is 2 and area 144, so at least 12
    // dark and 44 light pixels are needed.
    const int area = (size() - 2 * inner) * (size() - 2 * inner);
    EXPECT_GT(dark * 100, area * 8) << "outline";
    EXPECT_GT(light * 100, area * 30) << "body";
    EXPECT_GT((y1 - y0 + 1) * 100, size() * 60) << "figure height";
    EXPECT_GT((x1 - x0 + 1) * 100, size() * 55) << "figure width";
    // For a centred box x0 + x1 + 1 equals size(), as with 3 and 12 at 16 px. The difference is
    // twice the offset, so a limit of 1 there allows half a pixel.
    EXPECT_LE(std::abs((x0 + x1 + 1) - size()), 1 + size() / 32) << "centred across";
    EXPECT_LE(std::abs((y0 + y1 + 1) - size()), 1 + size() / 16) << "centred up and down";

    // The king is the same on both sides of its middle line.
    long mismatch = 0;
    // Each pixel of the left half meets its mirror image once, giving size() * size() / 2 pairs.
    for (int y = 0; y < size(); ++y)
        for (int x = 0; x < size() / 2; ++x)
            mismatch += std::abs(Luma(pic().At(x, y)) - Luma(pic().At(size() - 1 - x, y)));
    // Today at most 11 (at 16 px, where a tenth of a pixel off centre shows);
    // the knight would give 28 to 40.
    EXPECT_LT(double(mismatch) / (size() * size() / 2), 18.0) << "mean luma difference between the halves";
}

TEST_P(Icon, PaintsTheKingInTheSheetsWhiteColours) {
    // The sheet's white king on its light square (cell 18): its commonest
    // light and dark colours are the body and the outline.
    const TImage sheet = TImage::FromBmp(kAssets + "/pieces.bmp");
    ASSERT_TRUE(sheet.Valid()) << sheet.Error;
    // Needs a map with entries, since it dereferences the maximum; hence the four emptiness
    // assertions before it is called.
    auto commonest = [](const std::map<TColor, int>& counts) {
        return artwork_test::rgb_text(
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    };
    // Lumas from 60 to 200 enter the dark maps with a count of 0, so one pixel of a darker colour
    // already outweighs them.
    std::map<TColor, int> sheet_light, sheet_dark, icon_light, icon_dark;
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 65; ++x) {
            const TColor p = sheet.At(x, 3 * 65 + y);
            // The square's own colour is light enough to count as body, and would compete with the
            // king's.
            if (p == artwork_test::kLight) continue;
            (Luma(p) > 200 ? sheet_light : sheet_dark)[p] += Luma(p) > 200 || Luma(p) < 60;
        }
    for (int y = 0; y < size(); ++y)
        for (int x = 0; x < size(); ++x) {
            const TColor c = pic().At(x, y);
            // Blended edge pixels and the tile around the figure are left out, so that they don't
            // sway the count.
            if (pic().Alpha(x, y) != 255 || !middle(x, y)) continue;
            (Luma(c) > 200 ? icon_light : icon_dark)[c] += Luma(c) > 200 || Luma(c) < 60;
        }
    ASSERT_FALSE(sheet_light.empty());
    ASSERT_FALSE(sheet_dark.empty());
    ASSERT_FALSE(icon_light.empty());
    ASSERT_FALSE(icon_dark.empty());
    EXPECT_EQ(commonest(icon_light), commonest(sheet_light));
    EXPECT_EQ(commonest(icon_dark), commonest(sheet_dark));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Icon, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return "Px" + std::to_string(info.param); });

int run_make_icon(const std::string& args) { return artwork_test::run_tool(ARTWORK_MAKE_ICON, args); }

class IconGenerator : public ::testing::Test {
protected:
    // Quoted because the arguments pass through a shell, which would split a path at a space.
    std::string dir() const { return "'" + dir_.string() + "'"; }
    int files() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
    // Must stay declared before dir_, which is initialised from it.
    TScratch scratch_{"artwork-icons"};
    const fs::path dir_ = scratch_.Path;
};

TEST_F(IconGenerator, RedrawsTheCommittedIconsByteForByte) {
    ASSERT_EQ(run_make_icon(dir()), 0);
    EXPECT_EQ(files(), 6);
    for (const int size : kSizes) {
        const auto fresh = ReadText((dir_ / icon_name(size)).string());
        const auto committed = ReadText(kAssets + "/icon/" + icon_name(size));
        // Two empty reads would compare equal, so the fresh file has to hold something first.
        ASSERT_FALSE(fresh.empty()) << icon_name(size);
        EXPECT_TRUE(fresh == committed) << icon_name(size) << " differs from the copy in " << kAssets
                                        << "/icon; regenerate it with make_icon";
    }
}

TEST_F(IconGenerator, DrawsOneSizeOnRequest) {
    ASSERT_EQ(run_make_icon(dir() + " --size 48"), 0);
    EXPECT_EQ(files(), 1);
    EXPECT_TRUE(ReadText((dir_ / icon_name(48)).string()) ==
                ReadText(kAssets + "/icon/" + icon_name(48)));
}

TEST_F(IconGenerator, RefusesBadArgumentsAndMissingFiles) {
    const std::string bad[] = {
        "",                                     // no folder
        dir() + " --size 17",                   // not an icon size
        dir() + " --size",                      // no size
        dir() + " --colour red",                // no such option
        dir() + " /nonexistent/font.ttf",       // no font
        "'" + (dir_ / "missing").string() + "'",  // no folder to write into
    };
    for (const std::string& args : bad) EXPECT_NE(run_make_icon(args), 0) << "make_icon " << args;
    // Counts folder entries of any kind, so creating the missing folder would fail here too.
    EXPECT_EQ(files(), 0);
}

}  // namespace

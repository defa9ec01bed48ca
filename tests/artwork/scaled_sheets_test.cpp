// Probes the committed piece sheets for screens drawn at two to four times the size.
#include "bmp_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

using artwork_test::blue;

constexpr int kCell = 65;
constexpr int kCells = 24;
const std::string kAssets = ARTWORK_ASSETS_DIR;

TColor background(int n) { return n / 6 < 2 ? artwork_test::kDark : artwork_test::kLight; }

std::string sheet_path(bool selected, int scale) {
    return kAssets + (selected ? "/pieces_sel@" : "/pieces@") + std::to_string(scale) + "x.png";
}

// Every sheet, read once for all the tests: [selected][scale], scale 1 as BMP.
struct Sheets {
    TImage bmp[2];
    std::map<int, TImage> png[2];
};
const Sheets& sheets() {
    static const Sheets* all = [] {
        auto* s = new Sheets;
        for (const bool selected : {false, true}) {
            s->bmp[selected] = TImage::FromBmp(kAssets + (selected ? "/pieces_sel.bmp" : "/pieces.bmp"));
            for (const int scale : {2, 3, 4}) s->png[selected][scale] = TImage::FromPng(sheet_path(selected, scale));
        }
        return s;
    }();
    return *all;
}

class ScaledSheet : public ::testing::TestWithParam<int> {
protected:
    int scale() const { return GetParam(); }
    int cell() const { return kCell * scale(); }
    void SetUp() override {
        for (const bool selected : {false, true}) {
            ASSERT_TRUE(sheets().bmp[selected].Valid()) << sheets().bmp[selected].Error;
            const TImage& p = sheets().png[selected].at(scale());
            ASSERT_TRUE(p.Valid()) << p.Error;
            ASSERT_EQ(p.Width(), 6 * cell()) << sheet_path(selected, scale());
            ASSERT_EQ(p.Height(), 4 * cell()) << sheet_path(selected, scale());
        }
    }
    const TImage& sheet(bool selected) const { return sheets().png[selected].at(scale()); }
    TColor at(bool selected, int n, int x, int y) const {
        return sheet(selected).At(cell() * (n % 6) + x, cell() * (n / 6) + y);
    }
};

TEST_P(ScaledSheet, IsAnOpaqueColourPng) {
    for (const bool selected : {false, true}) {
        const TImage& s = sheet(selected);
        EXPECT_FALSE(s.PngAlpha) << sheet_path(selected, scale());
        EXPECT_TRUE(s.PngColour) << sheet_path(selected, scale());
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) ASSERT_EQ(s.Alpha(x, y), 255);
    }
}

TEST_P(ScaledSheet, CellBordersAreTheirSquaresColour) {
    // The 1x sheet keeps 3 pixels clear, so this one keeps 3 of its own.
    const int margin = 3 * scale();
    for (const bool selected : {false, true})
        for (int n = 0; n < kCells; ++n)
            for (int y = 0; y < cell(); ++y)
                for (int x = 0; x < cell(); ++x) {
                    const bool border = x < margin || y < margin || x >= cell() - margin || y >= cell() - margin;
                    if (border) {
                        ASSERT_EQ(at(selected, n, x, y), background(n))
                            << sheet_path(selected, scale()) << " cell " << n << " at " << x << "," << y;
                    }
                }
}

TEST_P(ScaledSheet, OnlyTheSelectedSheetGlows) {
    for (int n = 0; n < kCells; ++n) {
        int plain_blue = 0, selected_blue = 0;
        for (int y = 0; y < cell(); ++y)
            for (int x = 0; x < cell(); ++x) {
                plain_blue += blue(at(false, n, x, y));
                selected_blue += blue(at(true, n, x, y));
            }
        EXPECT_EQ(plain_blue, 0) << "cell " << n;
        // The glow is a band about 3 pixels wide at 1x round the outline.
        EXPECT_GT(selected_blue, 300 * scale() * scale()) << "cell " << n;
    }
}

TEST_P(ScaledSheet, AveragedDownItIsTheOneTimesSheet) {
    // Same layout, colours, positions and widths: averaging each s x s block
    // gives back the 1x cell within the differences of drawing edges twice.
    const int s = scale();
    for (const bool selected : {false, true})
        for (int n = 0; n < kCells; ++n) {
            long total = 0;
            int far = 0;
            for (int y = 0; y < kCell; ++y)
                for (int x = 0; x < kCell; ++x) {
                    int sum[3] = {0, 0, 0};
                    for (int dy = 0; dy < s; ++dy)
                        for (int dx = 0; dx < s; ++dx) {
                            const TColor c = at(selected, n, x * s + dx, y * s + dy);
                            sum[0] += GetRValue(c);
                            sum[1] += GetGValue(c);
                            sum[2] += GetBValue(c);
                        }
                    const TColor one = sheets().bmp[selected].At(kCell * (n % 6) + x, kCell * (n / 6) + y);
                    const int diff = std::abs(sum[0] / (s * s) - GetRValue(one)) +
                                     std::abs(sum[1] / (s * s) - GetGValue(one)) +
                                     std::abs(sum[2] / (s * s) - GetBValue(one));
                    total += diff;
                    far += diff > 3 * 64;
                }
            const double mean = double(total) / (kCell * kCell * 3);
            // Drawn today: a mean of 5 at most and under 50 pixels off by a quarter.
            EXPECT_LT(mean, 7.0) << (selected ? "selected" : "plain") << " cell " << n;
            EXPECT_LE(far, 80) << (selected ? "selected" : "plain") << " cell " << n;
        }
}

TEST_P(ScaledSheet, GlowAndRimsAreScaledWithTheFigure) {
    // A band of fixed width would grow with the outline's length alone, so
    // its area would only double at 2x instead of growing fourfold.
    const TImage& one_plain = sheets().bmp[false];
    const TImage& one_sel = sheets().bmp[true];
    const int s = scale();
    for (int n = 0; n < kCells; ++n) {
        const int ox = kCell * (n % 6), oy = kCell * (n / 6);
        // The black side's pale rim on the dark square: the only light pixels there.
        const bool pale_rim = n < 6;
        long glow1 = 0, glow = 0, rim1 = 0, rim = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                glow1 += blue(one_sel.At(ox + x, oy + y));
                rim1 += pale_rim && Luma(one_plain.At(ox + x, oy + y)) > 170;
            }
        for (int y = 0; y < cell(); ++y)
            for (int x = 0; x < cell(); ++x) {
                glow += blue(at(true, n, x, y));
                rim += pale_rim && Luma(at(false, n, x, y)) > 170;
            }
        ASSERT_GT(glow1, 0) << "cell " << n;
        EXPECT_NEAR(double(glow) / (glow1 * s * s), 1.0, 0.15) << "glow of cell " << n;
        if (pale_rim) {
            ASSERT_GT(rim1, 0) << "cell " << n;
            // The 1x rim is partly blended into the square, so more of it counts here.
            const double ratio = double(rim) / (rim1 * s * s);
            EXPECT_GT(ratio, 0.8) << "rim of cell " << n;
            EXPECT_LT(ratio, 1.7) << "rim of cell " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledSheet, ::testing::Values(2, 3, 4),
                         [](const auto& info) { return "Times" + std::to_string(info.param); });

// Pixels of anti-aliased edges in the cell x cell picture at(): those not of
// a flat colour.
template <class At, class Flat>
int blended_pixels(At at, int cell, const Flat& flat) {
    int n = 0;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            n += flat.count(at(x, y)) == 0;
        }
    return n;
}

// Colours that fill the whole 3 x 3 neighbourhood of some pixel of at().
template <class At>
std::set<TColor> flat_colours(At at, int cell) {
    std::set<TColor> flat;
    for (int y = 1; y + 1 < cell; ++y)
        for (int x = 1; x + 1 < cell; ++x) {
            const TColor p = at(x, y);
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = at(x + dx, y + dy) == p;
            if (uniform) flat.insert(p);
        }
    return flat;
}

TEST(ScaledSheetSharpness, TwiceSizeCellsAreDrawnNotEnlarged) {
    const TImage& one = sheets().bmp[false];
    const TImage& two = sheets().png[false].at(2);
    const TImage& four = sheets().png[false].at(4);
    ASSERT_TRUE(one.Valid()) << one.Error;
    ASSERT_TRUE(two.Valid()) << two.Error;
    ASSERT_TRUE(four.Valid()) << four.Error;
    for (int n = 0; n < kCells; ++n) {
        const int ox = kCell * (n % 6), oy = kCell * (n / 6);
        auto enlarged = [&](int x, int y) { return one.At(ox + x / 2, oy + y / 2); };
        auto drawn = [&](int x, int y) { return two.At(2 * ox + x, 2 * oy + y); };
        int differ = 0, figure = 0;
        for (int y = 0; y < 2 * kCell; ++y)
            for (int x = 0; x < 2 * kCell; ++x) {
                figure += !(enlarged(x, y) == background(n));
                differ += std::abs(Luma(enlarged(x, y)) - Luma(drawn(x, y))) > 16;
            }
        // Flat colours from the 4x cell, where even the thinnest band is wide enough to show one.
        auto finest = [&](int x, int y) { return four.At(4 * ox + x, 4 * oy + y); };
        const auto flat = flat_colours(finest, 4 * kCell);
        EXPECT_GT(differ * 100, figure * 8) << "cell " << n << ": " << differ << " of " << figure << " differ";
        // An enlarged edge is two pixels of blend wide, a drawn one about one
        // (today 0.5 to 0.7 times as many blended pixels).
        const int enlarged_blend = blended_pixels(enlarged, 2 * kCell, flat);
        const int drawn_blend = blended_pixels(drawn, 2 * kCell, flat);
        EXPECT_LT(drawn_blend * 10, enlarged_blend * 8) << "cell " << n << ": " << drawn_blend << " blended pixels against "
                                                        << enlarged_blend << " when enlarged";
    }
}

}  // namespace

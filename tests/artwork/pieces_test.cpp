// Probes the committed piece sheets and checks that make_pieces still draws them.
#include "bmp_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using artwork_test::blue;
using artwork_test::kDark;
using artwork_test::kLight;

// Checks two sheets of 6 by 4 cells pixel by pixel, then runs the make_pieces tool in a scratch
// folder and compares its files with the committed ones. A cell number selects a place on the
// sheet; CellView reads that place in cell coordinates, and Body compares it with the same piece
// on the other square colour to find the fully covered pixels. PieceSheets holds the two loaded
// sheets and checks their size before a test body runs, and PieceCell repeats its tests for each
// cell number. Generator needs no loaded sheets, only its own output folder.
constexpr int kCell = 65;
constexpr int kCells = 24;
const char* const kKinds[] = {"King", "Queen", "Rook", "Bishop", "Knight", "Pawn"};

const std::string kAssets = ARTWORK_ASSETS_DIR;

// Cells are numbered row by row from the top left: the column gives the kind, an odd row means
// white, and the upper two rows have dark squares. Cell 15 is column 3, row 2, so it starts at
// (195, 130) and is a black bishop on a light square.
struct Cell {
    int n;
    int x0() const { return kCell * (n % 6); }
    int y0() const { return kCell * (n / 6); }
    int kind() const { return n % 6; }
    bool white() const { return (n / 6) % 2 == 1; }
    TColor background() const { return n / 6 < 2 ? kDark : kLight; }
};

struct Box {
    // Starts inside out so that the first add sets both corners: after add(10, 20) alone, x0 and
    // x1 are both 10. The corners are inclusive, which is why widths need a + 1.
    int x0 = kCell, y0 = kCell, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// One cell of a sheet, in cell coordinates.
struct CellView {
    // Held by reference, so the sheet must outlive the view.
    const TImage& sheet;
    Cell cell;
    TColor at(int x, int y) const { return sheet.At(cell.x0() + x, cell.y0() + y); }
    bool figure(int x, int y) const {
        // Whatever differs from the square counts, blended edge pixels included. The range check
        // comes first because at() would otherwise read a neighbouring cell; near_figure and the
        // outline test rely on getting false outside the cell.
        return x >= 0 && y >= 0 && x < kCell && y < kCell && !(at(x, y) == cell.background());
    }
    // The window is a square, not a circle: a reach of 5 covers 11 x 11 pixels, so a figure pixel
    // 5 across and 5 down still counts.
    bool near_figure(int x, int y, int reach) const {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (figure(x + dx, y + dy)) return true;
        return false;
    }
    Box figure_box() const {
        Box b;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                if (figure(x, y)) b.add(x, y);
        return b;
    }
};

// The same piece on the other colour of square.
Cell partner(Cell c) { return {(c.n + 12) % kCells}; }

// Pixels the figure covers completely: the two squares differ by over 100 in
// every channel, so any trace of the square below shows as a difference
// between a figure and its partner, while a fully covered pixel is the same.
struct Body {
    bool on[kCell][kCell] = {};
    int count = 0;
    Body(const TImage& sheet, Cell c) {
        // The pairing works both ways: cell 3 is compared with cell 15, and cell 15 with 27 % 24 =
        // 3.
        const CellView a{sheet, c}, b{sheet, partner(c)};
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                if (a.figure(x, y) && a.at(x, y) == b.at(x, y)) {
                    on[y][x] = true;
                    ++count;
                }
    }
    // Without a range check, unlike CellView::figure, so x and y must lie from 0 to kCell - 1.
    bool at(int x, int y) const { return on[y][x]; }
};

class PieceSheets : public ::testing::Test {
protected:
    // GoogleTest calls this once per test suite, not per test. The PieceCell suite inherits it and
    // loads its own copies, after which TearDownTestSuite deletes them and clears the pointers.
    static void SetUpTestSuite() {
        plain_ = new TImage(TImage::FromBmp(kAssets + "/pieces.bmp"));
        selected_ = new TImage(TImage::FromBmp(kAssets + "/pieces_sel.bmp"));
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete selected_;
        plain_ = selected_ = nullptr;
    }
    // A fatal failure here keeps the test body from running, so the tests can address 390 x 260
    // pixels without checking again. Validity is tested first so that the loader's own message is
    // the one shown.
    void SetUp() override {
        ASSERT_TRUE(plain_->Valid()) << plain_->Error;
        ASSERT_TRUE(selected_->Valid()) << selected_->Error;
        ASSERT_EQ(plain_->Width(), 6 * kCell);
        ASSERT_EQ(plain_->Height(), 4 * kCell);
        ASSERT_EQ(selected_->Width(), plain_->Width());
        ASSERT_EQ(selected_->Height(), plain_->Height());
    }
    static const TImage& plain() { return *plain_; }
    static const TImage& selected() { return *selected_; }

private:
    static inline TImage* plain_ = nullptr;
    static inline TImage* selected_ = nullptr;
};

TEST_F(PieceSheets, AreTwentyFourBitBmpsOfSixByFourCells) {
    for (const char* name : {"/pieces.bmp", "/pieces_sel.bmp"}) {
        const std::string bytes = ReadText(kAssets + name);
        // A BMP starts with a 14-byte file header and a 40-byte info header; the size must be
        // known before the bytes below are indexed.
        ASSERT_GE(bytes.size(), 54u) << name;
        EXPECT_EQ(bytes[0], 'B') << name;
        EXPECT_EQ(bytes[1], 'M') << name;
        EXPECT_EQ(artwork_test::header_bit_count(bytes), 24) << name;
    }
    EXPECT_EQ(plain().BmpBits, 24);
    EXPECT_EQ(selected().BmpBits, 24);
}

TEST_F(PieceSheets, BlackFiguresAreDarkerThanWhiteOnes) {
    // Judge the fill by the figure's thick parts, away from rims and edges.
    auto fill_luma = [](Cell c) {
        const Body body(plain(), c);
        const CellView v{plain(), c};
        long sum = 0, count = 0;
        // Staying 2 pixels inside the cell keeps the 5 x 5 window below within Body's array.
        for (int y = 2; y < kCell - 2; ++y)
            for (int x = 2; x < kCell - 2; ++x) {
                // A pixel is deep when its whole 5 x 5 neighbourhood is fully covered, so thin
                // lines and blended edges stay out of the average.
                bool deep = true;
                for (int dy = -2; dy <= 2 && deep; ++dy)
                    for (int dx = -2; dx <= 2 && deep; ++dx) deep = body.at(x + dx, y + dy);
                if (deep) {
                    sum += Luma(v.at(x, y));
                    ++count;
                }
            }
        // No deep pixel gives -1, which the ASSERT_GE checks below turn into a failure instead of
        // letting it pass as very dark.
        return count ? static_cast<int>(sum / count) : -1;
    };
    for (int kind = 0; kind < 6; ++kind)
        for (int row : {0, 2}) {
            // The white piece of the same kind and square colour is one row down: kind 4 in row 2
            // compares cells 16 and 22.
            const int black = fill_luma({row * 6 + kind}), white = fill_luma({(row + 1) * 6 + kind});
            ASSERT_GE(black, 0) << kKinds[kind];
            ASSERT_GE(white, 0) << kKinds[kind];
            EXPECT_LT(black, 100) << kKinds[kind];
            EXPECT_GT(white, 160) << kKinds[kind];
            EXPECT_LT(black + 60, white) << kKinds[kind];
        }
}

TEST_F(PieceSheets, FiguresAreOpaque) {
    // Only the blended edge may show the square through; a figure drawn with
    // some transparency would lose most of its body here.
    for (int n = 0; n < kCells; ++n) {
        const CellView v{plain(), {n}};
        int figure = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) figure += v.figure(x, y);
        const int body = Body(plain(), {n}).count;
        // The body must be over 70 percent of the figure, in whole numbers: 1000 figure pixels
        // need at least 701 covered ones. An empty cell fails too, as 0 is not greater than 0.
        EXPECT_GT(body * 100, figure * 70) << "cell " << n << ": " << body << " of " << figure;
    }
}

TEST_F(PieceSheets, PlainSheetHasNoBlue) {
    for (const TColor p : plain().Pixels()) ASSERT_FALSE(blue(p)) << artwork_test::rgb_text(p);
}

class PieceCell : public PieceSheets, public ::testing::WithParamInterface<int> {
protected:
    Cell cell() const { return {GetParam()}; }
};

TEST_P(PieceCell, EdgesArePlainBackground) {
    // The figure, glow included, keeps clear of the cell's edge.
    constexpr int kMargin = 3;
    for (const TImage* sheet : {&plain(), &selected()}) {
        const CellView v{*sheet, cell()};
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const bool edge = x < kMargin || y < kMargin || x >= kCell - kMargin || y >= kCell - kMargin;
                if (edge) {
                    ASSERT_EQ(v.at(x, y), cell().background()) << "at " << x << "," << y;
                }
            }
    }
}

TEST_P(PieceCell, FigureIsCentredAndFitsTheCell) {
    const CellView v{plain(), cell()};
    const Box b = v.figure_box();
    ASSERT_FALSE(b.empty());
    const int height = b.y1 - b.y0 + 1, width = b.x1 - b.x0 + 1;
    EXPECT_GE(height, 30);
    EXPECT_LE(height, 52);
    EXPECT_LE(width, 52);
    // Twice the centre, so a box centred on pixel 32 gives 64 exactly.
    EXPECT_NEAR(b.x0 + b.x1, 64, 2);
    // The sum may run from 62 to 66, so the centre may be off by one pixel at most. A box from 7
    // to 57 gives 64.
    EXPECT_NEAR(b.y0 + b.y1, 64, 2);

    EXPECT_GT(Body(plain(), cell()).count, 300) << "a figure needs a body, not only an edge";
}

TEST_P(PieceCell, SelectionChangesOnlyTheFiguresSurroundings) {
    const CellView plain_cell{plain(), cell()}, sel_cell{selected(), cell()};
    const Body body(plain(), cell());
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            // Covered pixels must match the plain sheet and those beyond a reach of 6 must be bare
            // square. The band between is left open here, because the glow may recolour blended
            // edge pixels as well as the square.
            if (body.at(x, y)) {
                ASSERT_EQ(sel_cell.at(x, y), plain_cell.at(x, y)) << "inside the figure at " << x << "," << y;
            } else if (!plain_cell.near_figure(x, y, 6)) {
                ASSERT_EQ(sel_cell.at(x, y), cell().background()) << "away from the figure at " << x << "," << y;
            }
        }
}

TEST_P(PieceCell, SelectionGlowHugsTheWholeOutline) {
    const CellView plain_cell{plain(), cell()}, sel_cell{selected(), cell()};
    const Body body(plain(), cell());
    auto blue_near = [&](int x, int y, int reach) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int px = x + dx, py = y + dy;
                // The range check keeps glow in the next cell from being counted for this one.
                if (px >= 0 && py >= 0 && px < kCell && py < kCell && blue(sel_cell.at(px, py))) return true;
            }
        return false;
    };
    int outline = 0;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            if (blue(sel_cell.at(x, y))) {
                ASSERT_FALSE(body.at(x, y)) << "glow inside the figure at " << x << "," << y;
                // Pixels that count as blue get a reach of 5, one less than the previous test
                // allows for a change of any kind.
                ASSERT_TRUE(plain_cell.near_figure(x, y, 5)) << "glow far from the figure at " << x << "," << y;
            }
            // Every figure pixel that touches the background has glow close by.
            const bool on_outline = plain_cell.figure(x, y) &&
                                    (!plain_cell.figure(x - 1, y) || !plain_cell.figure(x + 1, y) ||
                                     !plain_cell.figure(x, y - 1) || !plain_cell.figure(x, y + 1));
            if (on_outline) {
                ++outline;
                ASSERT_TRUE(blue_near(x, y, 2)) << "no glow next to the outline at " << x << "," << y;
            }
        }
    // Without a minimum, a cell with no figure would pass the loop having checked nothing.
    EXPECT_GT(outline, 80);
}

// GoogleTest needs unique names of letters, digits and underscores. Colour, kind and square
// together tell the 24 cells apart: cell 15 becomes BlackBishopOnLight.
std::string cell_name(const ::testing::TestParamInfo<int>& info) {
    const Cell c{info.param};
    return std::string(c.white() ? "White" : "Black") + kKinds[c.kind()] + (c.n < 12 ? "OnDark" : "OnLight");
}

INSTANTIATE_TEST_SUITE_P(AllCells, PieceCell, ::testing::Range(0, kCells), cell_name);

// The arguments travel as one string, so callers put the quotes round the folder name themselves.
int run_make_pieces(const std::string& args) { return artwork_test::run_tool(ARTWORK_MAKE_PIECES, args); }

class Generator : public ::testing::Test {
protected:
    // Must be declared before dir_, which is initialised from it. The file counts in the tests
    // below hold only if this folder starts out empty.
    TScratch scratch_{"artwork-pieces"};
    const fs::path dir_ = scratch_.Path;
};

TEST_F(Generator, RedrawsTheCommittedSheetsByteForByte) {
    ASSERT_EQ(run_make_pieces("'" + dir_.string() + "'"), 0);
    for (const char* name : {"pieces.bmp", "pieces_sel.bmp"}) {
        const auto fresh = ReadText((dir_ / name).string());
        const auto committed = ReadText(kAssets + "/" + name);
        // Two empty results would compare equal, so emptiness is ruled out first.
        ASSERT_FALSE(fresh.empty()) << name;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the binary contents of both
        // files.
        EXPECT_TRUE(fresh == committed) << name << " differs from the copy in " << kAssets
                                        << "; regenerate it with make_pieces";
    }
}

TEST_F(Generator, RedrawsEveryScaleByteForByte) {
    // All four scales at once: about 1.5 s on 16 cores, 4 s on one.
    ASSERT_EQ(run_make_pieces("'" + dir_.string() + "' --all"), 0);
    std::vector<std::string> names = {"pieces.bmp", "pieces_sel.bmp"};
    for (const char* scale : {"2", "3", "4"})
        for (const char* base : {"pieces@", "pieces_sel@"}) names.push_back(std::string(base) + scale + "x.png");
    for (const std::string& name : names) {
        const auto fresh = ReadText((dir_ / name).string());
        const auto committed = ReadText(kAssets + "/" + name);
        ASSERT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(fresh == committed) << name << " differs from the copy in " << kAssets
                                        << "; regenerate it with make_pieces --all";
    }
    // Two BMPs plus two PNGs for each of three scales make 8; the exact count also catches a stray
    // extra file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 8);
}

TEST_F(Generator, DrawsOneScaleOnRequest) {
    ASSERT_EQ(run_make_pieces("'" + dir_.string() + "' --scale 2"), 0);
    EXPECT_TRUE(fs::exists(dir_ / "pieces@2x.png"));
    EXPECT_TRUE(fs::exists(dir_ / "pieces_sel@2x.png"));
    // Just the two PNGs: asking for one scale must not draw the BMP sheets as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(Generator, RefusesScalesItCannotDraw) {
    // Out of range, trailing letters, a missing value, two options that exclude each other and an
    // unknown option must each end with status 2.
    for (const char* args : {" --scale 0", " --scale 5", " --scale 2x", " --scale", " --all --scale 2", " --size 2"})
        EXPECT_EQ(run_make_pieces("'" + dir_.string() + "'" + args), 2) << "make_pieces DIR" << args;
    EXPECT_NE(run_make_pieces("'" + dir_.string() + "' --all /nonexistent/font.ttf"), 0);
    // Checked after the whole series, so none of the refused runs may have left a file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);
}

TEST_F(Generator, FailsWithoutItsFontOrOutputFolder) {
    EXPECT_NE(run_make_pieces("'" + dir_.string() + "' /nonexistent/font.ttf"), 0);
    EXPECT_NE(run_make_pieces("'" + (dir_ / "missing").string() + "'"), 0);
    EXPECT_NE(run_make_pieces(""), 0);
    EXPECT_FALSE(fs::exists(dir_ / "pieces.bmp"));
}

}  // namespace

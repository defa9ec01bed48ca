// Probes the empty board picture that the build draws.
#include "bmp_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using artwork_test::kDark;
using artwork_test::kLight;

constexpr int kSquare = 73;
int left_of(int c) { return 13 + kSquare * (c - 1); }
int top_of(int r) { return 12 + kSquare * (r - 1); }

class BoardImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { board_ = new TImage(TImage::FromBmp(ARTWORK_BOARD_IMAGE)); }
    static void TearDownTestSuite() {
        delete board_;
        board_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(board_->Valid()) << board_->Error;
        ASSERT_EQ(board_->Width(), 602);
        ASSERT_EQ(board_->Height(), 598);
    }
    static const TImage& board() { return *board_; }

private:
    static inline TImage* board_ = nullptr;
};

TEST_F(BoardImage, IsATwentyFourBitBmp) {
    EXPECT_EQ(artwork_test::header_bit_count(ReadText(ARTWORK_BOARD_IMAGE)), 24);
    EXPECT_EQ(board().BmpBits, 24);
}

TEST_F(BoardImage, SquaresAreFlatAndAlternateFromALightTopLeft) {
    // The whole square, so the centre and the 8-pixel strips right of and
    // below a piece cell are covered alike.
    for (int r = 1; r <= 8; ++r)
        for (int c = 1; c <= 8; ++c) {
            const TColor want = c % 2 == r % 2 ? kLight : kDark;
            for (int y = top_of(r); y < top_of(r) + kSquare; ++y)
                for (int x = left_of(c); x < left_of(c) + kSquare; ++x)
                    ASSERT_EQ(board().At(x, y), want) << "square " << c << "," << r << " at " << x << "," << y;
        }
}

TEST_F(BoardImage, SquaresEndExactlyAtTheirEdges) {
    auto is_square = [](TColor p) { return p == kLight || p == kDark; };
    for (const int y : {12, 48, 300, 595}) {
        EXPECT_FALSE(is_square(board().At(12, y))) << "row " << y;
        EXPECT_TRUE(is_square(board().At(13, y))) << "row " << y;
        EXPECT_TRUE(is_square(board().At(596, y))) << "row " << y;
        EXPECT_FALSE(is_square(board().At(597, y))) << "row " << y;
    }
    for (const int x : {13, 49, 300, 596}) {
        EXPECT_FALSE(is_square(board().At(x, 11))) << "column " << x;
        EXPECT_TRUE(is_square(board().At(x, 12))) << "column " << x;
        EXPECT_TRUE(is_square(board().At(x, 595))) << "column " << x;
        EXPECT_FALSE(is_square(board().At(x, 596))) << "column " << x;
    }
}

TEST_F(BoardImage, FrameIsOneDarkColourOutsideItsLine) {
    // (0, 597) gives the window its background, so the outer frame must be
    // that colour everywhere or a seam would show around the board.
    const TColor frame = board().At(0, 597);
    EXPECT_LT(Luma(frame), 90) << artwork_test::rgb_text(frame);
    EXPECT_NE(frame, kDark);
    for (int y = 0; y < board().Height(); ++y)
        for (int x = 0; x < board().Width(); ++x) {
            const bool outer = x < 12 || y < 11 || x > 597 || y > 596;
            if (outer) {
                ASSERT_EQ(board().At(x, y), frame) << "at " << x << "," << y;
            }
        }
}

TEST_F(BoardImage, PieceCellsMatchTheSquaresTheyCover) {
    const TImage sheet = TImage::FromBmp(std::string(ARTWORK_ASSETS_DIR) + "/pieces.bmp");
    ASSERT_TRUE(sheet.Valid()) << sheet.Error;
    // Row 0 of the sheet goes on dark squares such as (2, 1), row 2 on light ones such as (1, 1).
    EXPECT_EQ(sheet.At(0, 0), board().At(left_of(2), top_of(1)));
    EXPECT_EQ(sheet.At(0, 2 * 65), board().At(left_of(1), top_of(1)));
}

}  // namespace

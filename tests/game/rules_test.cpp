// Where a piece may go: the target lists of each kind, in their fixed order.
// On the tests' window system in memory: the rules need no video driver.
#include "support/GameHarness.h"

#include "support/Sdl.h"
#include <gtest/gtest.h>

#include <vector>

namespace {

// Code says both kind and side, 0 being an empty square. Black's pieces run from 1 to 6 as king,
// queen, rook, bishop, knight, pawn, and White's are the same plus 10. X is the column and Y the
// row, from 1 to 8, with White's home row at 1.
struct TPlaced {
    int X, Y;
    std::uint8_t Code;
};

// One entry of the list. Empty is true for a plain step and false for a capture, so a test fails
// when a square is right but its kind is wrong.
struct TExpected {
    int X, Y;
    bool Empty;
    bool operator==(const TExpected&) const = default;
};

// Lets a failed comparison print squares instead of raw bytes, as in "(5,1) takes" for a capture.
std::ostream& operator<<(std::ostream& Os, const TExpected& T)
{
    return Os << "(" << T.X << "," << T.Y << (T.Empty ? "" : " takes") << ")";
}

struct TTargetCase {
    const char* Name;
    std::vector<TPlaced> Position;  // on an empty board
    TPoint From;
    std::vector<TExpected> Targets;
};

// H is built anew for each test and F is null until SetUp has run, so use F only from the test
// body or the helpers it calls.
class TargetsTest : public ::testing::TestWithParam<TTargetCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(H.Initialized);
        H.Create();
        F = H.Form();
        ASSERT_FALSE(TestSdl::VideoRuns()) << "the window came from SDL's video";
    }
    void Place(const std::vector<TPlaced>& Position)
    {
        // Clearing all 64 squares first leaves exactly the listed pieces on the board, whatever
        // the form set up when it was created.
        for (int X = 1; X <= 8; ++X)
            for (int Y = 1; Y <= 8; ++Y)
                F->SetSquare(X, Y, 0);
        for (const TPlaced& P : Position)
            F->SetSquare(P.X, P.Y, P.Code);
    }
    std::vector<TExpected> List()
    {
        std::vector<TExpected> Out;
        // Reads just the first TargetCount entries, as those past the count may be left from an
        // earlier list. K counts from 1, the array from 0.
        for (int K = 1; K <= F->TargetCount; ++K)
            Out.push_back({F->Targets[K - 1].X, F->Targets[K - 1].Y, F->Targets[K - 1].Empty});
        return Out;
    }
    TMemoryGame H{1024, 768};
    TForm1* F = nullptr;
};

std::vector<TPlaced> Initial()
{
    std::vector<TPlaced> P;
    // Both rows read from column 1 to 8, so the kings (11 and 1) stand on column 5.
    const std::uint8_t White[8] = {13, 15, 14, 12, 11, 14, 15, 13}, Black[8] = {3, 5, 4, 2, 1, 4, 5, 3};
    for (int X = 1; X <= 8; ++X) {
        P.push_back({X, 1, White[X - 1]});
        P.push_back({X, 2, 16});
        P.push_back({X, 7, 6});
        P.push_back({X, 8, Black[X - 1]});
    }
    return P;
}

// Order for a queen on (4,4): up the column, down, right, left, then the diagonals down-left,
// up-right, up-left and down-right. A bishop's diagonals come in another order, so this list can't
// be reused for it.
std::vector<TExpected> LoneQueen()
{
    return {{4, 5, true}, {4, 6, true}, {4, 7, true}, {4, 8, true}, {4, 3, true}, {4, 2, true}, {4, 1, true},
            {5, 4, true}, {6, 4, true}, {7, 4, true}, {8, 4, true}, {3, 4, true}, {2, 4, true}, {1, 4, true},
            {3, 3, true}, {2, 2, true}, {1, 1, true}, {5, 5, true}, {6, 6, true}, {7, 7, true}, {8, 8, true},
            {3, 5, true}, {2, 6, true}, {1, 7, true}, {5, 3, true}, {6, 2, true}, {7, 1, true}};
}

} // namespace

// The vectors compare element by element, so a changed order fails as surely as a wrong square.
TEST_P(TargetsTest, ListsInOrder)
{
    const TTargetCase& C = GetParam();
    Place(C.Position);
    int Count = F->FindTargets(C.From);
    EXPECT_EQ(List(), C.Targets);
    EXPECT_EQ(Count, F->TargetCount);
    // Running again gives the same list; it does not grow.
    F->FindTargets(C.From);
    EXPECT_EQ(List(), C.Targets);
}

// In KingAllRound the king's own pawn on (4,4) drops out, while (6,5), which the rook on (6,6)
// attacks, stays: the list ignores check. In RookFriendAndEnemy the ray ends with the capture on
// (5,1), so the queen on (7,1) is not reached. WhitePawnCaptures has a rook straight ahead and its
// own rook on (5,6), leaving only the knight on (3,6). Names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Positions, TargetsTest,
    ::testing::Values(
        TTargetCase{"WhiteKnightAtStart", Initial(), {2, 1}, {{1, 3, true}, {3, 3, true}}},
        TTargetCase{"BlackKnightAtStart", Initial(), {7, 8}, {{6, 6, true}, {8, 6, true}}},
        TTargetCase{"WhitePawnAtStart", Initial(), {5, 2}, {{5, 3, true}, {5, 4, true}}},
        TTargetCase{"BlackPawnAtStart", Initial(), {4, 7}, {{4, 6, true}, {4, 5, true}}},
        TTargetCase{"WhiteKingAtStart", Initial(), {5, 1}, {}},
        TTargetCase{"BlackQueenAtStart", Initial(), {4, 8}, {}},
        TTargetCase{"RookAtStart", Initial(), {1, 1}, {}},
        TTargetCase{"BishopAtStart", Initial(), {6, 8}, {}},
        TTargetCase{"RookFriendAndEnemy",
                    {{1, 1, 13}, {1, 2, 16}, {5, 1, 4}, {7, 1, 2}},
                    {1, 1},
                    {{2, 1, true}, {3, 1, true}, {4, 1, true}, {5, 1, false}}},
        TTargetCase{"LoneQueen", {{4, 4, 12}}, {4, 4}, LoneQueen()},
        TTargetCase{"BlackKingInTheCorner", {{1, 1, 1}, {1, 2, 6}, {2, 2, 16}}, {1, 1}, {{2, 1, true}, {2, 2, false}}},
        TTargetCase{"KingAllRound",
                    {{5, 5, 11}, {4, 4, 16}, {6, 6, 3}},
                    {5, 5},
                    {{5, 4, true}, {6, 4, true}, {4, 5, true}, {6, 5, true}, {4, 6, true}, {5, 6, true},
                     {6, 6, false}}},
        TTargetCase{"KnightFromTheEdge",
                    {{1, 4, 5}, {2, 2, 6}, {3, 5, 16}},
                    {1, 4},
                    {{2, 6, true}, {3, 3, true}, {3, 5, false}}},
        TTargetCase{"BishopStopsAtPieces",
                    {{3, 3, 14}, {2, 2, 16}, {5, 1, 6}, {1, 5, 13}},
                    {3, 3},
                    {{4, 2, true}, {5, 1, false}, {2, 4, true}, {4, 4, true}, {5, 5, true}, {6, 6, true},
                     {7, 7, true}, {8, 8, true}}},
        TTargetCase{"WhitePawnBlockedTwoAhead", {{4, 2, 16}, {4, 4, 6}}, {4, 2}, {{4, 3, true}}},
        TTargetCase{"WhitePawnBlockedAhead", {{4, 2, 16}, {4, 3, 16}}, {4, 2}, {}},
        TTargetCase{"WhitePawnCaptures",
                    {{4, 5, 16}, {3, 6, 5}, {5, 6, 13}, {4, 6, 3}},
                    {4, 5},
                    {{3, 6, false}}},
        TTargetCase{"BlackPawnCapturesBothWays",
                    {{4, 4, 6}, {3, 3, 15}, {5, 3, 12}},
                    {4, 4},
                    {{4, 3, true}, {3, 3, false}, {5, 3, false}}},
        TTargetCase{"PawnOnColumnOne", {{1, 5, 16}, {2, 6, 6}}, {1, 5}, {{1, 6, true}, {2, 6, false}}},
        TTargetCase{"PawnOnColumnEight", {{8, 3, 6}, {7, 2, 16}}, {8, 3}, {{8, 2, true}, {7, 2, false}}},
        TTargetCase{"WhitePawnOnItsFarRow", {{4, 8, 16}, {3, 7, 6}, {5, 7, 6}}, {4, 8}, {}},
        TTargetCase{"BlackPawnOnItsFarRow", {{4, 1, 6}, {3, 2, 16}}, {4, 1}, {}},
        TTargetCase{"EmptySquare", Initial(), {4, 4}, {}},
        TTargetCase{"NoSquare", Initial(), {0, 0}, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Targets, NothingListedResetsAnOldList)
{
    TMemoryGame H(1024, 768);
    ASSERT_TRUE(H.Initialized);
    H.Start();
    TForm1* F = H.Form();
    EXPECT_FALSE(H.Frames.empty()) << "showing the window presents it";
    ASSERT_EQ(F->FindTargets({2, 1}), 2);
    EXPECT_TRUE(F->IsTarget({3, 3}));
    EXPECT_TRUE(F->IsTarget({1, 3}));
    EXPECT_FALSE(F->IsTarget({2, 3}));
    EXPECT_FALSE(F->IsTarget({0, 0}));
    EXPECT_EQ(F->FindTargets({4, 4}), 0);
    EXPECT_EQ(F->TargetCount, 0);
    // Fills the list again, so that the call for (0,0) has two entries to reset, as the empty
    // square had.
    ASSERT_EQ(F->FindTargets({2, 1}), 2);
    EXPECT_EQ(F->FindTargets({0, 0}), 0);
    EXPECT_EQ(F->TargetCount, 0);
    // With no list nothing is a target, whatever the old entries hold.
    EXPECT_FALSE(F->IsTarget({3, 3}));
}

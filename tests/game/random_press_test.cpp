// Thousands of seeded random presses through the window's event queue at two
// scales: after each one the board box shows BoardBitmap exactly and the turn
// box the king of the side to move, and BoardBitmap is what composing the
// board afresh gives.
#include "support/RandomPresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

struct TScreenCase {
    int Width, Height;
    int Scale;
    int Presses;
    std::uint64_t Seed;
};

std::ostream& operator<<(std::ostream& S, const TScreenCase& C)
{
    return S << C.Width << "x" << C.Height << " (scale " << C.Scale << ")";
}

class RandomPressTest : public ::testing::TestWithParam<TScreenCase> {};

} // namespace

TEST_P(RandomPressTest, ScreenFollowsTheGameAfterEveryPress)
{
    const TScreenCase& C = GetParam();
    // CHESS_SEED replays another run.
    std::uint64_t Seed = C.Seed;
    if (const char* Given = std::getenv("CHESS_SEED"))
        Seed = std::strtoull(Given, nullptr, 0);
    SCOPED_TRACE("seed " + std::to_string(Seed));

    TGameHarness H(C.Width, C.Height);
    ASSERT_TRUE(H.Initialized);
    H.Start();
    ASSERT_EQ(TGameHarness::Scale(), C.Scale);
    TForm1* F = H.Form();
    ASSERT_TRUE(H.Boxes.empty()) << H.Boxes.front().Caption << ": " << H.Boxes.front().Text;
    ASSERT_EQ(F->BoardBitmap->Pixels().Width(), F->PB->Width() * C.Scale);
    ASSERT_EQ(F->BoardBitmap->Pixels().Height(), F->PB->Height() * C.Scale);

    TRandomPresses Run(H, Seed);
    ASSERT_EQ(Run.Check(), "") << "before the first press";
    for (int I = 1; I <= C.Presses; ++I) {
        TPress P = Run.Next();
        Run.Press(P);
        std::string Failure = Run.Check();
        // Squares are redrawn only where they change: now and then the whole
        // of BoardBitmap against the board composed afresh.
        if (Failure.empty() && (I % 50 == 0 || I == C.Presses))
            Failure = Run.CheckComposition();
        ASSERT_EQ(Failure, "") << "after press " << I << ": " << Describe(P) << ", " << Run.GamesFinished
                               << " games finished so far";
    }
    EXPECT_TRUE(H.Boxes.empty()) << H.Boxes.front().Caption << ": " << H.Boxes.front().Text;
    // The mix held every kind of press, and games did end.
    for (int K = 0; K < TPress::KindCount; ++K)
        EXPECT_GT(Run.PressesOf[K], 0) << KindName(TPress::TKind(K));
    EXPECT_GE(Run.GamesFinished, C.Presses / 1000);
    std::cout << C << ": " << Run.Presses << " presses, " << Run.GamesFinished << " games finished, seed " << Seed
              << "\n";
    RecordProperty("presses", int(Run.Presses));
    RecordProperty("games_finished", int(Run.GamesFinished));
}

// The check itself: one device pixel out of place, in the board box or in the
// turn box, is seen; a repaint makes it right again.
TEST_P(RandomPressTest, CheckSeesOneDevicePixel)
{
    const TScreenCase& C = GetParam();
    TGameHarness H(C.Width, C.Height);
    ASSERT_TRUE(H.Initialized);
    H.Start();
    TForm1* F = H.Form();
    TRandomPresses Run(H, C.Seed);
    ASSERT_EQ(Run.Check(), "");

    auto Flip = [](const TPixels* S, int X, int Y) { S->Row(Y)[X] ^= 0x000100; };
    // The last device pixel of a logical one, in BoardBitmap only: its
    // pixels lie in the window's picture, but no frame brought it.
    ASSERT_TRUE(F->BoardBitmap->ShownInPlace());
    TRect R = F->SquareRect(5, 5);
    Flip(&F->BoardBitmap->Pixels(), R.Left * C.Scale + C.Scale - 1, R.Top * C.Scale + C.Scale - 1);
    EXPECT_THAT(Run.Check(), ::testing::HasSubstr("board box differs"));
    F->PBPaint(F->PB);
    F->ShowFrame();
    EXPECT_EQ(Run.Check(), "");

    // The same in a BoardBitmap of its own, against the screen.
    F->Store().EndShowing();
    ASSERT_FALSE(F->BoardBitmap->ShownInPlace());
    Flip(&F->BoardBitmap->Pixels(), R.Left * C.Scale, R.Top * C.Scale);
    EXPECT_THAT(Run.Check(), ::testing::HasSubstr("board box differs"));
    F->PBPaint(F->PB);
    F->ShowFrame();
    EXPECT_EQ(Run.Check(), "");
    EXPECT_TRUE(F->BoardBitmap->ShownInPlace()) << "drawn whole on the board box again";

    // One pixel of the turn box on the screen.
    TPoint O = F->PB2->ScreenOrigin();
    Flip(Run.Shown(), (O.X + F->PB2->Width() / 2) * C.Scale, (O.Y + F->PB2->Height() / 2) * C.Scale);
    EXPECT_THAT(Run.Check(), ::testing::HasSubstr("turn box differs"));
    F->PB2Paint(F->PB2);
    F->ShowFrame();
    EXPECT_EQ(Run.Check(), "");

    // The other side's king is not the one to show.
    F->PicClip->Draw(F->PB2->Canvas(), F->PB2->Width() / 2 - 32, F->PB2->Height() / 2 - 32, 12);
    F->ShowFrame();
    EXPECT_THAT(Run.Check(), ::testing::HasSubstr("turn box differs"));
}

INSTANTIATE_TEST_SUITE_P(Screens, RandomPressTest,
                         ::testing::Values(TScreenCase{1024, 768, 1, 8000, 20240601},
                                           TScreenCase{2880, 1800, 3, 2000, 20240603}),
                         [](const ::testing::TestParamInfo<TScreenCase>& Info) {
                             return "Scale" + std::to_string(Info.param.Scale);
                         });

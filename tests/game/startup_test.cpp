// Start-up: layout on various screens, the program directory, the board image
// and its failures, keys and buttons that close the window.
#include "support/GameHarness.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Started = StartedGameTest;

// A 24-bit bottom-up Windows bitmap, every pixel one colour.
std::string SolidBmp(int W, int H, Uint8 R, Uint8 G, Uint8 B)
{
    return TestSdl::Bmp24Bytes(TestSdl::SolidPicture(W, H, R, G, B));
}

// One screen size with the layout expected on it. The three numbers follow from one another: the
// margin comes from the height, the panel takes the width left over, and the turn box is centred
// in the panel.
struct TLayoutCase {
    int W, H;
    // Half of what the height leaves beyond the board's 598 pixels, used for left and top alike:
    // 768 gives (768 - 598) / 2 = 85. A lower screen gives a negative value, as 480 gives -59, and
    // the board then starts off the screen.
    int BoardLeft;       // board box at (BoardLeft, BoardLeft)
    // The width right of the board: 1024 - 85 - 602 = 337.
    int PanelWidth;
    // In the panel's coordinates, (PanelWidth - 111) / 2: 337 gives 113, and 97 gives -7, so the
    // box may stick out on the left.
    int TurnBoxLeft;
};

class LayoutTest : public ::testing::TestWithParam<TLayoutCase> {};

} // namespace

TEST_P(LayoutTest, BoardBoxSidePanelAndTurnBox)
{
    const TLayoutCase& C = GetParam();
    TGameHarness H(C.W, C.H);
    ASSERT_TRUE(H.Initialized);
    H.Start();
    TForm1* F = H.Form();
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(H.Boxes.empty()) << H.Boxes.front().Text;
    EXPECT_EQ(F->Left(), 0);
    EXPECT_EQ(F->Top(), 0);
    EXPECT_EQ(F->Width(), C.W);
    EXPECT_EQ(F->Height(), C.H);
    EXPECT_EQ(F->PB->BoundsRect(), Bounds(C.BoardLeft, C.BoardLeft, 602, 598));
    // An odd height cannot be halved evenly and the spare pixel goes below the board: 1025 gives
    // 213 above and 1025 - (213 + 598) = 214 below.
    EXPECT_EQ(C.H - (F->PB->Top() + 598), C.BoardLeft + C.H % 2) << "margin below the board";
    EXPECT_EQ(F->Panel1->Width(), C.PanelWidth);
    EXPECT_EQ(F->Panel1->Left(), C.BoardLeft + 602) << "the side panel starts at the board's right edge";
    EXPECT_EQ(F->Panel1->Height(), C.H);
    EXPECT_EQ(F->Panel3->Left(), C.TurnBoxLeft);
    EXPECT_EQ(F->Panel3->Top(), 80);
    EXPECT_EQ(F->PB2->Width(), 85);
    EXPECT_EQ(F->PB2->Height(), 75);
    EXPECT_EQ(F->Panel6->Height(), 35);
}

// The 640 by 480 row is smaller than the board, and 1025 is the one odd height, which exercises
// the rounding of the margin.
INSTANTIATE_TEST_SUITE_P(Screens, LayoutTest,
                         ::testing::Values(TLayoutCase{800, 600, 1, 197, 43}, TLayoutCase{640, 480, -59, 97, -7},
                                           TLayoutCase{1024, 768, 85, 337, 113},
                                           TLayoutCase{1280, 1024, 213, 465, 177},
                                           TLayoutCase{1920, 1080, 241, 1077, 483},
                                           TLayoutCase{1024, 1025, 213, 209, 49}));

// The board's left is (400 - 598) / 2 = -99, so the panel would get 500 + 99 - 602 = -3 pixels.
// The width must stop at 0, and painting and clicking must still work with an empty panel.
TEST(Startup, NarrowScreenGivesNoNegativePanel)
{
    TGameHarness H(500, 400);
    ASSERT_TRUE(H.Initialized);
    H.Start();
    EXPECT_EQ(H.Form()->Panel1->Width(), 0);
    H.Expose();
    H.ClickBoard(300, 300);
    EXPECT_TRUE(H.Boxes.empty());
}

TEST_F(Started, ControlsOfTheSidePanel)
{
    EXPECT_EQ(F->Button1->Caption, "New game");
    EXPECT_EQ(F->Button2->Caption, "Exit");
    EXPECT_EQ(F->Panel4->Caption, "Играют");
    // Inside the side panel's 1-pixel bevel.
    EXPECT_EQ(F->Button1->ScreenOrigin().X, 687 + 1 + 12);
    // 687 is the panel's left edge on the screen, 85 + 602.
    EXPECT_EQ(F->Button2->ScreenOrigin().X, 687 + 1 + 92);
    EXPECT_EQ(F->Button2->ScreenOrigin().Y, 1 + 8);
    EXPECT_EQ(F->Panel3->ScreenOrigin().Y, 80);
    EXPECT_EQ(F->ActiveControl(), F->Button1) << "the focus starts on New game";
    // The media player is a component, not a control: nothing of it is on the panel.
    for (TControl* C : F->Panel1->Controls())
        EXPECT_EQ(dynamic_cast<TMediaPlayer*>(static_cast<TObject*>(C)), nullptr) << C->Name;
    // The window takes the frame's colour; the turn box keeps the face colour.
    TColor Frame = BitmapPixel(F->FieldBitmap, 0, F->FieldBitmap->Height() - 1);
    EXPECT_EQ(F->Color(), Frame);
    EXPECT_EQ(F->Panel1->Color(), Frame);
    EXPECT_EQ(F->Panel2->Color(), Frame);
    EXPECT_EQ(F->Panel3->Color(), clBtnFace);
    EXPECT_EQ(F->Panel5->Color(), clBtnFace);
    // On the screen: below the buttons the panel shows the frame colour, the
    // turn box the face colour, left of the board the window colour.
    EXPECT_EQ(H.Pixel(687 + 5, 60), Frame);
    // 113 is the turn box's left in a panel 337 wide and 80 its top; the rest moves the probe well
    // inside the box.
    EXPECT_EQ(H.Pixel(687 + 113 + 20, 80 + 6 + 40), clBtnFace);
    // The board box starts at (85, 85), so this screen pixel must equal the picture's own pixel
    // (5, 590), unscaled.
    EXPECT_EQ(H.Pixel(85 + 5, 85 + 590), BitmapPixel(F->FieldBitmap, 5, 590));
    EXPECT_EQ(H.Pixel(40, 30), Frame);
}

// The working directory is moved away first, so the picture is found only if start-up goes to the
// program's directory by itself.
TEST(Startup, ReadsTheBoardImageFromTheProgramDirectory)
{
    TScratch Elsewhere;
    fs::path Was = fs::current_path();
    fs::current_path(Elsewhere.Path);
    {
        // The inner block destroys the harness before the working directory is put back.
        TGameHarness H(1024, 768);
        ASSERT_TRUE(H.Initialized);
        H.Start();
        EXPECT_TRUE(H.Boxes.empty());
        EXPECT_EQ(fs::current_path(), ProgramDir());
        ASSERT_NE(H.Form()->BoardBitmap, nullptr);
        EXPECT_EQ(H.Form()->BoardBitmap->Width(), 602);
    }
    // The working directory belongs to the whole process, and start-up has changed it too; later
    // tests need the old one.
    fs::current_path(Was);
}

// Black is colour value 0, which must count as a real frame colour and not as a missing one.
TEST(Startup, BlackFrameGivesBlackWindowAndPanel)
{
    TScratch Dir;
    WriteBytes(Dir.Board(), SolidBmp(602, 598, 0, 0, 0));
    Dir.LinkTunes();
    TGameHarness H(1024, 768, Dir.Exe());
    ASSERT_TRUE(H.Initialized);
    H.Start();
    EXPECT_TRUE(H.Boxes.empty());
    EXPECT_EQ(H.Form()->Color(), clBlack);
    EXPECT_EQ(H.Form()->Panel1->Color(), clBlack);
    EXPECT_EQ(H.Form()->Panel3->Color(), clBtnFace);
    EXPECT_EQ(H.Pixel(687 + 5, 60), clBlack);
}

namespace {
struct TBadImage {
    const char* Name;
    // Puts the faulty board image into the scratch directory; runs before the harness is made, so
    // start-up meets it.
    std::function<void(const TScratch&)> Make;
    const char* Box;
};

class BadBoardImageTest : public ::testing::TestWithParam<TBadImage> {};
} // namespace

// Start-up has to report the fault once and leave a form that still takes input. The bounds
// expected here differ from the laid-out ones, a panel of 185 against 337, which shows that the
// layout step did not run.
TEST_P(BadBoardImageTest, ErrorBoxDesignLayoutAndNoCrash)
{
    TScratch Dir;
    GetParam().Make(Dir);
    Dir.LinkTunes();
    TGameHarness H(1024, 768, Dir.Exe());
    ASSERT_TRUE(H.Initialized);
    H.Start();
    TForm1* F = H.Form();
    ASSERT_GE(H.Boxes.size(), 1u);
    EXPECT_EQ(H.Boxes[0].Caption, "Chess");
    EXPECT_EQ(H.Boxes[0].Text, GetParam().Box);
    // Full screen already; the rest of start-up skipped.
    EXPECT_EQ(F->Width(), 1024);
    EXPECT_EQ(F->Height(), 768);
    EXPECT_EQ(F->BoardBitmap, nullptr);
    EXPECT_EQ(F->PB->BoundsRect(), Bounds(20, 8, 105, 105));
    EXPECT_EQ(F->Panel1->Width(), 185);
    EXPECT_EQ(F->Color(), clBtnFace);
    // The game goes on without a picture: presses, a repaint, New game.
    H.Expose();
    H.ClickBoard(50, 50);
    H.ClickControl(F->Button1);
    H.Key(SDLK_SPACE);
    EXPECT_EQ(F->PieceAt(1, 1), 13);
    // Still the single box from start-up: neither the repaint, the clicks nor the new games may
    // report the picture again.
    EXPECT_EQ(H.Boxes.size(), 1u);
    H.Key(SDLK_ESCAPE);
    EXPECT_TRUE(H.App->Terminated);
}

// Each Make leaves a different fault; Missing writes nothing at all. Truncated keeps a valid
// beginning: a row of 602 pixels takes 1808 bytes, so 4000 bytes hold the header and just two
// whole rows of 598.
INSTANTIATE_TEST_SUITE_P(
    Files, BadBoardImageTest,
    ::testing::Values(
        TBadImage{"Missing", [](const TScratch&) {}, "Cannot open file !Поле.bmp."},
        TBadImage{"Empty", [](const TScratch& D) { WriteBytes(D.Board(), ""); }, "Bitmap image is not valid."},
        TBadImage{"Text", [](const TScratch& D) { WriteBytes(D.Board(), "not a picture at all\n"); },
                  "Bitmap image is not valid."},
        TBadImage{"Truncated",
                  [](const TScratch& D) { WriteBytes(D.Board(), SolidBmp(602, 598, 1, 2, 3).substr(0, 4000)); },
                  "Bitmap image is not valid."},
        TBadImage{"Directory", [](const TScratch& D) { fs::create_directory(D.Board()); },
                  "Bitmap image is not valid."}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The directory is entered before the form is resized, so a failure there leaves even the
// full-screen size unset, unlike a bad picture.
TEST(Startup, ProgramDirectoryThatCannotBeEntered)
{
    TGameHarness H(1024, 768, "/nonexistent-dir-for-chess/chess");
    ASSERT_TRUE(H.Initialized);
    H.Start();
    ASSERT_GE(H.Boxes.size(), 1u);
    EXPECT_EQ(H.Boxes[0].Text, "File not found.");
    // Nothing of start-up after the directory: design size and place.
    EXPECT_EQ(H.Form()->Width(), 536);
    EXPECT_EQ(H.Form()->Height(), 348);
    // Zero passes; only a negative LastTune fails.
    EXPECT_EQ(H.Form()->LastTune >= 0, true);
}

namespace {
struct TKeyCase {
    const char* Name;
    SDL_Keycode Sym;
    SDL_Keymod Mods;
    bool Closes;
};
// StartedGameTest already is a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class KeyTest : public StartedGameTest, public ::testing::WithParamInterface<TKeyCase> {};
} // namespace

TEST_P(KeyTest, OnlyEscapeCloses)
{
    H.Key(GetParam().Sym, GetParam().Mods);
    EXPECT_EQ(H.App->Terminated, GetParam().Closes);
}

// Escape closes whatever modifier is held, while Alt with F4, arriving as a plain key press, must
// not.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTest,
                         ::testing::Values(TKeyCase{"Escape", SDLK_ESCAPE, ModNone, true},
                                           TKeyCase{"ShiftEscape", SDLK_ESCAPE, ModShift, true},
                                           TKeyCase{"CtrlEscape", SDLK_ESCAPE, ModCtrl, true},
                                           TKeyCase{"AltEscape", SDLK_ESCAPE, ModAlt, true},
                                           TKeyCase{"Letter", 'q', ModNone, false},
                                           TKeyCase{"F4", SDLK_F4, ModAlt, false},
                                           TKeyCase{"Tab", SDLK_TAB, ModNone, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Started, EscapeWhileExitHasTheFocus)
{
    H.Key(SDLK_TAB);
    EXPECT_EQ(H.Form()->ActiveControl(), H.Form()->Button2);
    H.Key(SDLK_ESCAPE);
    EXPECT_TRUE(H.App->Terminated);
}

TEST_F(Started, SpaceOrEnterPressesTheFocusedButton)
{
    // Kept for comparison: the check below relies on a new game never picking the same tune twice
    // running.
    int Tune = F->LastTune;
    H.Key(SDLK_SPACE);  // New game has the focus
    EXPECT_FALSE(H.App->Terminated);
    EXPECT_NE(F->LastTune, Tune) << "New game started the next tune";
    H.Key(SDLK_TAB);
    H.Key(SDLK_TAB);
    EXPECT_EQ(F->ActiveControl(), F->Button1) << "Tab goes round the two buttons";
    // Backwards from the first button the focus wraps to the last, so Enter then presses Exit.
    H.Key(SDLK_TAB, ModShift);
    EXPECT_EQ(F->ActiveControl(), F->Button2);
    H.Key(SDLK_RETURN);
    EXPECT_TRUE(H.App->Terminated);
}

TEST_F(Started, ExitButtonCloses)
{
    H.ClickControl(H.Form()->Button2);
    EXPECT_TRUE(H.App->Terminated);
    EXPECT_TRUE(H.Boxes.empty());
}

TEST_F(Started, FocusIsVisible)
{
    TPoint B1 = H.Form()->Button1->ScreenOrigin(), B2 = H.Form()->Button2->ScreenOrigin();
    // The focused button wears a dark frame and a dotted rectangle.
    EXPECT_EQ(H.Pixel(B1.X, B1.Y + 10), clBlack);
    // A dotted line has gaps, so this offset must hit a dot; one pixel further may show the
    // button's face. The same offset is used on both buttons to compare them.
    EXPECT_EQ(H.Pixel(B1.X + 4, B1.Y + 12), clBlack);
    EXPECT_NE(H.Pixel(B2.X + 4, B2.Y + 12), clBlack);
    H.Key(SDLK_TAB);
    EXPECT_NE(H.Pixel(B1.X + 4, B1.Y + 12), clBlack);
    EXPECT_EQ(H.Pixel(B2.X + 4, B2.Y + 12), clBlack);
}

TEST_F(Started, ActivationOnceOnly)
{
    H.ClickSquare(5, 2);
    H.ClickSquare(5, 4);
    ASSERT_EQ(F->PieceAt(5, 4), 16);
    // Focus going away and back, or a fresh activation call, starts no new game.
    H.News(TestSdl::TWindowNews::FocusLost);
    H.News(TestSdl::TWindowNews::FocusGained);
    F->Activate();
    // A new game would have put the piece back on (5, 2) and emptied this square.
    EXPECT_EQ(F->PieceAt(5, 4), 16);
    EXPECT_EQ(F->Side, 1);
}

// The picture covers only rows 0 to 299 of a board box 598 high. Erasing the banner by copying the
// picture alone would leave its lower part standing, so the rows from 300 on must be filled with
// the window's colour.
TEST(Startup, SmallBoardImageBannerCopyShowsTheWindowColourBeyondIt)
{
    TScratch Dir;
    WriteBytes(Dir.Board(), SolidBmp(602, 300, 200, 10, 10));
    Dir.LinkTunes();
    TGameHarness H(1024, 768, Dir.Exe());
    ASSERT_TRUE(H.Initialized);
    H.Start();
    TForm1* F = H.Form();
    ASSERT_TRUE(H.Boxes.empty());
    ASSERT_EQ(F->BoardBitmap->Height(), 300);
    F->ShowWinner();
    ASSERT_TRUE(F->GameOver);
    // The click that dismisses the banner lands at row 450, below the picture.
    H.ClickBoard(300, 450);
    EXPECT_FALSE(F->GameOver);
    // Below the picture the banner is gone too: the window's colour shows.
    for (int Y = 300; Y < 598; Y += 9)
        for (int X = 0; X < 602; X += 9)
            ASSERT_EQ(H.BoardPixel(X, Y), F->Color()) << X << "," << Y;
    // Within the picture, its own colour is back.
    EXPECT_EQ(H.BoardPixel(5, 5), RGB(200, 10, 10));
}

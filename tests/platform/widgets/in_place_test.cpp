// A bitmap shown in place on a paint box: once drawn whole there, its pixels
// are the window's, so copying it onto the box costs nothing. What else is
// drawn over it is saved first and put back when it is drawn whole again; a
// resize, a move of the box or the window's end leave it its picture.
// With both presenters (the window's own surface and a renderer's picture),
// at scales 1 and 2.
#include "support/ReferenceEllipse.h"
#include "support/HeadlessForm.h"

#include "support/Sdl.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr TColor Green = RGB(0, 128, 0), Yellow = RGB(255, 255, 0), Fuchsia = RGB(255, 0, 255),
                 Aqua = RGB(0, 255, 255), Navy = RGB(0, 0, 128);

using TParam = std::tuple<TPresenting, int>;

class InPlace : public ::testing::TestWithParam<TParam>, protected THeadlessForm {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(200, 100, std::get<0>(GetParam()), std::get<1>(GetParam())));
        Scale = Form->Scale().Device();
        ASSERT_EQ(Scale, std::get<1>(GetParam()));
        // The whole window, to draw and read anywhere on it; it paints nothing.
        Window = AddBox(Rect(0, 0, 200, 100));
        Box = AddBox(Rect(20, 10, 120, 90));
        Picture = std::make_unique<TBitmap>(Scale);
        Picture->SetSize(100, 80);
        Paint(Picture->Canvas(), Rect(0, 0, 100, 80), Green);
        Paint(Picture->Canvas(), Rect(10, 10, 30, 30), clRed);
        Paint(Picture->Canvas(), Rect(60, 50, 90, 52), clBlue);
        Box->ShowInPlace(Picture.get());
        Box->OnPaint = [this](TObject*) { Box->Canvas()->Draw(0, 0, Picture.get()); };
        App->ShowMainForm();
        App->ProcessMessages();
        System->Frames.clear();
    }

    void TearDown() override
    {
        // The bitmap goes first, as a program's would.
        Picture.reset();
        App.reset();
    }

    static void Paint(TCanvas* C, const TRect& R, TColor Colour)
    {
        C->Brush->Style = bsSolid;
        C->Brush->Color = Colour;
        C->FillRect(R);
    }

    // The bitmap's picture as made, at one of its pixels.
    static TColor Made(int X, int Y)
    {
        if (X >= 10 && X < 30 && Y >= 10 && Y < 30)
            return clRed;
        if (X >= 60 && X < 90 && Y >= 50 && Y < 52)
            return clBlue;
        return Green;
    }

    // Empty when Colour(X, Y) is Made(X, Y) over the whole bitmap, else the first pixel that is not.
    template <class TColourAt>
    static std::string AsMade(TColourAt Colour)
    {
        for (int Y = 0; Y < 80; ++Y)
            for (int X = 0; X < 100; ++X)
                if (Colour(X, Y) != Made(X, Y))
                    return "(" + std::to_string(X) + ", " + std::to_string(Y) + ")";
        return {};
    }

    // The window's picture at a pixel of the box.
    TColor OnBox(int X, int Y) { return Box->Canvas()->GetPixel(X, Y); }
    // The bitmap's own: it takes its pixels back if they lie saved there.
    TColor InBitmap(int X, int Y) { return Picture->Canvas()->GetPixel(X, Y); }
    // Device pixels of a rectangle of the window.
    TRect Device(const TRect& R) const { return Form->Scale().ToDevice(R); }

    // The bitmap is shown in place with its corner at the box's: its pixels
    // are those of the window's picture there. Only to be asked while
    // nothing lies drawn over it (Pixels() would take them back).
    ::testing::AssertionResult ShownAtTheBox()
    {
        if (!Picture->ShownInPlace())
            return ::testing::AssertionFailure() << "not shown in place";
        const TPixels Place = Form->Store().Picture().View(Device(Box->BoundsRect()));
        if (!Picture->Pixels().SameAs(Place))
            return ::testing::AssertionFailure() << "its pixels are not the window's at the box";
        return ::testing::AssertionSuccess();
    }

    // Every device pixel of the window's picture, as colours.
    std::vector<TColor> Snapshot()
    {
        const TPixels& P = Form->Store().Picture();
        std::vector<TColor> All;
        for (int Y = 0; Y < P.Height(); ++Y)
            for (int X = 0; X < P.Width(); ++X)
                All.push_back(ColorOf(P.Row(Y)[X]));
        return All;
    }

    int Scale = 1;
    TPaintBox* Window = nullptr;
    TPaintBox* Box = nullptr;
    std::unique_ptr<TBitmap> Picture;
};

} // namespace

TEST_P(InPlace, DrawnWholeItsPixelsAreTheWindowsAndReachTheScreenWithTheirCopy)
{
    ASSERT_TRUE(ShownAtTheBox());
    EXPECT_EQ(AsMade([&](int X, int Y) { return OnBox(X, Y); }), "");

    // Drawn on the bitmap: in the window's picture at once, in no frame.
    Paint(Picture->Canvas(), Rect(40, 40, 50, 50), Yellow);
    EXPECT_EQ(OnBox(45, 45), Yellow);
    App->Dispatch(TWindowEvent{});
    EXPECT_TRUE(System->Frames.empty());

    // Copied onto the box: nothing to copy, and the frame has it.
    Box->Canvas()->CopyRect(Rect(40, 40, 50, 50), Picture->Canvas(), Rect(40, 40, 50, 50));
    App->Dispatch(TWindowEvent{});
    EXPECT_EQ(System->Frames, (std::vector<std::vector<TRect>>{{Device(Rect(60, 50, 70, 60))}}));
    EXPECT_TRUE(ShownAtTheBox());
    EXPECT_EQ(InBitmap(45, 45), Yellow);
}

TEST_P(InPlace, WhatIsDrawnOverItIsSavedAndGoesWhenItIsDrawnWholeAgain)
{
    // Over each other and over the bitmap's edge, from the box and from
    // the whole window's box, and a shadowed text.
    Paint(Box->Canvas(), Rect(0, 0, 30, 20), Fuchsia);
    Paint(Box->Canvas(), Rect(20, 10, 60, 30), Aqua);
    Paint(Box->Canvas(), Rect(5, 25, 90, 28), Fuchsia);
    Paint(Window->Canvas(), Rect(100, 70, 150, 95), Navy);
    Box->Canvas()->Font->Color = clWhite;
    Box->Canvas()->Font->Height = 30;
    Box->Canvas()->Brush->Style = bsClear;
    Box->Canvas()->TextOutOver(30, 40, "Over", clBlack, 28, 38);
    EXPECT_EQ(OnBox(25, 15), Aqua);
    EXPECT_EQ(OnBox(95, 75), Navy);
    EXPECT_NE(AsMade([&](int X, int Y) { return OnBox(X, Y); }), "");
    ASSERT_TRUE(Picture->ShownInPlace());

    Box->Canvas()->Draw(0, 0, Picture.get());
    EXPECT_EQ(AsMade([&](int X, int Y) { return OnBox(X, Y); }), "");
    EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
    EXPECT_TRUE(ShownAtTheBox()) << "nothing left saved to take back";
    EXPECT_EQ(Window->Canvas()->GetPixel(140, 92), Navy) << "beside the box, what was drawn there";
}

// Round after round, as banners come and go game after game: each round
// larger than the one before, then one over the whole bitmap, then the first
// again; within a round, part put back, then drawn over again with more
// beside it. Each time the bitmap's own pixels come back whole, and what lies
// over them stays until then.
TEST_P(InPlace, RoundsOfDrawingOverItEachPutBackWhole)
{
    const std::vector<std::vector<TRect>> Rounds{
        {Rect(0, 0, 20, 15)},
        {Rect(0, 0, 20, 15), Rect(30, 20, 70, 60), Rect(5, 50, 25, 75)},
        {Rect(0, 0, 100, 80)},
        {Rect(0, 0, 20, 15)},
        {Rect(30, 20, 70, 60), Rect(0, 0, 20, 15)},
    };
    for (std::size_t N = 0; N < Rounds.size(); ++N) {
        SCOPED_TRACE("round " + std::to_string(N + 1));
        for (const TRect& R : Rounds[N])
            Paint(Box->Canvas(), R, N % 2 ? Fuchsia : Aqua);
        const TRect First = Rounds[N].front();
        // The first piece's middle put back, and drawn over again.
        const TRect Middle = Rect(First.Left + 5, First.Top + 5, First.Right - 5, First.Bottom - 5);
        Box->Canvas()->CopyRect(Middle, Picture->Canvas(), Middle);
        EXPECT_EQ(OnBox(Middle.Left, Middle.Top), Made(Middle.Left, Middle.Top));
        EXPECT_EQ(OnBox(First.Left, First.Top), N % 2 ? Fuchsia : Aqua) << "beside the part put back";
        Paint(Box->Canvas(), Middle, Yellow);
        Paint(Box->Canvas(), Rect(80, 60, 95, 75), Yellow);
        EXPECT_EQ(OnBox(Middle.Left, Middle.Top), Yellow);
        ASSERT_TRUE(Picture->ShownInPlace());

        Box->Canvas()->Draw(0, 0, Picture.get());
        EXPECT_EQ(AsMade([&](int X, int Y) { return OnBox(X, Y); }), "");
        EXPECT_TRUE(ShownAtTheBox());
    }
    EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
}

TEST_P(InPlace, DrawnOnAfterItWasDrawnOverItTakesItsOwnPixelsBack)
{
    Paint(Box->Canvas(), Rect(0, 0, 50, 40), Fuchsia);
    // Part under what was drawn over it, part beside.
    Paint(Picture->Canvas(), Rect(40, 30, 60, 50), Yellow);
    EXPECT_FALSE(Picture->ShownInPlace());
    EXPECT_FALSE(Picture->Pixels().SameAs(Form->Store().Picture().View(Device(Box->BoundsRect()))));
    EXPECT_EQ(InBitmap(15, 15), clRed) << "saved from under what was drawn over it";
    EXPECT_EQ(InBitmap(45, 35), Yellow);
    EXPECT_EQ(InBitmap(55, 45), Yellow);
    EXPECT_EQ(InBitmap(5, 5), Green);
    EXPECT_EQ(OnBox(15, 15), Fuchsia) << "the screen keeps what was drawn over it";
    EXPECT_EQ(OnBox(55, 45), Green) << "the bitmap's change waits for its copy";

    Box->Canvas()->Draw(0, 0, Picture.get());
    EXPECT_TRUE(ShownAtTheBox());
    EXPECT_EQ(OnBox(15, 15), clRed);
    EXPECT_EQ(OnBox(55, 45), Yellow);
}

// Drawn on only beside what lies over it, it stays in place; read where
// something lies over it, it takes its own pixels back.
TEST_P(InPlace, DrawnOnBesideWhatWasDrawnOverItStaysInPlace)
{
    Paint(Box->Canvas(), Rect(0, 0, 30, 20), Fuchsia);
    Paint(Picture->Canvas(), Rect(60, 60, 70, 70), Yellow);
    EXPECT_TRUE(Picture->ShownInPlace());
    EXPECT_EQ(OnBox(65, 65), Yellow) << "on the window at once";
    EXPECT_EQ(InBitmap(65, 65), Yellow);
    EXPECT_TRUE(Picture->ShownInPlace()) << "read beside what lies over it";
    EXPECT_EQ(InBitmap(5, 5), Green);
    EXPECT_FALSE(Picture->ShownInPlace());
    EXPECT_EQ(OnBox(5, 5), Fuchsia);
    EXPECT_EQ(AsMade([&](int X, int Y) { return X >= 60 && X < 70 && Y >= 60 && Y < 70 ? Green : InBitmap(X, Y); }),
              "");
}

TEST_P(InPlace, AResizedWindowLeavesItItsPicture)
{
    Paint(Box->Canvas(), Rect(0, 0, 50, 40), Fuchsia);
    TestSdl::ResizeWindow(Form->WindowID(), 300 * Scale, 150 * Scale);
    EXPECT_NO_THROW(App->ProcessMessages());
    ASSERT_EQ(Form->Width(), 300);
    ASSERT_EQ(Form->Store().Picture().Width(), 300 * Scale);
    // The repaint for the new size drew it whole again, in the new picture.
    EXPECT_EQ(AsMade([&](int X, int Y) { return OnBox(X, Y); }), "");
    EXPECT_TRUE(ShownAtTheBox());
    EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
}

TEST_P(InPlace, AMovedBoxLeavesItItsPicture)
{
    Box->SetBounds(30, 15, 100, 80);
    EXPECT_FALSE(Picture->ShownInPlace());
    EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
    Paint(Picture->Canvas(), Rect(0, 0, 5, 5), Yellow);
    EXPECT_EQ(Window->Canvas()->GetPixel(22, 12), Green) << "the old place is not the bitmap's any more";
    // Drawn whole at the new place: shown in place there.
    Box->Canvas()->Draw(0, 0, Picture.get());
    EXPECT_TRUE(ShownAtTheBox());
    EXPECT_EQ(Window->Canvas()->GetPixel(32, 17), Yellow);
}

TEST_P(InPlace, ABitmapTheBoxCannotHoldWholeKeepsItsOwnPixels)
{
    Box->SetBounds(20, 10, 50, 40);
    Box->Canvas()->Draw(0, 0, Picture.get());
    EXPECT_FALSE(Picture->ShownInPlace());
    Paint(Picture->Canvas(), Rect(0, 0, 5, 5), Yellow);
    EXPECT_EQ(OnBox(2, 2), Green);
}

TEST_P(InPlace, ABitmapFreedWhileShownLeavesTheWindowAsItWas)
{
    Picture.reset();
    Paint(Box->Canvas(), Rect(0, 0, 100, 80), Fuchsia);
    Form->PaintAll();
    App->Dispatch(TWindowEvent{});
    EXPECT_EQ(OnBox(50, 40), clBtnFace) << "nothing drawn on the box but the form's colour";
    // Moved and drawn on afterwards: nothing reaches the freed bitmap.
    EXPECT_NO_THROW(Box->SetBounds(30, 15, 100, 80));
    Paint(Box->Canvas(), Rect(0, 0, 10, 10), Yellow);
    EXPECT_EQ(OnBox(5, 5), Yellow);
}

// The window goes away while the bitmap is shown there, drawn over: the
// bitmap takes a copy of its own pixels, those from under what lay over it
// included.
TEST_P(InPlace, TheWindowGoingAwayLeavesItItsPicture)
{
    Paint(Box->Canvas(), Rect(0, 0, 50, 40), Fuchsia);
    ASSERT_TRUE(Picture->ShownInPlace());
    EXPECT_NO_THROW(App.reset());
    Form = nullptr;
    EXPECT_FALSE(Picture->ShownInPlace());
    ASSERT_EQ(Picture->Width(), 100);
    EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
    Paint(Picture->Canvas(), Rect(0, 0, 5, 5), Yellow);
    EXPECT_EQ(InBitmap(2, 2), Yellow);
}

// A ring copied from the bitmap where a banner's text lies over it: exactly
// the ring's pixels come back, the banner stays everywhere else, and the
// bitmap stays shown in place with its own picture.
TEST_P(InPlace, CopyEllipseFromItPutsBackOnlyTheRingUnderABanner)
{
    struct TRing {
        int X1, Y1, X2, Y2, Pen;
        bool Fill;
    };
    for (const TRing& Ring : {TRing{5, 5, 46, 46, 3, false}, TRing{40, 20, 81, 61, 3, false},
                              TRing{50, 30, 120, 95, 2, false}, TRing{8, 12, 40, 40, 3, true}}) {
        SCOPED_TRACE("ring (" + std::to_string(Ring.X1) + ", " + std::to_string(Ring.Y1) + ")" +
                     (Ring.Fill ? ", filled" : ""));
        Box->Canvas()->Draw(0, 0, Picture.get());
        TCanvas* C = Box->Canvas();
        C->Font->Height = 40;
        C->Font->Style = {fsBold};
        C->Font->Color = clWhite;
        C->Brush->Style = bsClear;
        C->TextOutOver(-3, 8, "Победили", clBlack, -1, 10);
        ASSERT_TRUE(Picture->ShownInPlace());
        const std::vector<TColor> Before = Snapshot();
        System->Frames.clear();

        C->Pen->Width = Ring.Pen;
        C->Brush->Style = Ring.Fill ? bsSolid : bsClear;
        C->CopyEllipse(Ring.X1, Ring.Y1, Ring.X2, Ring.Y2, Picture->Canvas(), Ring.X1, Ring.Y1,
                       Rect(0, 0, 100, 80));
        EXPECT_TRUE(Picture->ShownInPlace());
        const TReferenceEllipse Want{Ring.X1, Ring.Y1, Ring.X2, Ring.Y2, Ring.Pen, Scale};
        const std::vector<TColor> After = Snapshot();
        const int W = Form->Store().Picture().Width();
        const TRect Place = Device(Box->BoundsRect());
        int Wrong = 0, Back = 0;
        TRect Ringed{W, W, 0, 0};  // the ring's device pixels in the window
        for (int Y = 0; Y < Form->Store().Picture().Height(); ++Y)
            for (int X = 0; X < W; ++X) {
                const int BX = X - Place.Left, BY = Y - Place.Top;  // device pixels of the box
                const int Kind = Place.Contains(X, Y) ? Want.At(BX, BY) : 0;
                const bool OnRing = Kind == 1 || (Kind == 2 && Ring.Fill);
                const TColor Got = After[std::size_t(Y) * W + X];
                const TColor Expected = OnRing ? Made(BX / Scale, BY / Scale) : Before[std::size_t(Y) * W + X];
                Back += OnRing && Before[std::size_t(Y) * W + X] != Expected;
                if (OnRing)
                    Ringed = Rect(std::min(Ringed.Left, X), std::min(Ringed.Top, Y), std::max(Ringed.Right, X + 1),
                                  std::max(Ringed.Bottom, Y + 1));
                if (Got != Expected && ++Wrong <= 3)
                    ADD_FAILURE() << "device pixel (" << X << ", " << Y << ")" << (OnRing ? " on the ring" : "");
            }
        EXPECT_EQ(Wrong, 0);
        EXPECT_GT(Back, 20 * Scale) << "the banner lay over the ring";
        // One rectangle goes to the screen: round the ring, inside the box.
        App->Dispatch(TWindowEvent{});
        ASSERT_EQ(System->Frames.size(), 1u);
        ASSERT_EQ(System->Frames[0].size(), 1u);
        EXPECT_TRUE(System->Frames[0][0].Contains(Ringed));
        EXPECT_TRUE(Place.Contains(System->Frames[0][0]));

        // Nothing over it any more: the copy changes nothing.
        Box->Canvas()->Draw(0, 0, Picture.get());
        const std::vector<TColor> Whole = Snapshot();
        C->CopyEllipse(Ring.X1, Ring.Y1, Ring.X2, Ring.Y2, Picture->Canvas(), Ring.X1, Ring.Y1, Rect(0, 0, 100, 80));
        EXPECT_TRUE(Snapshot() == Whole);
        EXPECT_TRUE(ShownAtTheBox());
        EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Presenters, InPlace,
                         ::testing::Combine(::testing::Values(TPresenting::AsTheDriverNeeds,
                                                              TPresenting::SoftwareRenderer),
                                            ::testing::Values(1, 2)),
                         [](const ::testing::TestParamInfo<TParam>& Info) {
                             return std::string(std::get<0>(Info.param) == TPresenting::SoftwareRenderer
                                                    ? "Renderer"
                                                    : "WindowSurface") +
                                    "_" + std::to_string(std::get<1>(Info.param)) + "x";
                         });

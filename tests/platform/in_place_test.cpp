// A bitmap shown in place on a paint box: once drawn whole there, its pixels
// lie in the window's picture, so copying it onto the box costs nothing. What
// else is drawn over it is saved first and put back when it is drawn whole
// again; a resize, a move of the box or its deletion leave it its picture.
// With both presenters: the window's own surface and a renderer's picture.
#include "support/HeadlessForm.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr TColor Green = RGB(0, 128, 0), Yellow = RGB(255, 255, 0), Fuchsia = RGB(255, 0, 255),
                 Aqua = RGB(0, 255, 255), Navy = RGB(0, 0, 128);

class InPlace : public ::testing::TestWithParam<TPresenting>, protected THeadlessForm {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(200, 100, GetParam()));
        // The whole window, to draw and read anywhere on it; it paints nothing.
        Window = AddBox(Rect(0, 0, 200, 100));
        Box = AddBox(Rect(20, 10, 120, 90));
        Picture = std::make_unique<TBitmap>();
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
    TColor InBitmap(int X, int Y) { return Picture->Canvas()->GetPixel(X, Y); }

    TPaintBox* Window = nullptr;
    TPaintBox* Box = nullptr;
    std::unique_ptr<TBitmap> Picture;
};

} // namespace

TEST_P(InPlace, DrawnWholeItsPixelsAreTheWindowsAndReachTheScreenWithTheirCopy)
{
    ASSERT_TRUE(Picture->Kept());
    EXPECT_EQ(AsMade([&](int X, int Y) { return OnBox(X, Y); }), "");

    // Drawn on the bitmap: in the window's picture at once, in no frame.
    Paint(Picture->Canvas(), Rect(40, 40, 50, 50), Yellow);
    EXPECT_EQ(OnBox(45, 45), Yellow);
    App->Dispatch(TWindowEvent{});
    EXPECT_TRUE(System->Frames.empty());

    // Copied onto the box: nothing to copy, and the frame has it.
    Box->Canvas()->CopyRect(Rect(40, 40, 50, 50), Picture->Canvas(), Rect(40, 40, 50, 50));
    App->Dispatch(TWindowEvent{});
    EXPECT_EQ(System->Frames, (std::vector<std::vector<TRect>>{{Rect(60, 50, 70, 60)}}));
    EXPECT_TRUE(Picture->Kept());
    EXPECT_EQ(InBitmap(45, 45), Yellow);
}

TEST_P(InPlace, WhatIsDrawnOverItIsSavedAndGoesWhenItIsDrawnWholeAgain)
{
    // Over each other and over the bitmap's edge, from the box and from
    // the whole window's box.
    Paint(Box->Canvas(), Rect(0, 0, 30, 20), Fuchsia);
    Paint(Box->Canvas(), Rect(20, 10, 60, 30), Aqua);
    Paint(Box->Canvas(), Rect(5, 25, 90, 28), Fuchsia);
    Paint(Window->Canvas(), Rect(100, 70, 150, 95), Navy);
    Box->Canvas()->Font->Color = clWhite;
    Box->Canvas()->Brush->Style = bsClear;
    Box->Canvas()->TextOutOver(30, 40, "Over", clBlack, 28, 38);
    EXPECT_EQ(OnBox(25, 15), Aqua);
    EXPECT_EQ(OnBox(95, 75), Navy);
    ASSERT_TRUE(Picture->Kept());

    Box->Canvas()->Draw(0, 0, Picture.get());
    EXPECT_TRUE(Picture->Kept());
    EXPECT_EQ(AsMade([&](int X, int Y) { return OnBox(X, Y); }), "");
    EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
    EXPECT_EQ(Window->Canvas()->GetPixel(140, 92), Navy) << "beside the box, what was drawn there";
}

TEST_P(InPlace, UsedAfterItWasDrawnOverItTakesItsOwnPixelsBack)
{
    Paint(Box->Canvas(), Rect(0, 0, 50, 40), Fuchsia);
    // Part under what was drawn over it, part beside.
    Paint(Picture->Canvas(), Rect(40, 30, 60, 50), Yellow);
    EXPECT_FALSE(Picture->Kept());
    EXPECT_EQ(InBitmap(15, 15), clRed);
    EXPECT_EQ(InBitmap(45, 35), Yellow);
    EXPECT_EQ(InBitmap(55, 45), Yellow);
    EXPECT_EQ(InBitmap(5, 5), Green);
    EXPECT_EQ(OnBox(15, 15), Fuchsia) << "the screen keeps what was drawn over it";
    EXPECT_EQ(OnBox(55, 45), Green) << "the bitmap's change waits for its copy";

    Box->Canvas()->Draw(0, 0, Picture.get());
    EXPECT_TRUE(Picture->Kept());
    EXPECT_EQ(OnBox(15, 15), clRed);
    EXPECT_EQ(OnBox(55, 45), Yellow);
}

TEST_P(InPlace, AResizedWindowLeavesItItsPicture)
{
    SDL_SetWindowSize(SDL_GetWindowFromID(Form->WindowID()), 300, 150);
    App->ProcessMessages();
    ASSERT_EQ(Form->Width(), 300);
    EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
    // The repaint for the new size drew it whole again, in the new picture.
    EXPECT_TRUE(Picture->Kept());
    EXPECT_EQ(AsMade([&](int X, int Y) { return OnBox(X, Y); }), "");
}

TEST_P(InPlace, AMovedBoxLeavesItItsPicture)
{
    Box->SetBounds(30, 15, 100, 80);
    EXPECT_FALSE(Picture->Kept());
    EXPECT_EQ(AsMade([&](int X, int Y) { return InBitmap(X, Y); }), "");
    Paint(Picture->Canvas(), Rect(0, 0, 5, 5), Yellow);
    EXPECT_EQ(Window->Canvas()->GetPixel(22, 12), Green) << "the old place is not the bitmap's any more";
}

TEST_P(InPlace, ABitmapTheBoxCannotHoldWholeKeepsItsOwnPixels)
{
    Box->SetBounds(20, 10, 50, 40);
    Box->Canvas()->Draw(0, 0, Picture.get());
    EXPECT_FALSE(Picture->Kept());
    Paint(Picture->Canvas(), Rect(0, 0, 5, 5), Yellow);
    EXPECT_EQ(OnBox(2, 2), Green);
}

TEST_P(InPlace, ABitmapFreedWhileKeptLeavesTheWindowAsItWas)
{
    Picture.reset();
    Paint(Box->Canvas(), Rect(0, 0, 100, 80), Fuchsia);
    Form->PaintAll();
    App->Dispatch(TWindowEvent{});
    EXPECT_EQ(OnBox(50, 40), clBtnFace) << "nothing drawn on the box but the form's colour";
}

INSTANTIATE_TEST_SUITE_P(Presenters, InPlace,
                         ::testing::Values(TPresenting::AsTheDriverNeeds, TPresenting::SoftwareRenderer),
                         [](const ::testing::TestParamInfo<TPresenting>& Info) {
                             return Info.param == TPresenting::SoftwareRenderer ? "Renderer" : "WindowSurface";
                         });

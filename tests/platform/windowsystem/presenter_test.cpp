// The renderer presenter, as windows on Wayland use it, here over SDL's
// software renderer: a frame brings exactly its rectangles to the window,
// and what was drawn but not listed waits for a later frame.
#include "support/HeadlessForm.h"
#include "support/Sdl.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class RendererPresenter : public ::testing::Test, protected THeadlessForm {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(200, 100, TPresenting::SoftwareRenderer));
        Box = AddBox(Rect(0, 0, 200, 100));
        App->ShowMainForm();
        ASSERT_EQ(System->Frames.size(), 1u) << "showing the window is one frame";
        // What the window system says of the new window (shown, exposed).
        App->ProcessMessages();
        System->Frames.clear();
        const void* Window = TestSdl::WindowSurface(Form->WindowID());
        ASSERT_NE(Window, nullptr) << SDL_GetError();
        ASSERT_NE(Window, static_cast<const void*>(Form->Store().Picture().Row(0)))
            << "the renderer draws the picture into the window";
    }

    // A pixel as the window shows it.
    TColor Shown(int X, int Y)
    {
        Uint8 R = 0, G = 0, B = 0;
        EXPECT_TRUE(TestSdl::WindowSurfacePixel(Form->WindowID(), X, Y, R, G, B)) << SDL_GetError();
        return RGB(R, G, B);
    }

    TPaintBox* Box = nullptr;
};

} // namespace

TEST_F(RendererPresenter, AFrameShowsItsRectanglesAndNothingElse)
{
    EXPECT_EQ(Shown(150, 50), clBtnFace);
    // Drawn through a canvas: in the next frame.
    Box->Canvas()->Brush->Color = clRed;
    Box->Canvas()->FillRect(Rect(10, 10, 30, 30));
    // Put straight into the picture: in no frame.
    FillPixels(Form->Store().Picture(), Bounds(140, 40, 20, 20), PixelOf(clBlue));
    App->Dispatch(TWindowEvent{});  // an event that draws nothing itself
    ASSERT_EQ(System->Frames.size(), 1u);
    EXPECT_EQ(System->Frames[0], std::vector<TRect>{Rect(10, 10, 30, 30)});
    EXPECT_EQ(Shown(20, 20), clRed);
    EXPECT_EQ(Shown(150, 50), clBtnFace) << "what no frame listed reached the window";

    // An exposure is the whole window in one frame.
    TestSdl::PushWindowNews(Form->WindowID(), TestSdl::TWindowNews::Exposed);
    App->ProcessMessages();
    ASSERT_EQ(System->Frames.size(), 2u);
    EXPECT_EQ(System->Frames[1], std::vector<TRect>{Rect(0, 0, 200, 100)});
    EXPECT_EQ(Shown(20, 20), clBtnFace) << "the paint box draws nothing of its own";
    EXPECT_EQ(Shown(150, 50), clBtnFace);
}

TEST_F(RendererPresenter, AnEventThatDrawsNothingPresentsNoFrame)
{
    App->Dispatch(TWindowEvent{});
    App->Dispatch(TWindowEvent{});
    EXPECT_TRUE(System->Frames.empty());
}

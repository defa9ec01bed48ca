/*
 * Runs the program on SDL's offscreen driver while keeping what a test wants to look at. The
 * window system makes an ordinary SDL window and wraps it in a recorder, which forwards calls and
 * appends each presented frame's rectangles to the owner's list. Message boxes go to a second list
 * and return at once, so no loop waits for an answer.
 */
#include "headless/Headless.h"

namespace {

// Passes everything on, and records the frames. Full screen is not asked
// for: the offscreen driver would make the window its own display's size.
class TRecordingWindow : public TNativeWindow {
public:
    TRecordingWindow(std::unique_ptr<TNativeWindow> Inner, THeadlessWindowSystem& Owner)
        : FInner(std::move(Inner)), FOwner(Owner)
    {
    }
    std::uint32_t Id() const override { return FInner->Id(); }
    void SetTitle(const std::string& Title) override { FInner->SetTitle(Title); }
    void SetFrame(bool Bordered, bool Resizable) override { FInner->SetFrame(Bordered, Resizable); }
    void Move(int X, int Y) override { FInner->Move(X, Y); }
    void Resize(int Width, int Height) override { FInner->Resize(Width, Height); }
    void SetFullScreen(bool) override {}
    void Show() override { FInner->Show(); }
    void Hide() override { FInner->Hide(); }
    bool PictureOutdated() override { return FInner->PictureOutdated(); }
    TPixels Picture() override { return FInner->Picture(); }
    void Present(const std::vector<TRect>& Rects) override
    {
        // Recorded after the inner call, so a frame whose presenting throws is not counted.
        FInner->Present(Rects);
        if (FOwner.RecordFrames)
            FOwner.Frames.push_back(Rects);
    }

private:
    std::unique_ptr<TNativeWindow> FInner;
    // A plain reference: the window system must outlive its windows.
    THeadlessWindowSystem& FOwner;
};

} // namespace

// The base is initialised first, so Presenting is read before Options is moved from.
THeadlessWindowSystem::THeadlessWindowSystem(TOptions Options)
    : TSdlWindowSystem(Options.Presenting), FOptions(std::move(Options))
{
}

bool THeadlessWindowSystem::AcceptsDriver(const std::string& Driver, bool) const { return Driver == "offscreen"; }

TScreenInfo THeadlessWindowSystem::Screen() const
{
    TScreenInfo Info;
    Info.DeviceWidth = FOptions.ScreenWidth;
    Info.DeviceHeight = FOptions.ScreenHeight;
    return Info;
}

std::unique_ptr<TNativeWindow> THeadlessWindowSystem::CreateWindow()
{
    // The qualified call gets the SDL window; unqualified, it would call itself.
    return std::make_unique<TRecordingWindow>(TSdlWindowSystem::CreateWindow(), *this);
}

void THeadlessWindowSystem::ShowMessageBox(const std::string& Caption, const std::string& Text, TNativeWindow*)
{
    Boxes.push_back(THeadlessBox{Caption, Text});
}

std::string THeadlessWindowSystem::ProgramPath() const
{
    return FOptions.ProgramPath.empty() ? TSdlWindowSystem::ProgramPath() : FOptions.ProgramPath;
}

// The window system a test runs the program on: SDL's offscreen driver with a
// screen of the test's size and a program path of its choice. It records each
// frame that reaches a window and each message box instead of showing it;
// everything else runs as on a real display.
#pragma once

#include "windowsystem/SdlWindowSystem.h"

#include <string>
#include <vector>

struct THeadlessBox {
    std::string Caption;
    std::string Text;
};

class THeadlessWindowSystem : public TSdlWindowSystem {
public:
    struct TOptions {
        int ScreenWidth = 1024;
        int ScreenHeight = 768;
        std::string ProgramPath;  // empty: the real program file
        TPresenting Presenting = TPresenting::AsTheDriverNeeds;
    };
    explicit THeadlessWindowSystem(TOptions Options);

    TScreenInfo Screen() const override;
    std::unique_ptr<TNativeWindow> CreateWindow() override;
    void ShowMessageBox(const std::string& Caption, const std::string& Text, TNativeWindow* Parent) override;
    std::string ProgramPath() const override;

    // Each frame presented, as its rectangles in device pixels.
    std::vector<std::vector<TRect>> Frames;
    bool RecordFrames = true;
    std::vector<THeadlessBox> Boxes;

protected:
    bool AcceptsDriver(const std::string& Driver, bool Asked) const override;

private:
    TOptions FOptions;
};

// What a test sets to run the window layer without a display: the offscreen
// video driver, a screen size, a program path, and the error boxes captured
// instead of shown. Everything else runs exactly as in a real session.
#pragma once

#include "Types.h"

#include <functional>
#include <string>
#include <vector>

struct THeadless {
    int ScreenWidth = 0;   // 0: ask SDL
    int ScreenHeight = 0;
    std::string ExeName;   // empty: the real program file
    // Set: error boxes are handed here instead of being shown.
    std::function<void(const std::string& Caption, const std::string& Text)> OnMessageBox;
    // Set: every rectangle presented to the screen is appended here.
    std::vector<TRect>* Presented = nullptr;
};

extern THeadless Headless;

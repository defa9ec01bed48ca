// One form on the headless window system, on a screen of the form's size,
// or at a larger scale on a screen just large enough for it.
#pragma once

#include "support/TestApplication.h"

#include <algorithm>

struct THeadlessForm : TTestApplication<> {
    // False when SDL cannot start. Width and Height are logical pixels.
    bool Start(int Width, int Height, TPresenting Presenting, int Scale = 1)
    {
        THeadlessWindowSystem::TOptions O;
        O.ScreenWidth = Scale > 1 ? std::max(Width, 800) * Scale : Width;
        O.ScreenHeight = Scale > 1 ? std::max(Height, 600) * Scale : Height;
        O.Presenting = Presenting;
        if (!TTestApplication::Start(O))
            return false;
        App->CreateForm(Form);
        Form->SetBounds(0, 0, Width, Height);
        return true;
    }

    // A paint box on the form at R.
    TPaintBox* AddBox(const TRect& R)
    {
        auto* Box = new TPaintBox(Form);
        Box->SetParent(Form);
        Box->SetBounds(R.Left, R.Top, R.Width(), R.Height());
        return Box;
    }

    TForm* Form = nullptr;
};

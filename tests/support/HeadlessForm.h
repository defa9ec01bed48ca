// One form on the headless window system, on a screen of the form's size.
#pragma once

#include "Application.h"
#include "Headless.h"

#include <memory>

struct THeadlessForm {
    // False when SDL cannot start.
    bool Start(int Width, int Height, TPresenting Presenting)
    {
        THeadlessWindowSystem::TOptions O;
        O.ScreenWidth = Width;
        O.ScreenHeight = Height;
        O.Presenting = Presenting;
        auto Owned = std::make_unique<THeadlessWindowSystem>(O);
        System = Owned.get();
        App = std::make_unique<TApplication>(std::move(Owned));
        if (!App->Initialize())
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

    THeadlessWindowSystem* System = nullptr;
    std::unique_ptr<TApplication> App;
    TForm* Form = nullptr;
};

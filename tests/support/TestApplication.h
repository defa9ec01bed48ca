// The application an in-process test runs, on a window system of the test's
// own, started: the one set-up of every test that makes forms. The headless
// window system (SDL's offscreen driver) unless the test names another, such
// as the in-memory one (support/MemoryWindowSystem.h).
#pragma once

#include "graphics/Canvas.h"
#include "graphics/Text.h"
#include "headless/Headless.h"
#include "support/Wait.h"
#include "widgets/Application.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

template <class TSystem = THeadlessWindowSystem>
class TTestApplication {
public:
    // Nothing made until Start.
    TTestApplication() = default;
    explicit TTestApplication(typename TSystem::TOptions Options) { Start(std::move(Options)); }

    // A new application on a new window system with these options, started;
    // whether it started.
    bool Start(typename TSystem::TOptions Options)
    {
        App.reset();
        System = new TSystem(std::move(Options));
        App = std::make_unique<TApplication>(std::unique_ptr<TWindowSystem>(System));
        Initialized = App->Initialize();
        // The font configuration read beside the start is done: a test that
        // counts threads starts from those the application keeps.
        SharedTextEngine().FinishPreparing();
        return Initialized;
    }

    // Handles events until Done holds or Timeout passes; whether it held.
    bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout = std::chrono::seconds(10))
    {
        return WaitFor(
            [&] {
                Pumping = true;
                App->ProcessMessages();
                Pumping = false;
                return Done();
            },
            Timeout, std::chrono::milliseconds(5));
    }
    void PumpFor(std::chrono::milliseconds Time)
    {
        PumpUntil([] { return false; }, Time);
    }

    TSystem* System = nullptr;  // owned by App
    std::unique_ptr<TApplication> App;
    bool Initialized = false;
    // Inside PumpUntil's handling of events, for handlers that must run there.
    bool Pumping = false;
};

// The application object: starts the window system, owns the main window,
// runs the message loop and shows every error that escapes an event's
// handling.
#pragma once

#include "widgets/Controls.h"
#include "core/Exceptions.h"
#include "widgets/Forms.h"
#include "audio/MusicEngine.h"
#include "windowsystem/WindowSystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TApplication : public TFormHost {
public:
    // Over SDL's window system unless given another one.
    explicit TApplication(std::unique_ptr<TWindowSystem> System = nullptr);
    ~TApplication() override;

    // Starts the window system and names the program to the desktop. Without
    // a real display it says so on stderr and returns false.
    bool Initialize();

    // Builds a form; the first one becomes the main window. Errors while it is
    // built propagate; errors in its OnCreate go to the error box.
    template <class T> void CreateForm(T*& Reference)
    {
        T* Form = new T(this);
        Reference = Form;
        if (!MainForm)
            MainForm = Form;
        Form->AfterConstruction();
    }

    // Shows the main window, raises its activation, paints it, then handles
    // events until it closes; afterwards the window is destroyed.
    void Run();
    // The first three steps of Run, shown as one frame.
    void ShowMainForm();
    // Handles every pending event, then returns.
    void ProcessMessages();
    // Waits for one event and handles it.
    void HandleMessage();
    // One event, caught at its edge; what it drew goes out as one frame.
    void Dispatch(const TWindowEvent& Event);
    void Terminate() { Terminated = true; }
    // Destroys the main window: OnDestroy, then its components.
    void DestroyMainForm();

    // The common error box: the message (with a full stop added after a last
    // character that sorts after "."), the title as caption, a stop icon, OK.
    void ShowException(const std::exception& E) override;
    // An error box with any caption and text; the text also goes to stderr,
    // one line.
    void MessageBox(const std::string& Caption, const std::string& Text);
    // The box for an error that stops the program before it could start.
    void ShowStartupError(const std::exception& E);

    // Registers a notice of our own; its notices reach Handler inside the
    // loop, with the same error handling as window events. Post them with
    // WindowSystem().PostNotice.
    std::uint32_t RegisterEventType(std::function<void(std::uintptr_t Data)> Handler);

    TWindowSystem& WindowSystem() override { return *FSystem; }
    // Made when first asked for; its notices are posted through the window
    // system and handed back to it in the loop.
    TMusicEngine& Music() override;
    bool CloseEnds(TForm* Form) override;

    std::string Title;
    TForm* MainForm = nullptr;
    bool Terminated = false;

private:
    void Handle(const TWindowEvent& Event);
    std::unique_ptr<TWindowSystem> FSystem;
    std::unique_ptr<TMusicEngine> FMusic;
    std::vector<std::pair<std::uint32_t, std::function<void(std::uintptr_t)>>> FHandlers;
};

extern TApplication* Application;

// Adds the full stop that error texts end with.
std::string WithFullStop(const std::string& Message);

// Full path of the running program file, as the window system tells it.
std::string ParamStr0();

// The application object: starts SDL, owns the main window, runs the message
// loop and shows every error that escapes an event's handling.
#pragma once

#include "Controls.h"
#include "Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the video system and names the program to the desktop. Without a
    // real display (SDL falling back to its offscreen or dummy driver unasked)
    // it says so on stderr and returns false.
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
    // The first three steps of Run.
    void ShowMainForm();
    // Handles every pending event, then returns.
    void ProcessMessages();
    // Waits for one event and handles it.
    void HandleMessage();
    // One event, caught at its edge.
    void Dispatch(const SDL_Event& Event);
    void Terminate() { Terminated = true; }
    // Destroys the main window: OnDestroy, then its components.
    void DestroyMainForm();

    // The common error box: the message (with a full stop added after a last
    // character that sorts after "."), the title as caption, a stop icon, OK.
    void ShowException(const std::exception& E);
    // An error box with any caption and text; the text also goes to stderr,
    // one line. SIGTERM ends the program while a box waits.
    void MessageBox(const std::string& Caption, const std::string& Text);
    // The box for an error that stops the program before it could start.
    void ShowStartupError(const std::exception& E);

    // Registers an event type of our own; its events reach Handler inside the
    // loop, with the same error handling as window events.
    std::uint32_t RegisterEventType(std::function<void(const SDL_Event&)> Handler);

    std::string Title;
    TForm* MainForm = nullptr;
    // What windows are created with on the running video driver.
    std::uint32_t WindowFlags = 0;
    bool Terminated = false;

private:
    void Handle(const SDL_Event& Event);
    std::vector<std::pair<std::uint32_t, std::function<void(const SDL_Event&)>>> FHandlers;
    bool FVideo = false;
};

extern TApplication* Application;

// Adds the full stop that error texts end with.
std::string WithFullStop(const std::string& Message);

// The screen the main window covers, in logical pixels (device pixels
// divided by the scale), and in device pixels.
class TScreen {
public:
    int Width() const;
    int Height() const;
    int DeviceWidth() const;
    int DeviceHeight() const;
    // Device pixels per unit of the window system's coordinates: 1, or the
    // factor of a Wayland output the compositor scales. Measured once, when
    // the application starts the video system.
    int PixelsPerUnit() const { return FPixelsPerUnit; }
    void MeasurePixelsPerUnit();
    void ResetPixelsPerUnit() { FPixelsPerUnit = 1; }

private:
    int FPixelsPerUnit = 1;
};

extern TScreen* Screen;

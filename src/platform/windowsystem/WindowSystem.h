// The window system as the widgets see it: the screen, top-level windows
// that take pictures as whole frames, events in our own terms, notices, and
// message boxes. SdlWindowSystem.h implements it over SDL; a test's headless
// one (headless/Headless.h) records what reaches it.
#pragma once

#include "graphics/Pixels.h"
#include "core/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TScreenInfo {
    int DeviceWidth = 0;    // the screen's own pixels
    int DeviceHeight = 0;
    int PixelsPerUnit = 1;  // device pixels per unit of the window system's coordinates
    int DotsPerInch = 96;
};

enum class TEventKind {
    Other,           // nothing the widgets handle
    Quit,            // the session or a signal asks the program to end
    Exposed,         // the window's picture was lost and must be drawn again
    Resized,         // X, Y: the window's new size in units
    CloseRequested,  // the window's close button
    ButtonDown,      // X, Y: the pointer in units; Button, Shift
    ButtonUp,
    PointerMoved,    // X, Y; Shift holds the buttons down too
    KeyDown,         // Key: a virtual key code; Shift
    Notice,          // Notice: a registered type; Data
};

struct TWindowEvent {
    TEventKind Kind = TEventKind::Other;
    std::uint32_t Window = 0;  // the window it is for
    int X = 0;
    int Y = 0;
    TMouseButton Button = mbLeft;
    TShiftState Shift;
    std::uint16_t Key = 0;
    std::uint32_t Notice = 0;
    std::uintptr_t Data = 0;
};

// A top-level window. Its picture is a surface of device pixels that the
// owner draws into; nothing reaches the screen until Present.
class TNativeWindow {
public:
    virtual ~TNativeWindow() = default;
    virtual std::uint32_t Id() const = 0;
    virtual void SetTitle(const std::string& Title) = 0;
    virtual void SetFrame(bool Bordered, bool Resizable) = 0;
    // Position and size in the window system's units.
    virtual void Move(int X, int Y) = 0;
    virtual void Resize(int Width, int Height) = 0;
    virtual void SetFullScreen(bool On) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Whether the picture given last is out of date (the window's size has
    // changed): the next Picture replaces its memory, which stays until then.
    virtual bool PictureOutdated() = 0;
    // A view of the picture, as large as the window's device pixels, good
    // until the next Picture or the window's end. An error with the window
    // system's reason when it gives none.
    virtual TPixels Picture() = 0;
    // These rectangles of the picture (device pixels) go to the screen as
    // one frame.
    virtual void Present(const std::vector<TRect>& Rects) = 0;
};

class TWindowSystem {
public:
    virtual ~TWindowSystem() = default;
    // Sets what the window system's libraries read from the environment.
    // Called before the program starts a thread of its own, since setting a
    // variable is not safe beside another thread reading one; Start does it
    // where it was not done.
    virtual void SetEnvironment() {}
    // Connects to the display. False with the reason, for the user, when
    // there is none to show windows on.
    virtual bool Start(std::string& Reason) = 0;
    virtual TScreenInfo Screen() const = 0;
    virtual std::unique_ptr<TNativeWindow> CreateWindow() = 0;
    // The next event, waiting for one; or one if any is pending.
    virtual bool WaitEvent(TWindowEvent& Event) = 0;
    virtual bool PollEvent(TWindowEvent& Event) = 0;
    // A kind of notice of the program's own; PostNotice may be called from
    // any thread, and the notice arrives as an event.
    virtual std::uint32_t RegisterNotice() = 0;
    virtual void PostNotice(std::uint32_t Notice, std::uintptr_t Data) = 0;
    // An error box with an OK button, over Parent when there is one; returns
    // when it has been answered.
    virtual void ShowMessageBox(const std::string& Caption, const std::string& Text, TNativeWindow* Parent) = 0;
    // The full path of the running program file.
    virtual std::string ProgramPath() const = 0;
};

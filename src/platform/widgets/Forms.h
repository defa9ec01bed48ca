// Top-level windows and the screen they stand on.
#pragma once

#include "widgets/Controls.h"
#include "windowsystem/WindowSystem.h"

#include <exception>
#include <memory>
#include <vector>

class TForm;
class TMusicEngine;

// What a form, and its components, ask of the application that owns it.
class TFormHost : public TComponent {
public:
    using TComponent::TComponent;
    virtual TWindowSystem& WindowSystem() = 0;
    // The music its media players play on, its notices handled in the loop.
    virtual TMusicEngine& Music() = 0;
    // The common error box.
    virtual void ShowException(const std::exception& E) = 0;
    // Close was asked for: the main window's ends the program's loop.
    virtual bool CloseEnds(TForm* Form) = 0;
};

// A top-level window. Its Left/Top are screen coordinates; its children draw
// on the window's picture, and what they drew goes to the screen as one
// frame once the event that drew it has been handled (ShowFrame).
class TForm : public TCustomForm {
public:
    // The owner, or an owner of it, is the application.
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    // bsNone: no border and no title bar.
    void SetBorderStyle(TFormBorderStyle Value);
    // The window's title, as the window system shows it.
    void SetCaption(const std::string& Value);
    bool KeyPreview = false;

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;
    TKeyEvent OnKeyDown;
    TNotifyEvent OnResize;
    TNotifyEvent OnDestroy;

    // Moves and sizes the window; every change of size raises OnResize. A
    // borderless window placed over the whole screen is made full screen.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // A borderless window: the client area is the whole window.
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }

    // Raises OnCreate once the descendant's constructor has finished; an error
    // there goes to the error box and the window is still made.
    void AfterConstruction();
    // Raises OnDestroy; the components go with the object after it.
    void BeforeDestruction();
    // The main window's Close ends the message loop; another one hides.
    void Close();
    // Maps the window; the window manager brings it up.
    void Show();
    bool Showing() const { return FShowing; }
    // The window's first activation: raises OnActivate once, focus to the
    // first control in tab order.
    void Activate();

    TControl* ActiveControl() const override { return FActiveControl; }
    void SetActiveControl(TControl* Control) override;
    // Moves the focus along the tab order.
    void SelectNext(bool Forward);
    void Forget(TControl* Control) override;

    TNativeWindow* NativeWindow() const { return FWindow.get(); }
    std::uint32_t WindowID() const;
    // The window's picture, asked of the window system again once the
    // window's size has changed.
    TBackingStore& Store() override;
    TScale Scale() const override;
    void AddToFrame(const TRect& R) override;
    // Paints every control; the whole window goes into the frame.
    void PaintAll();
    // The frame: everything drawn since the last one goes to the screen at once.
    void ShowFrame();
    // A point in the window system's coordinates of this window, as a logical
    // pixel of the form.
    TPoint LogicalPoint(int X, int Y) const;

    // Window-system input, already in logical pixels of the window.
    void HandleMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void HandleMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void HandleMouseMove(TShiftState Shift, int X, int Y);
    void HandleKeyDown(std::uint16_t Key, TShiftState Shift);
    void HandleSizeChanged(int AWidth, int AHeight);

    // The window's colour, then every control.
    void Paint(TCanvas* Canvas) override;

private:
    std::vector<TControl*> TabList();
    TFormHost* FHost;
    std::unique_ptr<TNativeWindow> FWindow;
    TBackingStore FStore;
    // The window's size may have changed since the picture was last asked for.
    bool FPictureMayChange = true;
    bool FFullScreen = false;
    // Device rectangles of the next frame; none lies inside another.
    std::vector<TRect> FFrame;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TControl* FActiveControl = nullptr;
    TControl* FCapture = nullptr;
    bool FActivated = false;
    bool FShowing = false;
    bool FDestroying = false;
};

// The screen the main window covers, in logical pixels (device pixels
// divided by the scale), and in device pixels, as the window system the
// application started tells.
class TScreen {
public:
    int Width() const;
    int Height() const;
    int DeviceWidth() const;
    int DeviceHeight() const;
    // Device pixels per logical pixel, and per unit of the window system.
    TScale Scale() const { return FScale; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    // The window system the application started, and the scale and dots
    // per inch it chose for the run; null and the defaults when it stops.
    void Attach(TWindowSystem* System, TScale Scale = TScale(), int PixelsPerInch = 96);

private:
    TWindowSystem* FSystem = nullptr;
    TScale FScale;
    int FPixelsPerInch = 96;
};

extern TScreen* Screen;

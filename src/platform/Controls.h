// Components and controls of a window: the ownership tree, alignment,
// painting in a classic desktop look, mouse and keyboard routing.
#pragma once

#include "Graphics.h"
#include "Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;

// Owns the components created with it as owner and destroys them, last
// created first, when it is destroyed itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* Owner() const { return FOwner; }
    const std::vector<TComponent*>& Components() const { return FComponents; }
    // Destroys the owned components, last created first.
    void DestroyComponents();

private:
    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
};

class TWinControl;
class TForm;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* AParent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    // Position relative to the parent's top-left corner; sizes below 0 become 0.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

    // A control with ParentColor on shows its parent's colour; setting a
    // colour turns ParentColor off.
    TColor Color() const;
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);

    // The parent's font unless the control has one of its own.
    TFont* Font();
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value) { FParentFont = Value; }

    std::string Caption;
    int TabOrder = 0;

    // Top-left corner on the window's surface.
    TPoint ScreenOrigin() const;
    TForm* ParentForm();
    // Draws the control (and its children) on the screen now and presents it.
    void Repaint();

    // Draws the control on a canvas placed at its corner.
    virtual void Paint(TCanvas* Canvas);
    // Whether Tab and the first activation may give it the keyboard focus.
    virtual bool CanFocus() const { return false; }
    // Pointer input in the control's own coordinates; the control that took
    // a press gets the moves and the release that follow it.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    // A key for the focused control; it may take the key by setting it to 0.
    virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);

private:
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
};

// A control with children, which it lays out by their alignment inside its
// client area.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    const std::vector<TControl*>& Controls() const { return FControls; }
    // The area children are aligned in, relative to the control's corner.
    virtual TRect ClientRect() const;
    // Lays the aligned children out again: top, bottom, left, right, then client.
    void Realign();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Paints the visible children, in creation order.
    void Paint(TCanvas* Canvas) override;
    // The deepest visible control under a point of this control's area.
    TControl* ControlAt(int X, int Y);

private:
    friend class TControl;
    void Insert(TControl* Child);
    void Remove(TControl* Child);
    std::vector<TControl*> FControls;
    bool FAligning = false;
};

// A canvas that draws straight onto the window at a control's place, clipped
// to it, presenting each touched rectangle at once.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* AControl) : FControl(AControl) {}
    int Scale() override { return PixelScale(); }

protected:
    SDL_Surface* Target() override;
    TPoint Origin() override;
    TRect ClipRect() override;
    void Changed(const TRect& R) override;
    TColor BackgroundColor() override { return FControl->Color(); }

private:
    TControl* FControl;
};

// An area the program draws on itself; it shows its parent's colour.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* AOwner);
    // Draws straight onto the screen, clipped to the box.
    TCanvas* Canvas() { return &FCanvas; }
    TNotifyEvent OnPaint;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;

    void Paint(TCanvas* Canvas) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

private:
    TControlCanvas FCanvas{this};
};

// A container with an outer and an inner bevel, a border between them and a
// caption centred in its own font.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;

    // Inside the bevels and the border width.
    TRect ClientRect() const override;
    void Paint(TCanvas* Canvas) override;
};

// A push button: a press and release over it, or Space or Enter while it has
// the focus, clicks it.
class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);
    TNotifyEvent OnClick;
    // What a press of the button does: raises OnClick.
    virtual void Click();

    // It has the keyboard focus and shows it.
    bool Focused() const;
    bool CanFocus() const override { return Visible(); }
    void Paint(TCanvas* Canvas) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void KeyDown(std::uint16_t& Key, TShiftState Shift) override;

private:
    bool FPressed = false;  // held down with the pointer over it
    bool FTracking = false; // a press started on it and has not been released
};

// A top-level window. Its Left/Top are screen coordinates; its children are
// drawn on the window's software surface.
class TForm : public TWinControl {
public:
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
    // The main window's Close ends the message loop.
    void Close();
    // Maps the window; the window manager brings it up.
    void Show();
    bool Showing() const { return FShowing; }
    // The window's first activation: raises OnActivate once, focus to the
    // first control in tab order.
    void Activate();

    TControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TControl* Control);
    // Moves the focus along the tab order.
    void SelectNext(bool Forward);

    SDL_Window* Window() const { return FWindow; }
    // The window's software surface: the screen that controls draw on. An
    // error with SDL's reason when the window system gives none.
    SDL_Surface* Surface();
    std::uint32_t WindowID() const;
    // Paints every control and presents the whole window.
    void PaintAll();
    // Copies a rectangle of the surface to the screen now (at the end while
    // everything is being painted; with the next ShowFrame on Wayland).
    void Present(const TRect& R);
    // Where the picture goes out as whole frames (Wayland), the frame with
    // everything presented since the last one; elsewhere nothing to do.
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
    // A control that goes away loses the focus and the pointer capture.
    void Forget(TControl* Control);

    // The window's colour, then every control.
    void Paint(TCanvas* Canvas) override;

private:
    std::vector<TControl*> TabList();
    SDL_Window* FWindow = nullptr;
    bool FFullScreen = false;
    // Where the window system gives no framebuffer (Wayland): our own surface
    // at the window's pixel size, presented through a renderer.
    bool FUseRenderer = false;
    SDL_Renderer* FRenderer = nullptr;
    SDL_Texture* FTexture = nullptr;
    SDL_Surface* FOwnSurface = nullptr;
    bool FFramePending = false;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TControl* FActiveControl = nullptr;
    TControl* FCapture = nullptr;
    bool FActivated = false;
    bool FShowing = false;
    bool FDestroying = false;
    int FBatch = 0;                 // painting everything: present once at the end
    std::vector<TRect> FBatched;
};

// Components and controls of a window: the ownership tree, alignment,
// painting in a classic desktop look, mouse and keyboard routing.
#pragma once

#include "graphics/BackingStore.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "core/Scale.h"
#include "core/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>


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
class TCustomForm;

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
    // The font of its own, if it has one yet; else it draws with its parent's.
    const TFont* OwnFont() const { return FParentFont ? nullptr : FFont.get(); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value) { FParentFont = Value; }

    std::string Caption;
    int TabOrder = 0;

    // Top-left corner on the window's surface.
    TPoint ScreenOrigin() const;
    TCustomForm* ParentForm();
    // Whether this control is a top-level window.
    virtual bool IsForm() const { return false; }
    // Draws the control (and its children) on the window now; the window
    // shows it with the frame of the event being handled.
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

// A canvas that draws straight onto the window's picture at a control's
// place, clipped to it; what it touches goes into the window's next frame.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* AControl);
    int Scale() override;
    // The bitmap that may keep its pixels on the window where it is drawn
    // whole here (TCanvas::CopyRect); none when null.
    void ShowInPlace(const TBitmap* Bitmap) { FInPlace = Bitmap; }
    const TBitmap* InPlace() const { return FInPlace; }

protected:
    bool MayShowInPlace(const TBitmap* Shown) override { return Shown && Shown == FInPlace; }
    const TPixels* Target() override;
    void BeforeDrawing(const TRect& Device) override;
    TBackingStore* Store() override;
    TPoint Origin() override;
    TRect ClipRect() override;
    void Changed(const TRect& R) override;
    TColor BackgroundColor() override { return FControl->Color(); }

private:
    TControl* FControl;
    const TBitmap* FInPlace = nullptr;
};

// An area the program draws on itself; it shows its parent's colour.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* AOwner);
    // Draws straight onto the window, clipped to the box.
    TCanvas* Canvas() { return &FCanvas; }
    // A bitmap whose every change is copied onto the box at once, at its
    // corner: once drawn whole there, it keeps its pixels on the window, and
    // those copies cost nothing. Null: none, and the bitmap shown so far
    // takes its own pixels back.
    void ShowInPlace(const TBitmap* Bitmap);
    // Text that the program will draw on the box in Font: its glyphs are
    // made ready beside the start-up with the form's captions, so its first
    // drawing costs no more than any other.
    void DrawsText(const TFont& Font, const std::string& Text) { FTextsAhead.emplace_back(Font, Text); }
    const std::vector<std::pair<TFont, std::string>>& TextsAhead() const { return FTextsAhead; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    TNotifyEvent OnPaint;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;

    void Paint(TCanvas* Canvas) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

private:
    // The bitmap shown in place so far takes its pixels back.
    void EndShowing();
    TControlCanvas FCanvas{this};
    std::vector<std::pair<TFont, std::string>> FTextsAhead;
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

// What a control needs of the top-level window it sits in: the picture it
// draws on, the frame that takes what it drew, the keyboard focus.
class TCustomForm : public TWinControl {
public:
    using TWinControl::TWinControl;
    bool IsForm() const override { return true; }
    // The window's picture, in device pixels, with the bitmap shown in place
    // in it. An error with the window system's reason when it gives none.
    virtual TBackingStore& Store() = 0;
    // Device pixels per logical pixel of the window, and its window
    // system's units.
    virtual TScale Scale() const = 0;
    // A rectangle (logical pixels of the window) drawn anew: it goes out with
    // the next frame.
    virtual void AddToFrame(const TRect& R) = 0;
    virtual TControl* ActiveControl() const = 0;
    virtual void SetActiveControl(TControl* Control) = 0;
    // A control that goes away loses the focus and the pointer capture.
    virtual void Forget(TControl* Control) = 0;
};

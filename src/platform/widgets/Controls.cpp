/*
 * Keeps the controls of a window in two separate trees and draws them. Ownership decides who
 * deletes a component, while parentage decides position, clipping, layout and inherited colour and
 * font. A change of bounds, alignment, visibility or parent makes the parent lay its children out
 * again. Repaint builds a canvas for one control, clipped to its ancestors, and containers repeat
 * this for their children; what is drawn is reported to the form found at the top of the parent
 * chain. Without such a form nothing is drawn.
 */
#include "widgets/Controls.h"

#include "widgets/Forms.h"

#include <algorithm>

// ---- components

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner)
{
    // The owner will delete this component, so one that is still owned when its owner goes must
    // have been made with new.
    if (FOwner)
        FOwner->FComponents.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (FOwner) {
        auto& List = FOwner->FComponents;
        List.erase(std::remove(List.begin(), List.end(), this), List.end());
    }
}

void TComponent::DestroyComponents()
{
    // The list is read afresh each round, because deleting one component may take others out of
    // it. Clearing FOwner first keeps the dying component from searching the list it has already
    // left.
    while (!FComponents.empty()) {
        TComponent* Last = FComponents.back();
        FComponents.pop_back();
        Last->FOwner = nullptr;
        delete Last;
    }
}

// ---- controls

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl()
{
    // The form is told while the parent chain still leads to it; after SetParent(nullptr) it could
    // no longer be found.
    if (TCustomForm* Form = ParentForm(); Form && Form != this)
        Form->Forget(this);
    SetParent(nullptr);
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == FParent)
        return;
    // Both the old and the new parent lay out again: the siblings left behind fill the gap, and
    // the newcomer goes to the end of the list, which is painted last and hit first.
    if (FParent)
        FParent->Remove(this);
    FParent = AParent;
    if (FParent)
        FParent->Insert(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    bool Sized = AWidth != FWidth || AHeight != FHeight;
    bool Moved = ALeft != FLeft || ATop != FTop;
    if (!Sized && !Moved)
        return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    // Only a new size of an aligned control disturbs its siblings. When the call comes from the
    // parent's own Realign, the FAligning flag there stops the recursion.
    if (FParent && FAlign != alNone && Sized)
        FParent->Realign();
}

void TControl::SetAlign(TAlign Value)
{
    // Changing to alNone leaves the control at the bounds its last alignment gave it.
    FAlign = Value;
    if (FParent)
        FParent->Realign();
}

void TControl::SetVisible(bool Value)
{
    // A hidden control takes no room in the layout, so its aligned siblings move up when it goes
    // and back when it returns.
    FVisible = Value;
    if (FParent)
        FParent->Realign();
}

TColor TControl::Color() const
{
    // The lookup climbs until a control with ParentColor off, or one without a parent, supplies
    // its own FColor.
    if (FParentColor && FParent)
        return FParent->Color();
    return FColor;
}

void TControl::SetColor(TColor Value)
{
    FColor = Value;
    FParentColor = false;
}

void TControl::SetParentColor(bool Value)
{
    FParentColor = Value;
    // Copies the colour as it is now, so the control keeps it should it later lose its parent.
    if (Value && FParent)
        FColor = FParent->Color();
}

TFont* TControl::Font()
{
    // This hands out the parent's font object itself: a change made through the pointer shows in
    // every control that shares it. Turn ParentFont off first to change one control alone.
    if (FParentFont && FParent)
        return FParent->Font();
    if (!FFont) {
        FFont = std::make_unique<TFont>();
        // The new font starts as a copy of the parent's; later changes to the parent's font do not
        // reach it.
        if (FParent)
            FFont->Assign(*FParent->Font());
    }
    return FFont.get();
}

TPoint TControl::ScreenOrigin() const
{
    TPoint P{FLeft, FTop};
    if (IsForm())
        return TPoint{};
    // The form's own position on the desktop is left out, since its corner is the surface's
    // origin. A button at (5, 5) in a panel at (10, 20) on the form gives (15, 25).
    for (const TWinControl* Up = FParent; Up && !Up->IsForm(); Up = Up->Parent()) {
        P.X += Up->Left();
        P.Y += Up->Top();
    }
    return P;
}

TCustomForm* TControl::ParentForm()
{
    TControl* Up = this;
    while (Up->FParent)
        Up = Up->FParent;
    return Up->IsForm() ? static_cast<TCustomForm*>(Up) : nullptr;
}

void TControl::Repaint()
{
    TCustomForm* Form = ParentForm();
    if (!Form || !FVisible)
        return;
    TControlCanvas Canvas(this);
    Canvas.Font->Assign(*Font());
    Paint(&Canvas);
}

void TControl::Paint(TCanvas*) {}
void TControl::MouseDown(TMouseButton, TShiftState, int, int) {}
void TControl::MouseUp(TMouseButton, TShiftState, int, int) {}
void TControl::MouseMove(TShiftState, int, int) {}
void TControl::KeyDown(std::uint16_t&, TShiftState) {}

// ---- containers

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    // Walks a copy, because each SetParent(nullptr) erases the child from FControls. Children are
    // only detached here, not deleted; otherwise they would keep a pointer to a dead parent.
    for (TControl* Child : std::vector<TControl*>(FControls))
        Child->SetParent(nullptr);
}

void TWinControl::Insert(TControl* Child)
{
    FControls.push_back(Child);
    Realign();
}

void TWinControl::Remove(TControl* Child)
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Child), FControls.end());
    Realign();
}

TRect TWinControl::ClientRect() const { return Rect(0, 0, Width(), Height()); }

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Worked out before the base call overwrites the old size, and with the same clamping, so a
    // width of -5 on a control of width 0 is no change.
    bool Sized = std::max(0, AWidth) != Width() || std::max(0, AHeight) != Height();
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (Sized)
        Realign();
}

void TWinControl::Realign()
{
    // Each SetBounds below can call back into here through the child; the pass already running
    // does the work.
    if (FAligning)
        return;
    FAligning = true;
    // R is the area still free, and each pass cuts its strip from it. In 200 by 100, a top child
    // 20 high, a bottom one 10 high and a left one 50 wide leave the client child 150 by 70 at
    // (50, 20). Children with alNone match no pass and stay put.
    TRect R = ClientRect();
    for (TAlign Pass : {alTop, alBottom, alLeft, alRight, alClient})
        for (TControl* C : FControls) {
            if (C->Align() != Pass || !C->Visible())
                continue;
            int W = std::max(0, R.Width()), H = std::max(0, R.Height());
            switch (Pass) {
            case alTop:
                C->SetBounds(R.Left, R.Top, W, C->Height());
                R.Top += C->Height();
                break;
            case alBottom:
                C->SetBounds(R.Left, R.Bottom - C->Height(), W, C->Height());
                R.Bottom -= C->Height();
                break;
            case alLeft:
                C->SetBounds(R.Left, R.Top, C->Width(), H);
                R.Left += C->Width();
                break;
            case alRight:
                C->SetBounds(R.Right - C->Width(), R.Top, C->Width(), H);
                R.Right -= C->Width();
                break;
            default:
                // R is not reduced here, so several client children get the same rectangle and lie
                // on top of each other.
                C->SetBounds(R.Left, R.Top, W, H);
                break;
            }
        }
    FAligning = false;
}

void TWinControl::Paint(TCanvas*)
{
    // The canvas passed in is not handed on: each child draws through one of its own, with its own
    // origin, clip and font.
    for (TControl* C : FControls)
        if (C->Visible())
            C->Repaint();
}

TControl* TWinControl::ControlAt(int X, int Y)
{
    // Goes backwards because later children are painted over earlier ones, so the topmost is found
    // first.
    for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
        TControl* C = *It;
        if (!C->Visible() || !C->BoundsRect().Contains(X, Y))
            continue;
        // The point is shifted into the child's coordinates. If nothing inside the child is hit,
        // the child itself is the answer, not a sibling beneath it.
        if (auto* W = dynamic_cast<TWinControl*>(C))
            return W->ControlAt(X - C->Left(), Y - C->Top());
        return C;
    }
    return this;
}

// ---- screen canvas

TControlCanvas::TControlCanvas(TControl* AControl) : FControl(AControl)
{
    Font->PixelsPerInch = Screen->PixelsPerInch();
}

int TControlCanvas::Scale()
{
    TCustomForm* Form = FControl->ParentForm();
    return Form ? Form->Scale().Device() : 1;
}

TBackingStore* TControlCanvas::Store()
{
    TCustomForm* Form = FControl->ParentForm();
    return Form ? &Form->Store() : nullptr;
}

const TPixels* TControlCanvas::Target()
{
    TBackingStore* S = Store();
    // An empty picture counts as no target, which makes ClipRect empty too.
    return S && S->Picture() ? &S->Picture() : nullptr;
}

void TControlCanvas::BeforeDrawing(const TRect& Device)
{
    if (TBackingStore* S = Store())
        S->BeforeDrawing(Device);
}

TPoint TControlCanvas::Origin() { return FControl->ScreenOrigin(); }

TRect TControlCanvas::ClipRect()
{
    // The control's own area, cut by every parent's and by the window.
    TPoint O = FControl->ScreenOrigin();
    // The cutting is done in window coordinates and the result moved back to the control's. A
    // control at x 90, 40 wide, in a parent that ends at x 100 keeps 0 to 10 of its own width.
    TRect R = Bounds(O.X, O.Y, FControl->Width(), FControl->Height());
    for (TControl* Up = FControl->Parent(); Up; Up = Up->Parent()) {
        TPoint P = Up->ScreenOrigin();
        R = IntersectRect(R, Bounds(P.X, P.Y, Up->Width(), Up->Height()));
    }
    if (const TPixels* S = Target())
        R = IntersectRect(R, Rect(0, 0, S->Width() / Scale(), S->Height() / Scale()));
    else
        R = TRect{};
    if (R.IsEmpty())
        return TRect{};
    return Rect(R.Left - O.X, R.Top - O.Y, R.Right - O.X, R.Bottom - O.Y);
}

void TControlCanvas::Changed(const TRect& R)
{
    if (TCustomForm* Form = FControl->ParentForm())
        Form->AddToFrame(R);
}

// ---- paint box

TPaintBox::TPaintBox(TComponent* AOwner) : TControl(AOwner) { SetParentColor(true); }

void TPaintBox::EndShowing()
{
    TCustomForm* Form = ParentForm();
    // Asked of the window's picture, not of the bitmap: it may be gone.
    if (FCanvas.InPlace() && Form && Form->Store().Shows(FCanvas.InPlace()))
        Form->Store().EndShowing();
}

void TPaintBox::ShowInPlace(const TBitmap* Bitmap)
{
    // Must come before the canvas takes the new bitmap, because EndShowing finds the old one
    // through it. Passing the same bitmap again leaves it in place.
    if (FCanvas.InPlace() != Bitmap)
        EndShowing();
    FCanvas.ShowInPlace(Bitmap);
}

void TPaintBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Its bitmap stays where the box was.
    if (ALeft != Left() || ATop != Top() || AWidth != Width() || AHeight != Height())
        EndShowing();
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TPaintBox::Paint(TCanvas*)
{
    // The canvas argument is unused; a handler draws through the box's Canvas().
    if (OnPaint)
        OnPaint(this);
}

void TPaintBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TPaintBox::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

// ---- panel

namespace {

void Frame3D(TCanvas* Canvas, TRect R, TColor TopLeft, TColor BottomRight)
{
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = TopLeft;
    Canvas->FillRect(Rect(R.Left, R.Top, R.Right, R.Top + 1));
    Canvas->FillRect(Rect(R.Left, R.Top, R.Left + 1, R.Bottom));
    Canvas->Brush->Color = BottomRight;
    // Drawn last, so the top-right and bottom-left corner pixels take the BottomRight colour.
    // Right and Bottom lie just outside the rectangle, hence the - 1.
    Canvas->FillRect(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom));
    Canvas->FillRect(Rect(R.Right - 1, R.Top, R.Right, R.Bottom));
}

void Bevel(TCanvas* Canvas, TRect& R, TBevelCut Cut, int Width)
{
    if (Cut == bvNone)
        return;
    TColor Light = Cut == bvRaised ? clBtnHighlight : clBtnShadow;
    TColor Dark = Cut == bvRaised ? clBtnShadow : clBtnHighlight;
    for (int I = 0; I < Width; ++I) {
        Frame3D(Canvas, R, Light, Dark);
        // The caller's R shrinks by a pixel per ring, so it ends as the area inside the bevel:
        // width 2 turns 0..100 into 2..98.
        R = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
    }
}

void CenteredText(TCanvas* Canvas, const TRect& R, const std::string& Text)
{
    if (Text.empty())
        return;
    Canvas->Brush->Style = bsClear;
    // Text wider than R gets a negative offset and sticks out equally on both sides; only the
    // canvas's clip cuts it.
    int X = R.Left + (R.Width() - Canvas->TextWidth(Text)) / 2;
    int Y = R.Top + (R.Height() - Canvas->TextHeight(Text)) / 2;
    Canvas->TextOut(X, Y, Text);
    Canvas->Brush->Style = bsSolid;
}

} // namespace

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {}

TRect TPanel::ClientRect() const
{
    // Must agree with the insets in Paint, or aligned children would cover the bevels. With both
    // bevels 1 wide and a border of 3, a panel 100 wide offers 5 to 95.
    int Inset = BorderWidth;
    if (BevelOuter != bvNone)
        Inset += BevelWidth;
    if (BevelInner != bvNone)
        Inset += BevelWidth;
    return Rect(Inset, Inset, Width() - Inset, Height() - Inset);
}

void TPanel::Paint(TCanvas* Canvas)
{
    TRect R = Rect(0, 0, Width(), Height());
    Bevel(Canvas, R, BevelOuter, BevelWidth);
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = Color();
    Canvas->FillRect(R);
    R = Rect(R.Left + BorderWidth, R.Top + BorderWidth, R.Right - BorderWidth, R.Bottom - BorderWidth);
    Bevel(Canvas, R, BevelInner, BevelWidth);
    CenteredText(Canvas, R, Caption);
    // The children come last, since the fill and the caption would otherwise cover them.
    TWinControl::Paint(Canvas);
}

// ---- button

TButton::TButton(TComponent* AOwner) : TControl(AOwner) {}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

bool TButton::Focused() const
{
    // ParentForm is not const, but it only follows parent pointers, so the cast changes nothing.
    TCustomForm* Form = const_cast<TButton*>(this)->ParentForm();
    return Form && Form->ActiveControl() == this;
}

void TButton::Paint(TCanvas* Canvas)
{
    TRect R = Rect(0, 0, Width(), Height());
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = Color();
    Canvas->FillRect(R);
    bool Focus = Focused();
    if (Focus || FPressed) {
        // The focused button wears the dark frame of the default button.
        Frame3D(Canvas, R, clBlack, clBlack);
        // The rest of the button is drawn one pixel further in, inside the black frame.
        R = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
    }
    if (FPressed) {
        Frame3D(Canvas, R, clBtnShadow, clBtnShadow);
    } else {
        Frame3D(Canvas, R, clBtnHighlight, cl3DDkShadow);
        // The inner ring's top and left edges use the face colour, so only its shadow at the
        // bottom and right shows.
        Frame3D(Canvas, Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1), Color(), clBtnShadow);
    }
    // The caption moves one pixel right and down while the button is held.
    int Shift = FPressed ? 1 : 0;
    TRect Text = Rect(R.Left + Shift, R.Top + Shift, R.Right + Shift, R.Bottom + Shift);
    CenteredText(Canvas, Text, Caption);
    if (Focus) {
        // Dotted focus rectangle, every other pixel.
        TRect F = Rect(4, 4, Width() - 4, Height() - 4);
        for (int X = F.Left; X < F.Right; X += 2) {
            Canvas->SetPixel(X, F.Top, clBlack);
            Canvas->SetPixel(X, F.Bottom - 1, clBlack);
        }
        for (int Y = F.Top; Y < F.Bottom; Y += 2) {
            Canvas->SetPixel(F.Left, Y, clBlack);
            Canvas->SetPixel(F.Right - 1, Y, clBlack);
        }
    }
}

void TButton::MouseDown(TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbLeft)
        return;
    // FTracking lasts until the release, while FPressed follows the pointer, so dragging off and
    // back lifts and presses the button again.
    FTracking = true;
    FPressed = true;
    if (TCustomForm* Form = ParentForm())
        Form->SetActiveControl(this);
    Repaint();
}

void TButton::MouseMove(TShiftState, int X, int Y)
{
    if (!FTracking)
        return;
    bool Over = Rect(0, 0, Width(), Height()).Contains(X, Y);
    // Repaints only when the pointer crosses the edge, not on every move.
    if (Over != FPressed) {
        FPressed = Over;
        Repaint();
    }
}

void TButton::MouseUp(TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != mbLeft || !FTracking)
        return;
    FTracking = false;
    bool Over = Rect(0, 0, Width(), Height()).Contains(X, Y);
    // The button is reset and redrawn before Click, so a handler that opens a box does not leave
    // it looking pressed. Releasing outside the button clicks nothing.
    FPressed = false;
    Repaint();
    if (Over)
        Click();
}

void TButton::KeyDown(std::uint16_t& Key, TShiftState)
{
    if (Key == 13 || Key == 32) {
        // Cleared before the handler runs, so the key already counts as taken whatever OnClick
        // does.
        Key = 0;
        Click();
    }
}

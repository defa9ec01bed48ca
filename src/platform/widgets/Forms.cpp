#include "widgets/Forms.h"

#include "core/Exceptions.h"
#include "graphics/Text.h"

#include <algorithm>
#include <functional>

namespace {

TFormHost* HostOf(TComponent* Owner)
{
    for (TComponent* C = Owner; C; C = C->Owner())
        if (auto* Host = dynamic_cast<TFormHost*>(C))
            return Host;
    throw EOutOfResources("Cannot create window: a form needs the application as its owner");
}

} // namespace

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner), FHost(HostOf(AOwner))
{
    SetColor(clBtnFace);
    FWindow = FHost->WindowSystem().CreateWindow();
}

TForm::~TForm()
{
    // Components go while the window still exists, so they can let go of it.
    DestroyComponents();
    // The bitmap shown in place takes its pixels back while they are there.
    FStore.EndShowing();
    FWindow.reset();
}

void TForm::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    FWindow->SetFrame(Value != bsNone, Value == bsSizeable);
}

void TForm::SetCaption(const std::string& Value)
{
    Caption = Value;
    FWindow->SetTitle(Value);
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    bool Sized = AWidth != Width() || AHeight != Height();
    // A borderless window the size of the screen asks the window system for
    // full screen, so that it stands above panels and docks; the window
    // system then gives the size, and size changes follow it.
    bool Cover = FBorderStyle == bsNone && ALeft == 0 && ATop == 0 && AWidth == Screen->Width() &&
                 AHeight == Screen->Height();
    // The window's own bounds stay those of the screen too, for an X server
    // without a window manager to act on the request.
    if (Cover != FFullScreen && !Cover)
        FWindow->SetFullScreen(false);
    const TScale Sc = Scale();
    if (ALeft != Left() || ATop != Top())
        FWindow->Move(Sc.ToUnits(ALeft), Sc.ToUnits(ATop));
    if (Sized)
        FWindow->Resize(Sc.ToUnits(AWidth), Sc.ToUnits(AHeight));
    if (Cover != FFullScreen && Cover)
        FWindow->SetFullScreen(true);
    FFullScreen = Cover;
    FPictureMayChange = true;
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (Sized && OnResize)
        OnResize(this);
}

void TForm::HandleSizeChanged(int AWidth, int AHeight)
{
    FPictureMayChange = true;
    TPoint Size = LogicalPoint(AWidth, AHeight);
    AWidth = Size.X;
    AHeight = Size.Y;
    if (AWidth != Width() || AHeight != Height()) {
        TWinControl::SetBounds(Left(), Top(), AWidth, AHeight);
        if (OnResize)
            OnResize(this);
    }
    PaintAll();
}

namespace {

// The font a control draws with: its own, or the nearest parent's.
const TFont* FontOf(const TControl* Control, const TFont* FormFont)
{
    for (const TControl* C = Control; C; C = C->Parent())
        if (const TFont* F = C->OwnFont())
            return F;
    return FormFont;
}

// The faces and captions of Owner's controls, at the screen's pixels, as
// their canvases draw them.
void AddFaces(const TComponent* Owner, const TFont* FormFont, TScale Sc,
              std::vector<std::pair<TFace, std::string>>& Texts)
{
    for (const TComponent* C : Owner->Components()) {
        if (auto* Control = dynamic_cast<const TControl*>(C)) {
            const TFont* F = FontOf(Control, FormFont);
            Texts.emplace_back(TFace{F->Name, Sc.ToDevice(F->Height), F->Style.count(fsBold) > 0}, Control->Caption);
        }
        if (auto* Box = dynamic_cast<const TPaintBox*>(C))
            for (const auto& [F, Text] : Box->TextsAhead())
                Texts.emplace_back(TFace{F.Name, Sc.ToDevice(F.Height), F.Style.count(fsBold) > 0}, Text);
        AddFaces(C, FormFont, Sc, Texts);
    }
}

} // namespace

void TForm::AfterConstruction()
{
    // The faces its controls draw with are opened, and their captions'
    // glyphs rendered, while OnCreate runs: fontconfig's start and the first
    // face take longer than most of it.
    std::vector<std::pair<TFace, std::string>> Texts;
    AddFaces(this, Font(), Scale(), Texts);
    SharedTextEngine().PrepareBeside(std::move(Texts));
    if (!OnCreate)
        return;
    try {
        OnCreate(this);
    } catch (const std::exception& E) {
        FHost->ShowException(E);
    }
}

void TForm::BeforeDestruction()
{
    if (FDestroying)
        return;
    FDestroying = true;
    if (OnDestroy)
        OnDestroy(this);
}

void TForm::Close()
{
    if (!FHost->CloseEnds(this))
        FWindow->Hide();
}

void TForm::Show()
{
    FShowing = true;
    FWindow->Show();
    FPictureMayChange = true;
}

void TForm::Activate()
{
    if (FActivated)
        return;
    FActivated = true;
    // Before the window's first paint, which draws the focus with the rest:
    // painting the control now would wait for the faces being opened.
    if (!FActiveControl) {
        std::vector<TControl*> Tabs = TabList();
        if (!Tabs.empty())
            FActiveControl = Tabs.front();
    }
    if (OnActivate)
        OnActivate(this);
}

std::vector<TControl*> TForm::TabList()
{
    std::vector<TControl*> List;
    std::function<void(TWinControl*)> Walk = [&](TWinControl* W) {
        std::vector<TControl*> Children = W->Controls();
        std::stable_sort(Children.begin(), Children.end(),
                         [](TControl* A, TControl* B) { return A->TabOrder < B->TabOrder; });
        for (TControl* C : Children) {
            if (!C->Visible())
                continue;
            if (C->CanFocus())
                List.push_back(C);
            if (auto* Inner = dynamic_cast<TWinControl*>(C))
                Walk(Inner);
        }
    };
    Walk(this);
    return List;
}

void TForm::SetActiveControl(TControl* Control)
{
    if (Control == FActiveControl)
        return;
    TControl* Old = FActiveControl;
    FActiveControl = Control;
    if (Old)
        Old->Repaint();
    if (Control)
        Control->Repaint();
}

void TForm::SelectNext(bool Forward)
{
    std::vector<TControl*> Tabs = TabList();
    if (Tabs.empty())
        return;
    auto It = std::find(Tabs.begin(), Tabs.end(), FActiveControl);
    std::size_t Index = It == Tabs.end() ? 0 : std::size_t(It - Tabs.begin());
    if (It != Tabs.end())
        Index = Forward ? (Index + 1) % Tabs.size() : (Index + Tabs.size() - 1) % Tabs.size();
    SetActiveControl(Tabs[Index]);
}

void TForm::Forget(TControl* Control)
{
    if (FActiveControl == Control)
        FActiveControl = nullptr;
    if (FCapture == Control)
        FCapture = nullptr;
}

TBackingStore& TForm::Store()
{
    // Asked of the window system only after what may change the window's size.
    if (!FStore.Picture() || (FPictureMayChange && FWindow->PictureOutdated())) {
        // Let go of the old picture while its memory is still there.
        FStore.SetPicture(TPixels());
        FStore.SetPicture(FWindow->Picture());
    }
    FPictureMayChange = false;
    return FStore;
}

TScale TForm::Scale() const { return Screen->Scale(); }

std::uint32_t TForm::WindowID() const { return FWindow->Id(); }

void TForm::Paint(TCanvas* Canvas)
{
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = Color();
    Canvas->FillRect(Rect(0, 0, Width(), Height()));
    TWinControl::Paint(Canvas);
}

void TForm::PaintAll()
{
    FPictureMayChange = true;
    Repaint();
    AddToFrame(Rect(0, 0, Width(), Height()));
}

void TForm::AddToFrame(const TRect& R)
{
    TRect Device = IntersectRect(Scale().ToDevice(R), Store().Picture().Area());
    if (Device.IsEmpty())
        return;
    // A rectangle already in the frame covers a smaller one drawn later (the
    // focus dots inside their button), and a larger one takes in those
    // before it; the order stays that of the drawing.
    for (const TRect& In : FFrame)
        if (In.Contains(Device))
            return;
    FFrame.erase(std::remove_if(FFrame.begin(), FFrame.end(), [&](const TRect& In) { return Device.Contains(In); }),
                 FFrame.end());
    FFrame.push_back(Device);
}

void TForm::ShowFrame()
{
    if (FFrame.empty())
        return;
    std::vector<TRect> Frame;
    Frame.swap(FFrame);
    FWindow->Present(Frame);
}

// Where the window system scales itself, its coordinates are not pixels.
TPoint TForm::LogicalPoint(int X, int Y) const { return Scale().FromUnits(X, Y); }

void TForm::HandleMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TControl* Target = FCapture ? FCapture : ControlAt(X, Y);
    if (!Target)
        return;
    FCapture = Target;
    TPoint O = Target->ScreenOrigin();
    Target->MouseDown(Button, Shift, X - O.X, Y - O.Y);
}

void TForm::HandleMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TControl* Target = FCapture ? FCapture : ControlAt(X, Y);
    FCapture = nullptr;
    if (!Target)
        return;
    TPoint O = Target->ScreenOrigin();
    Target->MouseUp(Button, Shift, X - O.X, Y - O.Y);
}

void TForm::HandleMouseMove(TShiftState Shift, int X, int Y)
{
    TControl* Target = FCapture ? FCapture : ControlAt(X, Y);
    if (!Target)
        return;
    TPoint O = Target->ScreenOrigin();
    Target->MouseMove(Shift, X - O.X, Y - O.Y);
}

void TForm::HandleKeyDown(std::uint16_t Key, TShiftState Shift)
{
    if (KeyPreview && OnKeyDown)
        OnKeyDown(this, Key, Shift);
    if (Key == 0)
        return;
    if (Key == 9) {
        SelectNext(Shift.count(ssShift) == 0);
        return;
    }
    if (FActiveControl)
        FActiveControl->KeyDown(Key, Shift);
}

// ---- screen

namespace {
TScreen TheScreen;
}

TScreen* Screen = &TheScreen;

int TScreen::DeviceWidth() const { return FSystem ? FSystem->Screen().DeviceWidth : 0; }
int TScreen::DeviceHeight() const { return FSystem ? FSystem->Screen().DeviceHeight : 0; }
int TScreen::Width() const { return DeviceWidth() / FScale.Device(); }
int TScreen::Height() const { return DeviceHeight() / FScale.Device(); }

void TScreen::Attach(TWindowSystem* System, TScale Scale, int PixelsPerInch)
{
    FSystem = System;
    FScale = Scale;
    FPixelsPerInch = PixelsPerInch > 0 ? PixelsPerInch : 96;
}

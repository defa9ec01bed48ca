#include "widgets/Application.h"

#include "core/Background.h"
#include "windowsystem/Identity.h"
#include "widgets/PicClip.h"
#include "windowsystem/SdlWindowSystem.h"
#include "core/SysUtils.h"
#include "graphics/Text.h"

#include <cstdio>

TApplication* Application = nullptr;

namespace {

std::string ClassNameOf(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->ClassName();
    return "Exception";
}

} // namespace

// Only a last byte above '.' gets a stop: "Disk full" becomes "Disk full.", while "Stop!" and an
// empty message stay as they are. The unsigned cast makes bytes from 0x80 up count as above it
// too.
std::string WithFullStop(const std::string& Message)
{
    if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.')
        return Message + ".";
    return Message;
}

std::string ParamStr0() { return Application ? Application->WindowSystem().ProgramPath() : ProgramFile(); }

TApplication::TApplication(std::unique_ptr<TWindowSystem> System)
    : TFormHost(nullptr), FSystem(System ? std::move(System) : std::make_unique<TSdlWindowSystem>())
{
    // Set before ParamStr0 is called, which asks the window system through this pointer.
    Application = this;
    Title = TitleFromFileName(ParamStr0());
}

TApplication::~TApplication()
{
    DestroyMainForm();
    DestroyComponents();
    // Its players are gone; its notices need the window system.
    FMusic.reset();
    Screen->Attach(nullptr);
    FSystem.reset();
    if (Application == this)
        Application = nullptr;
}

bool TApplication::Initialize()
{
    // The environment first, while no other thread reads it.
    FSystem->SetEnvironment();
    // fontconfig reads its configuration beside the window system's start
    // and the main window's making: the first frame's captions wait for it.
    // What SDL forks meanwhile (dbus-launch) only execs.
    SharedTextEngine().PrepareBeside({});
    std::string Reason;
    if (!FSystem->Start(Reason)) {
        std::fprintf(stderr, "%s: %s\n", Title.c_str(), Reason.c_str());
        return false;
    }
    TScreenInfo Info = FSystem->Screen();
    // Large screens draw the window as if they were smaller by a whole factor,
    // once for the run.
    Screen->Attach(FSystem.get(), TScale(TScale::ForScreen(Info.DeviceWidth, Info.DeviceHeight), Info.PixelsPerUnit),
                   Info.DotsPerInch);
    return true;
}

void TApplication::ShowMainForm()
{
    if (!MainForm)
        return;
    // The first frame comes before what it does not need.
    TBackgroundHold Hold;
    MainForm->Show();
    // Activation and painting are caught separately, so a failure in the first is reported and the
    // form is still painted.
    try {
        MainForm->Activate();
    } catch (const std::exception& E) {
        ShowException(E);
    }
    try {
        MainForm->PaintAll();
    } catch (const std::exception& E) {
        ShowException(E);
    }
    if (MainForm)
        MainForm->ShowFrame();
}

void TApplication::Run()
{
    ShowMainForm();
    while (!Terminated && MainForm)
        HandleMessage();
    DestroyMainForm();
}

// BeforeDestruction runs while MainForm is still set, so a box reporting its failure can have the
// form's window as parent. The pointer is cleared before the delete, so code run by the form's
// destructor does not find it there. A second call, as from the destructor after Run, does
// nothing.
void TApplication::DestroyMainForm()
{
    if (!MainForm)
        return;
    TForm* Form = MainForm;
    try {
        Form->BeforeDestruction();
    } catch (const std::exception& E) {
        ShowException(E);
    }
    MainForm = nullptr;
    delete Form;
}

bool TApplication::CloseEnds(TForm* Form)
{
    if (Form != MainForm)
        return false;
    Terminate();
    return true;
}

void TApplication::HandleMessage()
{
    TWindowEvent Event;
    if (FSystem->WaitEvent(Event))
        Dispatch(Event);
}

// Takes what is already queued and returns without waiting, unlike HandleMessage. Once Terminated
// is set, the remaining events stay in the queue.
void TApplication::ProcessMessages()
{
    TWindowEvent Event;
    while (!Terminated && FSystem->PollEvent(Event))
        Dispatch(Event);
}

void TApplication::Dispatch(const TWindowEvent& Event)
{
    // Caught per event, so a failing handler ends neither the loop nor the showing of the frame
    // below.
    try {
        Handle(Event);
    } catch (const std::exception& E) {
        ShowException(E);
    }
    // The window (it may be gone after Exit) shows what this event drew.
    if (MainForm) {
        try {
            MainForm->ShowFrame();
        } catch (const std::exception& E) {
            ShowException(E);
        }
    }
}

void TApplication::Handle(const TWindowEvent& Event)
{
    TForm* Form = MainForm;
    // Notices belong to no window, so they are delivered even without a main form. One with no
    // registered handler is dropped.
    if (Event.Kind == TEventKind::Notice) {
        for (auto& Entry : FHandlers)
            if (Entry.first == Event.Notice) {
                Entry.second(Event.Data);
                return;
            }
        return;
    }
    if (!Form)
        return;
    // Tested before the window comparison, so it closes the form whatever window the event names.
    if (Event.Kind == TEventKind::Quit) {
        Form->Close();
        return;
    }
    // Keys go to the main window wherever the window system reports them.
    if (Event.Kind != TEventKind::KeyDown && Event.Window != Form->WindowID())
        return;
    switch (Event.Kind) {
    case TEventKind::Exposed: Form->PaintAll(); return;
    case TEventKind::Resized: Form->HandleSizeChanged(Event.X, Event.Y); return;
    case TEventKind::CloseRequested: Form->Close(); return;
    case TEventKind::ButtonDown:
    case TEventKind::ButtonUp: {
        // Button and pointer positions are converted to the form's logical pixels; the size in
        // Resized is passed on as reported.
        TPoint P = Form->LogicalPoint(Event.X, Event.Y);
        if (Event.Kind == TEventKind::ButtonDown)
            Form->HandleMouseDown(Event.Button, Event.Shift, P.X, P.Y);
        else
            Form->HandleMouseUp(Event.Button, Event.Shift, P.X, P.Y);
        return;
    }
    case TEventKind::PointerMoved: {
        TPoint P = Form->LogicalPoint(Event.X, Event.Y);
        Form->HandleMouseMove(Event.Shift, P.X, P.Y);
        return;
    }
    case TEventKind::KeyDown: Form->HandleKeyDown(Event.Key, Event.Shift); return;
    default: return;
    }
}

// The returned number is what Handle matches against Event.Notice. Whatever Handler captures must
// stay valid for as long as events are dispatched.
std::uint32_t TApplication::RegisterEventType(std::function<void(std::uintptr_t)> Handler)
{
    std::uint32_t Type = FSystem->RegisterNotice();
    FHandlers.emplace_back(Type, std::move(Handler));
    return Type;
}

TMusicEngine& TApplication::Music()
{
    if (!FMusic) {
        const std::uint32_t Type =
            RegisterEventType([this](std::uintptr_t Data) { FMusic->Deliver(TMusicNotice::Unpacked(Data)); });
        static_assert(sizeof(std::uintptr_t) >= sizeof(std::uint64_t), "a notice travels as one number");
        TWindowSystem* System = FSystem.get();
        FMusic = std::make_unique<TMusicEngine>(
            [System, Type](TMusicNotice Notice) { System->PostNotice(Type, std::uintptr_t(Notice.Packed())); });
    }
    return *FMusic;
}

void TApplication::MessageBox(const std::string& Caption, const std::string& Text)
{
    // Written first: a box may be lost (a helper that cannot show it and says
    // it did) or never answered before the session ends.
    std::string Line = Text;
    for (char& C : Line)
        if (C == '\n' || C == '\r')
            C = ' ';
    std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Line.c_str());
    std::fflush(stderr);
    // SDL shows the box from a child process (or zenity's).
    TPicClip::FinishDecoding();
    SharedTextEngine().FinishPreparing();
    // The box holds the loop until it is answered: show the window as it is
    // now behind it rather than an unpainted one.
    if (MainForm && MainForm->Showing()) {
        try {
            MainForm->PaintAll();
            MainForm->ShowFrame();
        } catch (const std::exception&) {
        }
    }
    FSystem->ShowMessageBox(Caption, Text, MainForm ? MainForm->NativeWindow() : nullptr);
}

void TApplication::ShowException(const std::exception& E)
{
    MessageBox(Title, WithFullStop(E.what()));
}

// A std::runtime_error saying "no display" under the title Demo reads "Exception Exception in
// module Demo: no display.", since only classes derived from Exception supply their own name.
void TApplication::ShowStartupError(const std::exception& E)
{
    MessageBox("Application Error",
               WithFullStop("Exception " + ClassNameOf(E) + " in module " + Title + ": " + E.what()));
}

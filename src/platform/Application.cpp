#include "Application.h"

#include "Headless.h"
#include "SysUtils.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

TApplication* Application = nullptr;
THeadless Headless;

namespace {

TShiftState ModState(Uint16 Mod)
{
    TShiftState S;
    if (Mod & KMOD_SHIFT)
        S.insert(ssShift);
    if (Mod & KMOD_CTRL)
        S.insert(ssCtrl);
    if (Mod & KMOD_ALT)
        S.insert(ssAlt);
    return S;
}

TShiftState MouseState(Uint32 Buttons)
{
    TShiftState S = ModState(Uint16(SDL_GetModState()));
    if (Buttons & SDL_BUTTON_LMASK)
        S.insert(ssLeft);
    if (Buttons & SDL_BUTTON_RMASK)
        S.insert(ssRight);
    if (Buttons & SDL_BUTTON_MMASK)
        S.insert(ssMiddle);
    return S;
}

bool ToButton(Uint8 Button, TMouseButton& Out)
{
    switch (Button) {
    case SDL_BUTTON_LEFT: Out = mbLeft; return true;
    case SDL_BUTTON_RIGHT: Out = mbRight; return true;
    case SDL_BUTTON_MIDDLE: Out = mbMiddle; return true;
    default: return false;
    }
}

// The desktop's virtual key codes for the keys a window may care about.
std::uint16_t VirtualKey(SDL_Keycode Sym)
{
    if (Sym >= SDLK_a && Sym <= SDLK_z)
        return std::uint16_t('A' + (Sym - SDLK_a));
    if (Sym >= SDLK_0 && Sym <= SDLK_9)
        return std::uint16_t(Sym);
    if (Sym >= SDLK_F1 && Sym <= SDLK_F12)
        return std::uint16_t(112 + (Sym - SDLK_F1));
    switch (Sym) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_SPACE: return 32;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_DELETE: return 46;
    case SDLK_INSERT: return 45;
    case SDLK_HOME: return 36;
    case SDLK_END: return 35;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    default: return 0;
    }
}

std::string ClassNameOf(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->ClassName();
    return "Exception";
}

} // namespace

std::string WithFullStop(const std::string& Message)
{
    if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.')
        return Message + ".";
    return Message;
}

TApplication::TApplication() : TComponent(nullptr)
{
    Application = this;
    Title = TitleFromFileName(ParamStr0());
}

TApplication::~TApplication()
{
    DestroyMainForm();
    DestroyComponents();
    if (FVideo) {
        CloseFonts();
        if (TTF_WasInit())
            TTF_Quit();
        SDL_Quit();
    }
    if (Application == this)
        Application = nullptr;
}

bool TApplication::Initialize()
{
    // A software surface is all we draw on; acceleration would load GL and
    // recreate the window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: no display found (%s)\n", Title.c_str(), SDL_GetError());
        return false;
    }
    FVideo = true;
    const char* Driver = SDL_GetCurrentVideoDriver();
    const char* Asked = std::getenv("SDL_VIDEODRIVER");
    bool Invisible = Driver && (std::strcmp(Driver, "offscreen") == 0 || std::strcmp(Driver, "dummy") == 0);
    if (Invisible && !(Asked && std::strcmp(Asked, Driver) == 0)) {
        std::fprintf(stderr, "%s: no display found; set DISPLAY to an X server\n", Title.c_str());
        return false;
    }
    SDL_StopTextInput();
    return true;
}

void TApplication::ShowMainForm()
{
    if (!MainForm)
        return;
    MainForm->Show();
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
}

void TApplication::Run()
{
    ShowMainForm();
    while (!Terminated && MainForm)
        HandleMessage();
    DestroyMainForm();
}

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

void TApplication::HandleMessage()
{
    SDL_Event Event;
    if (SDL_WaitEvent(&Event))
        Dispatch(Event);
}

void TApplication::ProcessMessages()
{
    SDL_Event Event;
    while (!Terminated && SDL_PollEvent(&Event))
        Dispatch(Event);
}

void TApplication::Dispatch(const SDL_Event& Event)
{
    try {
        Handle(Event);
    } catch (const std::exception& E) {
        ShowException(E);
    }
}

void TApplication::Handle(const SDL_Event& Event)
{
    TForm* Form = MainForm;
    switch (Event.type) {
    case SDL_QUIT:
        if (Form)
            Form->Close();
        return;
    case SDL_WINDOWEVENT:
        if (!Form || Event.window.windowID != Form->WindowID())
            return;
        if (Event.window.event == SDL_WINDOWEVENT_EXPOSED)
            Form->PaintAll();
        else if (Event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            Form->HandleSizeChanged(Event.window.data1, Event.window.data2);
        else if (Event.window.event == SDL_WINDOWEVENT_CLOSE)
            Form->Close();
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        TMouseButton Button;
        if (!Form || Event.button.windowID != Form->WindowID() || !ToButton(Event.button.button, Button))
            return;
        TShiftState Shift = ModState(Uint16(SDL_GetModState()));
        if (Event.type == SDL_MOUSEBUTTONDOWN)
            Form->HandleMouseDown(Button, Shift, Event.button.x, Event.button.y);
        else
            Form->HandleMouseUp(Button, Shift, Event.button.x, Event.button.y);
        return;
    }
    case SDL_MOUSEMOTION:
        if (Form && Event.motion.windowID == Form->WindowID())
            Form->HandleMouseMove(MouseState(Event.motion.state), Event.motion.x, Event.motion.y);
        return;
    case SDL_KEYDOWN:
        if (Form) {
            std::uint16_t Key = VirtualKey(Event.key.keysym.sym);
            if (Key != 0)
                Form->HandleKeyDown(Key, ModState(Event.key.keysym.mod));
        }
        return;
    default:
        for (auto& Entry : FHandlers)
            if (Entry.first == Event.type) {
                Entry.second(Event);
                return;
            }
        return;
    }
}

std::uint32_t TApplication::RegisterEventType(std::function<void(const SDL_Event&)> Handler)
{
    Uint32 Type = SDL_RegisterEvents(1);
    if (Type == Uint32(-1))
        throw EOutOfResources("No event types left");
    FHandlers.emplace_back(Type, std::move(Handler));
    return Type;
}

void TApplication::MessageBox(const std::string& Caption, const std::string& Text)
{
    // The box holds the loop until it is answered: show the window as it is
    // now behind it rather than an unpainted one.
    if (MainForm && MainForm->Showing()) {
        try {
            MainForm->PaintAll();
        } catch (const std::exception&) {
        }
    }
    if (Headless.OnMessageBox) {
        Headless.OnMessageBox(Caption, Text);
        return;
    }
    SDL_Window* Parent = MainForm ? MainForm->Window() : nullptr;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Caption.c_str(), Text.c_str(), Parent) != 0)
        std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
}

void TApplication::ShowException(const std::exception& E)
{
    MessageBox(Title, WithFullStop(E.what()));
}

void TApplication::ShowStartupError(const std::exception& E)
{
    MessageBox("Application Error",
               WithFullStop("Exception " + ClassNameOf(E) + " in module " + Title + ": " + E.what()));
}

namespace {
TScreen TheScreen;
SDL_Rect DisplayBounds()
{
    SDL_DisplayMode Mode{};
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &Mode) == 0)
        return SDL_Rect{0, 0, Mode.w, Mode.h};
    return SDL_Rect{0, 0, 0, 0};
}
} // namespace

TScreen* Screen = &TheScreen;

int TScreen::Width() const { return Headless.ScreenWidth > 0 ? Headless.ScreenWidth : DisplayBounds().w; }
int TScreen::Height() const { return Headless.ScreenHeight > 0 ? Headless.ScreenHeight : DisplayBounds().h; }

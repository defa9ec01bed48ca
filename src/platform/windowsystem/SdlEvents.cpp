// SDL's input events in our own terms, the same under SDL 2 and 3: each
// SDL's Sdl::Translate reads its own events' fields and hands them here.
#include "windowsystem/SdlShared.h"

#include "windowsystem/Sdl.h"

namespace {

// Each mask covers the left and the right key, so either sets the flag; other modifiers, such as
// Caps Lock, are dropped.
TShiftState ModState(std::uint16_t Mod)
{
    TShiftState S;
    if (Mod & Sdl::ShiftKeys)
        S.insert(ssShift);
    if (Mod & Sdl::CtrlKeys)
        S.insert(ssCtrl);
    if (Mod & Sdl::AltKeys)
        S.insert(ssAlt);
    return S;
}

// Buttons is a bit mask of the buttons held, unlike the single button number ToButton takes. The
// modifiers are read from SDL at the call.
TShiftState MouseState(std::uint32_t Buttons)
{
    TShiftState S = ModState(std::uint16_t(SDL_GetModState()));
    if (Buttons & SDL_BUTTON_LMASK)
        S.insert(ssLeft);
    if (Buttons & SDL_BUTTON_RMASK)
        S.insert(ssRight);
    if (Buttons & SDL_BUTTON_MMASK)
        S.insert(ssMiddle);
    return S;
}

bool ToButton(std::uint8_t Button, TMouseButton& Out)
{
    switch (Button) {
    case SDL_BUTTON_LEFT: Out = mbLeft; return true;
    case SDL_BUTTON_RIGHT: Out = mbRight; return true;
    case SDL_BUTTON_MIDDLE: Out = mbMiddle; return true;
    default: return false;
    }
}

} // namespace

std::uint16_t VirtualKey(std::int32_t Sym)
{
    // Letters are their lower-case characters in both SDLs.
    if (Sym >= 'a' && Sym <= 'z')
        return std::uint16_t('A' + (Sym - 'a'));
    // A digit's key code is its character and its virtual key: 7 stays 55. Keypad digits have
    // other codes and end as 0.
    if (Sym >= std::int32_t(SDLK_0) && Sym <= std::int32_t(SDLK_9))
        return std::uint16_t(Sym);
    // SDL numbers F1 to F12 in one run, so F5 gives 112 + 4 = 116.
    if (Sym >= std::int32_t(SDLK_F1) && Sym <= std::int32_t(SDLK_F12))
        return std::uint16_t(112 + (Sym - std::int32_t(SDLK_F1)));
    switch (Sym) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case std::int32_t(SDLK_KP_ENTER): return 13;
    case SDLK_SPACE: return 32;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    case std::int32_t(SDLK_LEFT): return 37;
    case std::int32_t(SDLK_UP): return 38;
    case std::int32_t(SDLK_RIGHT): return 39;
    case std::int32_t(SDLK_DOWN): return 40;
    // Left and right share one code, so a KeyEvent does not tell which side was pressed.
    case std::int32_t(SDLK_LSHIFT):
    case std::int32_t(SDLK_RSHIFT): return 16;
    case std::int32_t(SDLK_LCTRL):
    case std::int32_t(SDLK_RCTRL): return 17;
    case std::int32_t(SDLK_LALT):
    case std::int32_t(SDLK_RALT): return 18;
    case SDLK_DELETE: return 46;
    case std::int32_t(SDLK_INSERT): return 45;
    case std::int32_t(SDLK_HOME): return 36;
    case std::int32_t(SDLK_END): return 35;
    case std::int32_t(SDLK_PAGEUP): return 33;
    case std::int32_t(SDLK_PAGEDOWN): return 34;
    default: return 0;
    }
}

// A button that ToButton refuses returns the event as constructed, with no window or position
// filled in.
TWindowEvent ButtonEvent(bool Down, std::uint32_t Window, std::uint8_t Button, int X, int Y)
{
    TWindowEvent Out;
    if (ToButton(Button, Out.Button)) {
        Out.Kind = Down ? TEventKind::ButtonDown : TEventKind::ButtonUp;
        Out.Window = Window;
        Out.X = X;
        Out.Y = Y;
        // Only modifiers go in here; PointerEvent adds the held buttons as well.
        Out.Shift = ModState(std::uint16_t(SDL_GetModState()));
    }
    return Out;
}

TWindowEvent PointerEvent(std::uint32_t Window, int X, int Y, std::uint32_t Buttons)
{
    TWindowEvent Out;
    Out.Kind = TEventKind::PointerMoved;
    Out.Window = Window;
    Out.X = X;
    Out.Y = Y;
    Out.Shift = MouseState(Buttons);
    return Out;
}

TWindowEvent KeyEvent(std::uint32_t Window, std::int32_t Sym, std::uint16_t Mod)
{
    TWindowEvent Out;
    // A key without a code leaves Key 0 and the kind as constructed.
    if ((Out.Key = VirtualKey(Sym)) != 0) {
        Out.Kind = TEventKind::KeyDown;
        Out.Window = Window;
        // The event's own modifiers, as those held now may have changed while it waited in the
        // queue.
        Out.Shift = ModState(Mod);
    }
    return Out;
}

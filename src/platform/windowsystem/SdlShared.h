// What the window system over SDL 2 and over SDL 3 share: SIGTERM while a
// box waits, the Wayland display's socket, input events in our terms.
#pragma once

#include "windowsystem/WindowSystem.h"

#include <cstdint>

// SIGTERM ends the program also while a modal box waits; otherwise the
// handler SDL installed before runs. Once, after SDL_Init.
void InstallTerminationHandler();

// Held while a modal box waits.
struct TModalBox {
    TModalBox();
    ~TModalBox();
    TModalBox(const TModalBox&) = delete;
    TModalBox& operator=(const TModalBox&) = delete;
};

// Whether the environment names a Wayland display, or the default one's
// socket is there: the one libwayland connects to.
bool WaylandSocketNamed();

// The desktop's virtual key code of an SDL key code (the same numbers in SDL
// 2 and 3), 0 for a key no window cares about.
std::uint16_t VirtualKey(std::int32_t Sym);

// Our events of what SDL's say, at X, Y in the window system's units, with
// the modifier keys of the key's own Mod, else those held now; of kind Other
// for a button or key no window cares about. Made in SdlEvents.cpp.
TWindowEvent ButtonEvent(bool Down, std::uint32_t Window, std::uint8_t Button, int X, int Y);
TWindowEvent PointerEvent(std::uint32_t Window, int X, int Y, std::uint32_t Buttons);
TWindowEvent KeyEvent(std::uint32_t Window, std::int32_t Sym, std::uint16_t Mod);

// What the window system over SDL 2 and over SDL 3 share: SIGTERM while a
// box waits, the Wayland display's socket, the desktop's key codes.
#pragma once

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

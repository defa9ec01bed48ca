// The least an SDL2 program does to show a full-screen window: what
// start_visible --against-bare holds the program's start-up against.
// SDL's video only, a borderless window over the whole screen, its surface
// filled with one colour once and shown; it waits for a key or the end.
// Usage: bare_window [--sdl-full-screen] [--gl-framebuffer]
//   By default a borderless window at the screen's size, which covers a bare
//   X server's screen as the program's window does, its surface the X11
//   driver's own shared-memory image, as the program's is.
//   --sdl-full-screen: SDL's own full screen (SDL_WINDOW_FULLSCREEN_DESKTOP),
//   which waits for the window manager's answer after mapping.
//   --gl-framebuffer: the surface as SDL gives it unasked, an OpenGL texture
//   (Mesa's software renderer where there is no GPU).
#include <SDL.h>

#include <cstdio>
#include <string_view>

// The colour the probe looks for at the corners and the middle.
constexpr Uint8 FillR = 0x20, FillG = 0xA0, FillB = 0x60;

int main(int Argc, char** Argv)
{
    bool SdlFullScreen = false, GlFramebuffer = false;
    for (int I = 1; I < Argc; ++I) {
        std::string_view A = Argv[I];
        if (A == "--sdl-full-screen")
            SdlFullScreen = true;
        else if (A == "--gl-framebuffer")
            GlFramebuffer = true;
        else {
            std::fprintf(stderr, "usage: bare_window [--sdl-full-screen] [--gl-framebuffer]\n");
            return 2;
        }
    }
    if (!GlFramebuffer)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Rect Screen{};
    if (SDL_GetDisplayBounds(0, &Screen) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    Uint32 Flags = SDL_WINDOW_BORDERLESS | (SdlFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Window* Window = SDL_CreateWindow("bare_window", Screen.x, Screen.y, Screen.w, Screen.h, Flags);
    SDL_Surface* Surface = Window ? SDL_GetWindowSurface(Window) : nullptr;
    if (!Surface) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(Surface, nullptr, SDL_MapRGB(Surface->format, FillR, FillG, FillB));
    SDL_UpdateWindowSurface(Window);
    for (SDL_Event E; SDL_WaitEvent(&E);) {
        if (E.type == SDL_QUIT || E.type == SDL_KEYDOWN)
            break;
        // Shown again after a hiding: its pixels once more.
        if (E.type == SDL_WINDOWEVENT && E.window.event == SDL_WINDOWEVENT_EXPOSED)
            SDL_UpdateWindowSurface(Window);
    }
    SDL_DestroyWindow(Window);
    SDL_Quit();
    return 0;
}

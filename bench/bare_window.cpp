// The least an SDL program does to show a full-screen window, on the SDL
// the program runs on (SDL 2 or 3, CHESS_SDL): what
// start_visible --against-bare holds the program's start-up against.
// SDL's video only, a borderless window over the whole screen, its surface
// filled with one colour once and shown; it waits for a key or the end.
// Usage: bare_window [--sdl-full-screen] [--gl-framebuffer]
//   By default a borderless window at the screen's size, which covers a bare
//   X server's screen as the program's window does, its surface the X11
//   driver's own shared-memory image, as the program's is.
//   --sdl-full-screen: SDL's own full screen over the desktop, which waits
//   for the window manager's answer after mapping.
//   --gl-framebuffer: the surface as SDL gives it unasked, an OpenGL texture
//   (Mesa's software renderer where there is no GPU).
#if CHESS_SDL == 3
#include <SDL3/SDL.h>
#else
#include <SDL.h>
#endif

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
#if CHESS_SDL == 3
    // As the program's window: high pixel density, over the whole screen.
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Rect Screen{};
    if (!SDL_GetDisplayBounds(SDL_GetPrimaryDisplay(), &Screen)) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WindowFlags Flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIGH_PIXEL_DENSITY |
                            (SdlFullScreen ? SDL_WINDOW_FULLSCREEN : 0);
    SDL_PropertiesID Create = SDL_CreateProperties();
    SDL_SetStringProperty(Create, SDL_PROP_WINDOW_CREATE_TITLE_STRING, "bare_window");
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_X_NUMBER, Screen.x);
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_Y_NUMBER, Screen.y);
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, Screen.w);
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, Screen.h);
    SDL_SetNumberProperty(Create, SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER, Sint64(Flags));
    SDL_Window* Window = SDL_CreateWindowWithProperties(Create);
    SDL_DestroyProperties(Create);
    SDL_Surface* Surface = Window ? SDL_GetWindowSurface(Window) : nullptr;
    if (!Surface) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillSurfaceRect(Surface, nullptr, SDL_MapSurfaceRGB(Surface, FillR, FillG, FillB));
    SDL_UpdateWindowSurface(Window);
    for (SDL_Event E; SDL_WaitEvent(&E);) {
        if (E.type == SDL_EVENT_QUIT || E.type == SDL_EVENT_KEY_DOWN)
            break;
        // Shown again after a hiding: its pixels once more.
        if (E.type == SDL_EVENT_WINDOW_EXPOSED)
            SDL_UpdateWindowSurface(Window);
    }
#else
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
#endif
    SDL_DestroyWindow(Window);
    SDL_Quit();
    return 0;
}

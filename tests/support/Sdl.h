// The SDL of the build (CHESS_SDL, 2 or 3) as the tests use it: input pushed
// onto its real event queue, so that it takes a user's path through the
// window system; the modifier keys by names both SDLs share; windows looked
// at from outside; and Windows bitmaps read and written through SDL's own
// code, beside the program's.
#pragma once

#if CHESS_SDL == 3
#include <SDL3/SDL.h>
#else
#include <SDL.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Left-hand modifiers, as a press of each comes. Buttons (SDL_BUTTON_LEFT...)
// and key codes (SDLK_ESCAPE, 'q'...) are the same in both SDLs.
#if CHESS_SDL == 3
inline constexpr SDL_Keymod ModNone = SDL_KMOD_NONE, ModShift = SDL_KMOD_LSHIFT, ModCtrl = SDL_KMOD_LCTRL,
                            ModAlt = SDL_KMOD_LALT;
#else
inline constexpr SDL_Keymod ModNone = KMOD_NONE, ModShift = KMOD_LSHIFT, ModCtrl = KMOD_LCTRL, ModAlt = KMOD_LALT;
#endif

// Little-endian sample formats, in SDL's numbering (the same in both).
#if CHESS_SDL == 3
inline constexpr Uint16 SamplesS16LE = SDL_AUDIO_S16LE, SamplesF32LE = SDL_AUDIO_F32LE, SamplesS32LE = SDL_AUDIO_S32LE;
#else
inline constexpr Uint16 SamplesS16LE = AUDIO_S16LSB, SamplesF32LE = AUDIO_F32LSB, SamplesS32LE = AUDIO_S32LSB;
#endif

namespace TestSdl {

// A press or release of Button at a point of the window in SDL's window
// coordinates, Clicks the count of quick presses it ends.
inline void PushButton(std::uint32_t Window, bool Down, int X, int Y, Uint8 Button, Uint8 Clicks = 1)
{
    SDL_Event E{};
#if CHESS_SDL == 3
    E.type = Down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    E.button.down = Down;
    E.button.x = float(X);
    E.button.y = float(Y);
#else
    E.type = Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    E.button.state = Down ? SDL_PRESSED : SDL_RELEASED;
    E.button.x = X;
    E.button.y = Y;
#endif
    E.button.windowID = Window;
    E.button.button = Button;
    E.button.clicks = Clicks;
    SDL_PushEvent(&E);
}

// The pointer moved to a point, no button down.
inline void PushMotion(std::uint32_t Window, int X, int Y)
{
    SDL_Event E{};
#if CHESS_SDL == 3
    E.type = SDL_EVENT_MOUSE_MOTION;
    E.motion.x = float(X);
    E.motion.y = float(Y);
#else
    E.type = SDL_MOUSEMOTION;
    E.motion.x = X;
    E.motion.y = Y;
#endif
    E.motion.windowID = Window;
    SDL_PushEvent(&E);
}

// A key pressed with these modifiers held.
inline void PushKey(std::uint32_t Window, SDL_Keycode Key, SDL_Keymod Mods = ModNone)
{
    SDL_Event E{};
#if CHESS_SDL == 3
    E.type = SDL_EVENT_KEY_DOWN;
    E.key.down = true;
    E.key.key = Key;
    E.key.mod = Mods;
#else
    E.type = SDL_KEYDOWN;
    E.key.state = SDL_PRESSED;
    E.key.keysym.sym = Key;
    E.key.keysym.mod = Uint16(Mods);
#endif
    E.key.windowID = Window;
    SDL_PushEvent(&E);
}

// What the window system says of a window. Resized: the window's new size
// in its pixels (Width, Height).
enum class TWindowNews { Exposed, FocusLost, FocusGained, Resized };

inline void PushWindowNews(std::uint32_t Window, TWindowNews News, int Width = 0, int Height = 0)
{
    SDL_Event E{};
#if CHESS_SDL == 3
    switch (News) {
    case TWindowNews::Exposed: E.type = SDL_EVENT_WINDOW_EXPOSED; break;
    case TWindowNews::FocusLost: E.type = SDL_EVENT_WINDOW_FOCUS_LOST; break;
    case TWindowNews::FocusGained: E.type = SDL_EVENT_WINDOW_FOCUS_GAINED; break;
    case TWindowNews::Resized: E.type = SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED; break;
    }
#else
    E.type = SDL_WINDOWEVENT;
    switch (News) {
    case TWindowNews::Exposed: E.window.event = SDL_WINDOWEVENT_EXPOSED; break;
    case TWindowNews::FocusLost: E.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case TWindowNews::FocusGained: E.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case TWindowNews::Resized: E.window.event = SDL_WINDOWEVENT_SIZE_CHANGED; break;
    }
#endif
    E.window.windowID = Window;
    E.window.data1 = Width;
    E.window.data2 = Height;
    SDL_PushEvent(&E);
}

// Events of the program's own kinds (notices) waiting in the queue.
inline int PendingUserEvents()
{
    SDL_PumpEvents();
#if CHESS_SDL == 3
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_USER, SDL_EVENT_LAST);
#else
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT);
#endif
}

// Sets Name to Value, or removes it for nullptr: in the process's
// environment, and in the copy of it SDL 3 took when it first read one.
inline void SetEnv(const char* Name, const char* Value)
{
    if (Value)
        setenv(Name, Value, 1);
    else
        unsetenv(Name);
#if CHESS_SDL == 3
    if (Value)
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), Name, Value, true);
    else
        SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), Name);
#endif
}

// Whether SDL's video or audio runs now.
inline bool VideoRuns() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
inline bool AudioRuns() { return SDL_WasInit(SDL_INIT_AUDIO) != 0; }

// Asks the window system for a new size of a window, in window coordinates.
inline void ResizeWindow(std::uint32_t Window, int Width, int Height)
{
    SDL_SetWindowSize(SDL_GetWindowFromID(Window), Width, Height);
}

// The memory of a window's own surface (what SDL shows), null with SDL's
// reason; and one pixel of it.
inline const void* WindowSurface(std::uint32_t Window)
{
    SDL_Surface* S = SDL_GetWindowSurface(SDL_GetWindowFromID(Window));
    return S ? S->pixels : nullptr;
}
inline bool WindowSurfacePixel(std::uint32_t Window, int X, int Y, Uint8& R, Uint8& G, Uint8& B)
{
    SDL_Surface* S = SDL_GetWindowSurface(SDL_GetWindowFromID(Window));
    if (!S || X < 0 || Y < 0 || X >= S->w || Y >= S->h)
        return false;
#if CHESS_SDL == 3
    return SDL_ReadSurfacePixel(S, X, Y, &R, &G, &B, nullptr);
#else
    Uint32 V = 0;
    std::memcpy(&V, static_cast<Uint8*>(S->pixels) + Y * S->pitch + X * S->format->BytesPerPixel,
                S->format->BytesPerPixel);
    SDL_GetRGB(V, S->format, &R, &G, &B);
    return true;
#endif
}

// A picture as SDL reads and writes Windows bitmaps: pixels 0x00RRGGBB, row
// by row from the top.
struct TBmp {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
    int Bits = 0;       // bits per pixel of the file read
    std::string Error;  // why it could not be read
    explicit operator bool() const { return Error.empty() && Width > 0; }
    std::uint32_t& At(int X, int Y) { return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)]; }
    std::uint32_t At(int X, int Y) const { return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)]; }
};

namespace Detail {

#if CHESS_SDL == 3
inline constexpr SDL_PixelFormat Xrgb = SDL_PIXELFORMAT_XRGB8888;
inline void Free(SDL_Surface* S) { SDL_DestroySurface(S); }
#else
inline constexpr Uint32 Xrgb = SDL_PIXELFORMAT_RGB888;
inline void Free(SDL_Surface* S) { SDL_FreeSurface(S); }
#endif

inline TBmp FromSurface(SDL_Surface* Loaded)
{
    TBmp Out;
    if (!Loaded) {
        Out.Error = SDL_GetError();
        return Out;
    }
#if CHESS_SDL == 3
    Out.Bits = SDL_BITSPERPIXEL(Loaded->format);
    SDL_Surface* C = SDL_ConvertSurface(Loaded, Xrgb);
#else
    Out.Bits = Loaded->format->BitsPerPixel;
    SDL_Surface* C = SDL_ConvertSurfaceFormat(Loaded, Xrgb, 0);
#endif
    Free(Loaded);
    if (!C) {
        Out.Error = SDL_GetError();
        return Out;
    }
    Out.Width = C->w;
    Out.Height = C->h;
    Out.Pixels.resize(std::size_t(C->w) * std::size_t(C->h));
    for (int Y = 0; Y < C->h; ++Y)
        std::memcpy(&Out.At(0, Y), static_cast<const Uint8*>(C->pixels) + Y * C->pitch, std::size_t(C->w) * 4);
    Free(C);
    return Out;
}

// A surface over the picture's pixels, 24 bits a pixel when Packed.
inline SDL_Surface* ToSurface(const TBmp& Picture, bool Packed)
{
#if CHESS_SDL == 3
    SDL_Surface* S = SDL_CreateSurfaceFrom(Picture.Width, Picture.Height, Xrgb,
                                           const_cast<std::uint32_t*>(Picture.Pixels.data()), Picture.Width * 4);
    if (!Packed || !S)
        return S;
    SDL_Surface* P = SDL_ConvertSurface(S, SDL_PIXELFORMAT_BGR24);
#else
    SDL_Surface* S = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(Picture.Pixels.data()),
                                                        Picture.Width, Picture.Height, 32, Picture.Width * 4, Xrgb);
    if (!Packed || !S)
        return S;
    SDL_Surface* P = SDL_ConvertSurfaceFormat(S, SDL_PIXELFORMAT_BGR24, 0);
#endif
    Free(S);
    return P;
}

} // namespace Detail

inline TBmp LoadBmp(const std::filesystem::path& File)
{
    TBmp Out = Detail::FromSurface(SDL_LoadBMP(File.c_str()));
    if (!Out.Error.empty())
        Out.Error = File.string() + ": " + Out.Error;
    return Out;
}

inline TBmp LoadBmp(const void* Bytes, std::size_t Size)
{
#if CHESS_SDL == 3
    return Detail::FromSurface(SDL_LoadBMP_IO(SDL_IOFromConstMem(Bytes, Size), true));
#else
    return Detail::FromSurface(SDL_LoadBMP_RW(SDL_RWFromConstMem(Bytes, int(Size)), 1));
#endif
}

// A picture of one colour.
inline TBmp SolidPicture(int Width, int Height, Uint8 R, Uint8 G, Uint8 B)
{
    TBmp Out;
    Out.Width = Width;
    Out.Height = Height;
    Out.Pixels.assign(std::size_t(Width) * std::size_t(Height), std::uint32_t(R) << 16 | std::uint32_t(G) << 8 | B);
    return Out;
}

// Saved as SDL saves a picture without alpha; false with SDL's reason in Error.
inline bool SaveBmp(const TBmp& Picture, const std::filesystem::path& File, std::string& Error)
{
    SDL_Surface* S = Detail::ToSurface(Picture, false);
#if CHESS_SDL == 3
    const bool Saved = S && SDL_SaveBMP(S, File.c_str());
#else
    const bool Saved = S && SDL_SaveBMP(S, File.c_str()) == 0;
#endif
    if (!Saved)
        Error = SDL_GetError();
    if (S)
        Detail::Free(S);
    return Saved;
}

// The bytes of a 24-bit bottom-up Windows bitmap of the picture, as SDL
// writes it.
inline std::string Bmp24Bytes(const TBmp& Picture)
{
    SDL_Surface* S = Detail::ToSurface(Picture, true);
    if (!S)
        return {};
    std::string Out(std::size_t(54 + Picture.Width * Picture.Height * 4 + 1024), '\0');
#if CHESS_SDL == 3
    SDL_IOStream* Io = SDL_IOFromMem(Out.data(), Out.size());
    SDL_SaveBMP_IO(S, Io, false);
    Out.resize(std::size_t(SDL_TellIO(Io)));
    SDL_CloseIO(Io);
#else
    SDL_RWops* Rw = SDL_RWFromMem(Out.data(), int(Out.size()));
    SDL_SaveBMP_RW(S, Rw, 0);
    Out.resize(std::size_t(SDL_RWtell(Rw)));
    SDL_RWclose(Rw);
#endif
    Detail::Free(S);
    return Out;
}

} // namespace TestSdl

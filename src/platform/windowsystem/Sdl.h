// The SDL of the build (CHESS_SDL, 2 or 3) for the window system's files
// that both share. What the two spell differently and those files need is
// said once here, and made in SdlWindowSystem2.cpp or SdlWindowSystem3.cpp.
#pragma once

#if CHESS_SDL == 3
#include <SDL3/SDL.h>
#else
#include <SDL.h>
#endif

#include "windowsystem/WindowSystem.h"
#include "core/Types.h"

#include <cstdint>
#include <optional>
#include <string>

class TQuirks;

namespace Sdl {

// ---- the start

// Before SDL's video starts: the drivers it is to try, and the one the user
// asked for by name (null for none).
const char* ChooseDriver();
// SDL's video started; false with SDL's reason.
bool InitVideo();
// Once started: the window system's unit in the window's pixels.
int PixelsPerUnit(TQuirks& Quirks);
// Once started: no text input, which SDL 2 starts with its video and an
// input method would see each key of.
void StopTextInput();
// Once started: the first display's size in the window's pixels, and its
// dots per inch where SDL knows them.
void ReadScreen(int PixelsPerUnit, TScreenInfo& Info);

// ---- events

// SDL's own event (a window's, the pointer's, a key's) in our terms; of
// kind Other where no window cares about it.
TWindowEvent Translate(const SDL_Event& E);
// The bits of SDL's key modifiers for either Shift, Ctrl or Alt key.
extern const std::uint16_t ShiftKeys, CtrlKeys, AltKeys;
// A new event type of our own; 0 where SDL has none left.
std::uint32_t NewEventType();

// ---- windows

// A new hidden, borderless window over the first display, of the output's
// own pixels where it has more than SDL's units, with Flags beside; null
// with SDL's reason.
SDL_Window* NewWindow(std::uint64_t Flags);
void SetFrame(SDL_Window* Window, bool Bordered, bool Resizable);
// The window moved to Place and sized to Size, in the window system's units,
// each only where given and other than it is.
void PlaceWindow(SDL_Window* Window, const std::optional<TPoint>& Place, const std::optional<TPoint>& Size);
// The window's size in the window system's units (SDL 2's window
// coordinates, SDL 3's pixels).
void WindowSize(SDL_Window* Window, int& Width, int& Height);
// The X11 display (a Display*) and window of a window; false where it is
// not an X11 one.
bool X11Window(SDL_Window* Window, void*& Display, unsigned long& Id);
// The first display's desktop in the window system's units and its largest
// mode; false where the two cannot differ or SDL cannot say.
bool DisplayModes(int& DesktopWidth, int& DesktopHeight, int& LargestWidth, int& LargestHeight);
// SDL's own full screen over the desktop, or none.
void FullScreen(SDL_Window* Window, bool On);
// Whether SDL's own full screen on X11 waits for the window manager.
bool X11FullScreenWaits();
// SDL's error box over Parent (or none), shown until it is closed.
void ShowErrorBox(const std::string& Caption, const std::string& Text, SDL_Window* Parent);

// ---- pictures

// A pixel format as SDL's calls take it (SDL 3's SDL_PixelFormat, SDL 2's
// enumeration); both call ours, 32-bit x R G B, SDL_PIXELFORMAT_XRGB8888.
using TPixelFormat = decltype(SDL_PIXELFORMAT_XRGB8888);
TPixelFormat SurfaceFormat(const SDL_Surface* Surface);
int BytesPerPixel(const SDL_Surface* Surface);
// A surface over the caller's RGBA pixels (bytes R, G, B, A), freed with
// FreeSurface; null with SDL's reason.
SDL_Surface* RgbaSurface(std::uint8_t* Pixels, int Width, int Height);
void FreeSurface(SDL_Surface* Surface);
// The window's renderer: SDL's software one, or the one it picks; null with
// SDL's reason.
SDL_Renderer* NewRenderer(SDL_Window* Window, bool Software);
// The texture, Width by Height, copied over the renderer's whole output:
// under SDL 2, whose output at a fractional scale has other pixels than the
// picture's, stretched over them rather than cut; under SDL 3 pixel for pixel.
void CopyTexture(SDL_Renderer* Renderer, SDL_Texture* Texture, int Width, int Height);

// An environment variable set where it is not set yet, where SDL reads it.
void SetEnvDefault(const char* Name, const char* Value);

} // namespace Sdl

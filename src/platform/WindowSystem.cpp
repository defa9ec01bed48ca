/*
 * Ties a window to the desktop through SDL and Xlib: its class, icon, title and full-screen state.
 * The application id goes through environment variables that SDL reads, so it has to be set before
 * SDL_Init, as TApplication::Initialize does. The other steps need an existing window; those that
 * talk to Xlib first get the display and window handle from X11Window and do nothing on another
 * window system. Embedded PNG icons become RGBA surfaces, which feed both SDL's icon call and the
 * X11 icon property.
 */
#include "WindowSystem.h"

#include "Graphics.h"
#include "Icons.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using TSurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Info may be used only after a true result. A null window gives false.
bool X11Window(SDL_Window* Window, SDL_SysWMinfo& Info)
{
    // SDL fills the structure only if it already carries the version the caller was compiled with.
    SDL_VERSION(&Info.version);
    // The call succeeds on Wayland too, where the x11 handles in Info would be meaningless, hence
    // the subsystem check.
    return Window && SDL_GetWindowWMInfo(Window, &Info) && Info.subsystem == SDL_SYSWM_X11;
}

// The icon nearest to 64 pixels: what SDL hands to window systems that take one.
const TEmbeddedIcon* PreferredIcon()
{
    const TEmbeddedIcon* Best = nullptr;
    for (std::size_t I = 0; I < EmbeddedIconCount; ++I) {
        const TEmbeddedIcon& Icon = EmbeddedIcons[I];
        // The strict comparison keeps the earlier entry on a tie: of 48 and 80, both 16 away, the
        // first listed wins. The result is null only for an empty table.
        if (!Best || std::abs(Icon.Size - 64) < std::abs(Best->Size - 64))
            Best = &Icon;
    }
    return Best;
}

} // namespace

// Returns a new surface that the caller must free, or null when the data cannot be read or no
// surface can be made.
SDL_Surface* DecodePng(const void* Data, std::size_t Size)
{
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Image, Data, Size))
        return nullptr;
    // Set between the two read calls, so that libpng converts whatever the file holds to four
    // bytes per pixel.
    Image.format = PNG_FORMAT_RGBA;
    SDL_Surface* S = SDL_CreateRGBSurfaceWithFormat(0, int(Image.width), int(Image.height), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    if (!S) {
        png_image_free(&Image);
        return nullptr;
    }
    // The stride counts components, one byte each in this format, so the surface's pitch fits
    // unchanged.
    if (!png_image_finish_read(&Image, nullptr, S->pixels, S->pitch, nullptr)) {
        png_image_free(&Image);
        SDL_FreeSurface(S);
        return nullptr;
    }
    return S;
}

// The final 0 keeps a value already in the environment, so the user can choose another class.
void SetApplicationId()
{
    // SDL2 reads the first two; SDL3 (under sdl2-compat) its app id.
    for (const char* Name : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS", "SDL_APP_ID"})
        SDL_setenv(Name, APP_ID, 0);
}

namespace {

void SetClassHint(SDL_Window* Window)
{
    SDL_SysWMinfo Info;
    if (!X11Window(Window, Info))
        return;
    // The user's own class, where SDL was given one, stays.
    const char* Class = SDL_getenv("SDL_VIDEO_X11_WMCLASS");
    std::string Name = Class && *Class ? Class : APP_ID;
    // XClassHint takes writable pointers, hence the local string; instance and class name are the
    // same.
    XClassHint Hint{Name.data(), Name.data()};
    XSetClassHint(Info.info.x11.display, Info.info.x11.window, &Hint);
    XFlush(Info.info.x11.display);
}

void SetWindowIcon(SDL_Window* Window)
{
    const TEmbeddedIcon* Preferred = PreferredIcon();
    if (!Window || !Preferred)
        return;
    TSurfacePtr One(DecodePng(Preferred->Png, Preferred->Length), &SDL_FreeSurface);
    if (One)
        SDL_SetWindowIcon(Window, One.get());

    SDL_SysWMinfo Info;
    if (!X11Window(Window, Info))
        return;
    // _NET_WM_ICON holds any number of sizes; panels and switchers pick theirs.
    // Format 32 means C longs, ARGB each.
    std::vector<unsigned long> Cardinals;
    for (std::size_t I = 0; I < EmbeddedIconCount; ++I) {
        const TEmbeddedIcon& Icon = EmbeddedIcons[I];
        // A 256 pixel icon alone would add 2 + 256 * 256 = 65538 values; 128 still passes.
        if (Icon.Size > 128)
            continue;
        TSurfacePtr S(DecodePng(Icon.Png, Icon.Length), &SDL_FreeSurface);
        if (!S)
            continue;
        Cardinals.push_back(static_cast<unsigned long>(S->w));
        Cardinals.push_back(static_cast<unsigned long>(S->h));
        for (int Y = 0; Y < S->h; ++Y) {
            const Uint8* Row = static_cast<const Uint8*>(S->pixels) + Y * S->pitch;
            for (int X = 0; X < S->w; ++X) {
                const Uint8* P = Row + 4 * X;
                // The surface holds R, G, B, A bytes: opaque red 255, 0, 0, 255 becomes
                // 0xFFFF0000. Widening before the shift keeps a high alpha from overflowing int.
                Cardinals.push_back((unsigned long)(P[3]) << 24 | (unsigned long)(P[0]) << 16 |
                                    (unsigned long)(P[1]) << 8 | P[2]);
            }
        }
    }
    if (Cardinals.empty())
        return;
    Display* D = Info.info.x11.display;
    Atom NetWmIcon = XInternAtom(D, "_NET_WM_ICON", False);
    XChangeProperty(D, Info.info.x11.window, NetWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Cardinals.data()), int(Cardinals.size()));
    XFlush(D);
}

} // namespace

void IdentifyWindow(SDL_Window* Window)
{
    SetClassHint(Window);
    SetWindowIcon(Window);
}

void SetNativeTitle(SDL_Window* Window, const std::string& Title)
{
    SDL_SysWMinfo Info;
    if (!X11Window(Window, Info))
        return;
    Display* D = Info.info.x11.display;
    Atom Utf8 = XInternAtom(D, "UTF8_STRING", False);
    for (Atom Property : {XA_WM_NAME, XA_WM_ICON_NAME})
        XChangeProperty(D, Info.info.x11.window, Property, Utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(Title.data()), int(Title.size()));
    XFlush(D);
}

// True means the request was sent, not that the window manager has followed it; false means this
// is no X11 window and nothing was done.
bool RequestX11FullScreen(SDL_Window* Window, bool On)
{
    SDL_SysWMinfo Info;
    if (!X11Window(Window, Info))
        return false;
    Display* D = Info.info.x11.display;
    ::Window W = Info.info.x11.window;
    Atom State = XInternAtom(D, "_NET_WM_STATE", False);
    Atom FullScreen = XInternAtom(D, "_NET_WM_STATE_FULLSCREEN", False);
    XWindowAttributes Attributes{};
    XGetWindowAttributes(D, W, &Attributes);
    if (Attributes.map_state != IsUnmapped) {
        // A mapped window asks the window manager, which changes the property.
        XEvent E{};
        E.xclient.type = ClientMessage;
        E.xclient.window = W;
        E.xclient.message_type = State;
        E.xclient.format = 32;
        E.xclient.data.l[0] = On ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
        E.xclient.data.l[1] = long(FullScreen);
        E.xclient.data.l[3] = 1;  // from an application
        // Goes to the root window with these masks because that is where the window manager
        // listens for such requests.
        XSendEvent(D, DefaultRootWindow(D), False, SubstructureNotifyMask | SubstructureRedirectMask, &E);
    } else {
        // Before mapping, the property itself is the request.
        std::vector<Atom> Atoms;
        Atom Type = None;
        int Format = 0;
        unsigned long Count = 0, After = 0;
        unsigned char* Data = nullptr;
        if (XGetWindowProperty(D, W, State, 0, 64, False, XA_ATOM, &Type, &Format, &Count, &After, &Data) == Success &&
            Data) {
            const Atom* Old = reinterpret_cast<const Atom*>(Data);
            // Other states survive and full screen is dropped first, so turning it on twice still
            // lists it once, and turning it off just leaves it out.
            for (unsigned long I = 0; I < Count; ++I)
                if (Old[I] != FullScreen)
                    Atoms.push_back(Old[I]);
            XFree(Data);
        }
        if (On)
            Atoms.push_back(FullScreen);
        XChangeProperty(D, W, State, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(Atoms.data()),
                        int(Atoms.size()));
    }
    XFlush(D);
    return true;
}

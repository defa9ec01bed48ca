// X11: what SDL leaves undone, in Xlib. Each call does nothing when the
// window is not an X11 one.
#include "windowsystem/Quirks.h"

#include "windowsystem/Sdl.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace {

bool Native(SDL_Window* Window, Display*& D, ::Window& W)
{
    void* Display = nullptr;
    unsigned long Id = 0;
    if (!Sdl::X11Window(Window, Display, Id) || !Display || !Id)
        return false;
    D = static_cast<::Display*>(Display);
    W = ::Window(Id);
    return true;
}

bool SetTitle(SDL_Window* Window, const std::string& Title)
{
    Display* D;
    ::Window W;
    if (!Native(Window, D, W))
        return false;
    Atom Utf8 = XInternAtom(D, "UTF8_STRING", False);
    for (Atom Property : {XA_WM_NAME, XA_WM_ICON_NAME})
        XChangeProperty(D, W, Property, Utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(Title.data()),
                        int(Title.size()));
    XFlush(D);
    return true;
}

bool SetClass(SDL_Window* Window, const std::string& Name)
{
    Display* D;
    ::Window W;
    if (!Native(Window, D, W))
        return false;
    std::string Copy = Name;
    XClassHint Hint{Copy.data(), Copy.data()};
    XSetClassHint(D, W, &Hint);
    XFlush(D);
    return true;
}

bool SetIcons(SDL_Window* Window, const std::vector<unsigned long>& Cardinals)
{
    Display* D;
    ::Window W;
    if (!Native(Window, D, W))
        return false;
    // Format 32 means C longs.
    Atom NetWmIcon = XInternAtom(D, "_NET_WM_ICON", False);
    XChangeProperty(D, W, NetWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Cardinals.data()), int(Cardinals.size()));
    XFlush(D);
    return true;
}

// Without waiting for the window manager's answer, as SDL does for 100 ms
// each time the window is shown.
bool RequestFullScreen(SDL_Window* Window, bool On)
{
    Display* D;
    ::Window W;
    if (!Native(Window, D, W))
        return false;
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

// _NET_WM_ICON: width, height and ARGB pixels of each size, as C longs.
std::vector<unsigned long> Cardinals(const std::vector<TIconImage>& Icons)
{
    std::vector<unsigned long> Out;
    for (const TIconImage& I : Icons) {
        Out.push_back(static_cast<unsigned long>(I.Width));
        Out.push_back(static_cast<unsigned long>(I.Height));
        for (int At = 0; At < I.Width * I.Height; ++At) {
            const std::uint8_t* P = I.Rgba + 4 * At;
            Out.push_back((unsigned long)(P[3]) << 24 | (unsigned long)(P[0]) << 16 | (unsigned long)(P[1]) << 8 | P[2]);
        }
    }
    return Out;
}

class TX11Quirks : public TQuirks {
public:
    // Asked without waiting where SDL would wait.
    void RequestFullScreen(SDL_Window* Window, bool On) override
    {
        if (!Sdl::X11FullScreenWaits() || !::RequestFullScreen(Window, On))
            TQuirks::RequestFullScreen(Window, On);
    }
    // SDL types the title STRING, which cannot hold Cyrillic.
    void SetTitle(SDL_Window* Window, const std::string& Title) override { ::SetTitle(Window, Title); }
    // SDL3 puts the program file's name in the first part of WM_CLASS.
    void SetClass(SDL_Window* Window, const std::string& Name) override { ::SetClass(Window, Name); }
    // Panels and switchers pick their size from all of them.
    void SetIcons(SDL_Window* Window, const std::vector<TIconImage>& Icons) override
    {
        std::vector<unsigned long> All = Cardinals(Icons);
        if (!All.empty())
            ::SetIcons(Window, All);
    }
};

} // namespace

std::unique_ptr<TQuirks> X11Quirks(const std::string& Driver)
{
    if (Driver != "x11")
        return nullptr;
    return std::make_unique<TX11Quirks>();
}

// A connection of the test's own to an X server: screenshots as pictures,
// window properties, the window manager and the windows it manages.
// Include it after gtest: Xlib's macros (None, Bool, Status) spoil its names.
#pragma once

#include "support/Image.h"
#include "core/Types.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TXProperty {
    std::string Type;                 // the property's type name
    std::vector<unsigned char> Text;  // format 8
    std::vector<unsigned long> Items; // format 32, as Xlib gives them: sign-extended longs
};

class TXDisplay {
public:
    explicit TXDisplay(const std::string& Name)
    {
        // A window that goes between two requests is not an error worth dying for.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
        D = XOpenDisplay(Name.c_str());
    }
    ~TXDisplay()
    {
        if (D)
            XCloseDisplay(D);
    }
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    bool Valid() const { return D != nullptr; }
    Window Root() const { return DefaultRootWindow(D); }
    int Width() const { return DisplayWidth(D, 0); }
    int Height() const { return DisplayHeight(D, 0); }
    Atom A(const char* Name) const { return XInternAtom(D, Name, False); }

    // The root window's pixels, what every window shows included.
    TImage Shot() const { return Shot(Rect(0, 0, Width(), Height())); }
    TImage Shot(TRect Area) const
    {
        XImage* X = XGetImage(D, Root(), Area.Left, Area.Top, unsigned(Area.Width()), unsigned(Area.Height()), AllPlanes, ZPixmap);
        if (!X)
            return {};
        auto Shift = [](unsigned long Mask) {
            int S = 0;
            while (Mask && !(Mask & 1)) {
                Mask >>= 1;
                ++S;
            }
            return S;
        };
        int RS = Shift(X->red_mask), GS = Shift(X->green_mask), BS = Shift(X->blue_mask);
        TImage I(X->width, X->height);
        for (int Y = 0; Y < X->height; ++Y)
            for (int XX = 0; XX < X->width; ++XX) {
                unsigned long V = XGetPixel(X, XX, Y);
                I.Set(XX, Y, RGB(std::uint8_t((V & X->red_mask) >> RS), std::uint8_t((V & X->green_mask) >> GS),
                                 std::uint8_t((V & X->blue_mask) >> BS)));
            }
        XDestroyImage(X);
        return I;
    }

    std::optional<TXProperty> Get(Window W, const char* Name) const
    {
        Atom Type = None;
        int Format = 0;
        unsigned long N = 0, After = 0;
        unsigned char* Data = nullptr;
        if (XGetWindowProperty(D, W, A(Name), 0, 1 << 24, False, AnyPropertyType, &Type, &Format, &N, &After, &Data) != Success ||
            Type == None) {
            if (Data)
                XFree(Data);
            return std::nullopt;
        }
        TXProperty P;
        P.Type = AtomName(Type);
        if (Format == 8)
            P.Text.assign(Data, Data + N);
        else if (Format == 32)
            P.Items.assign(reinterpret_cast<unsigned long*>(Data), reinterpret_cast<unsigned long*>(Data) + N);
        XFree(Data);
        return P;
    }

    std::string AtomName(unsigned long Atom_) const
    {
        char* N = XGetAtomName(D, Atom(Atom_));
        std::string S = N ? N : "";
        if (N)
            XFree(N);
        return S;
    }

    // A window manager that says so in the EWMH way.
    bool ManagerRuns() const
    {
        auto Check = Get(Root(), "_NET_SUPPORTING_WM_CHECK");
        if (!Check || Check->Items.empty())
            return false;
        auto Self = Get(Window(Check->Items[0]), "_NET_SUPPORTING_WM_CHECK");
        return Self && !Self->Items.empty() && Self->Items[0] == Check->Items[0];
    }

    // The managed window of a process (from _NET_CLIENT_LIST), or 0.
    Window ClientOf(pid_t Pid) const
    {
        auto List = Get(Root(), "_NET_CLIENT_LIST");
        if (!List)
            return 0;
        for (unsigned long W : List->Items) {
            auto P = Get(Window(W), "_NET_WM_PID");
            if (P && !P->Items.empty() && pid_t(P->Items[0]) == Pid)
                return Window(W);
        }
        return 0;
    }

    // Where a window's own area stands on the screen.
    TRect Bounds(Window W) const
    {
        XWindowAttributes At{};
        Window Child = 0;
        int X = 0, Y = 0;
        if (!XGetWindowAttributes(D, W, &At) || !XTranslateCoordinates(D, W, Root(), 0, 0, &X, &Y, &Child))
            return {};
        return Rect(X, Y, X + At.width, Y + At.height);
    }

    ::Display* D = nullptr;
};

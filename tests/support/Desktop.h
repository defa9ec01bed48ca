// Desktops of the test's own around the program: a session bus, and on an X
// server a window manager with a tint2 panel of one colour at the bottom.
// Include it after gtest (it holds X11.h).
#pragma once

#include "support/Image.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "core/Types.h"
#include "support/X11.h"

#include <cstdio>
#include <string>
#include <vector>

// A session bus: window managers need one (xfwm4 reads its settings through
// xfconfd), and without it GLib and SDL would autolaunch buses that outlive
// the test.
class TSessionBus {
public:
    std::string Start(const TScratch& S)
    {
        fs::path Socket = S.Path / "bus";
        Address = StartForLine(Process,
                               {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--address=unix:path=" + Socket.string(), "--print-address=3"},
                               {}, S.Path, S.Path / "dbus.log");
        return Address.empty() ? "dbus-daemon did not start" : "";
    }
    std::string Address;
    TProcess Process;
};

// The environment of a desktop's programs on Display with the bus at Bus:
// homes and runtime directories of their own, so that settings, caches and
// sound clients stay in the scratch directory.
inline TChildEnv DesktopEnv(const TScratch& S, const std::string& Display, const std::string& Bus)
{
    return {{"DISPLAY", Display},
            {"DBUS_SESSION_BUS_ADDRESS", Bus},
            {"HOME", S.Private("home").string()},
            {"XDG_RUNTIME_DIR", S.Private("run").string()},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_CACHE_HOME", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"SESSION_MANAGER", std::nullopt},
            {"NO_AT_BRIDGE", "1"},
            {"GSETTINGS_BACKEND", "memory"},
            {"PULSE_SERVER", "unix:" + (S.Path / "no-sound-server").string()}};
}

// The whole strip of Height at the bottom in the panel's Colour.
inline bool PanelShows(const TImage& Shot, TColor Colour, int Height)
{
    return Shot.Count(Rect(0, Shot.Height() - Height, Shot.Width(), Shot.Height()), Colour) == Shot.Width() * Height;
}

class TXDesktop {
public:
    // Starts the window manager Manager and waits until it says so, then the
    // panel, until it shows on Screen: "" then, else what went wrong.
    std::string Start(const TScratch& S, const TChildEnv& Env, const TXDisplay& Screen,
                      const std::vector<std::string>& Manager, TColor Colour, int Height)
    {
        if (!Wm.Start(Manager, Env, S.Path, S.Path / "wm.log") ||
            !(WaitFor([&] { return Screen.ManagerRuns() || !Wm.Running(); }, std::chrono::seconds(10)) && Wm.Running()))
            return Manager[0] + " did not start";
        // A dock the window manager keeps above normal windows (panel_layer
        // "top" would ask for more than docks get), nothing drawn on it.
        char Hex[8];
        std::snprintf(Hex, sizeof Hex, "#%02x%02x%02x", GetRValue(Colour), GetGValue(Colour), GetBValue(Colour));
        S.Write("tint2rc", "rounded = 0\nborder_width = 0\n"
                           "background_color = " + std::string(Hex) + " 100\nborder_color = " + Hex + " 100\n"
                           "panel_items = S\npanel_monitor = all\n"
                           "panel_position = bottom center horizontal\n"
                           "panel_size = 100% " + std::to_string(Height) + "\n"
                           "panel_margin = 0 0\npanel_padding = 0 0 0\npanel_background_id = 1\n"
                           "panel_layer = normal\npanel_dock = 0\nstrut_policy = follow_size\nautohide = 0\n"
                           "wm_menu = 0\nsystray_padding = 0 0 0\nsystray_background_id = 1\n");
        if (!Panel.Start({"tint2", "-c", (S.Path / "tint2rc").string()}, Env, S.Path, S.Path / "tint2.log") ||
            !(WaitFor([&] { return !Panel.Running() || PanelShows(Screen.Shot(), Colour, Height); }, std::chrono::seconds(10)) &&
              Panel.Running()))
            return "the panel did not show";
        return "";
    }
    void Stop()
    {
        Panel.Stop();
        Wm.Stop();
    }

    TProcess Wm, Panel;
};

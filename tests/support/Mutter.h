// mutter of the test's own, headless with a virtual monitor, on a session
// bus of its own: its monitor's scale set, its pointer pressed and its
// picture cast through its D-Bus interfaces (DisplayConfig, RemoteDesktop,
// ScreenCast), as GNOME's settings and remote desktop do; the cast through
// PipeWire and wireplumber of the test's own into GStreamer.
#pragma once

#include "support/Desktop.h"
#include "support/Image.h"
#include "support/Process.h"
#include "support/Scratch.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// A GVariant reference, let go with it.
class TVariant {
public:
    explicit TVariant(GVariant* V = nullptr) : V(V) {}
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;
    ~TVariant()
    {
        if (V)
            g_variant_unref(V);
    }
    explicit operator bool() const { return V; }
    GVariant* get() const { return V; }
    gsize Size() const { return V ? g_variant_n_children(V) : 0; }
    TVariant operator[](gsize I) const { return TVariant(I < Size() ? g_variant_get_child_value(V, I) : nullptr); }
    TVariant(TVariant&& O) noexcept : V(O.V) { O.V = nullptr; }

private:
    GVariant* V;
};

class TMutter {
public:
    // A virtual monitor of Width x Height pixels; Fractional turns on the
    // experimental feature that lets mutter scale by fractions. "" when it
    // runs and its bus answers, else what went wrong.
    std::string Start(const TScratch& S, int Width, int Height, bool Fractional)
    {
        Home = S.Private("mutter-home");
        Runtime = S.Private("mutter-run");
        if (std::string E = Bus.Start(S); !E.empty())
            return E;
        // GSettings from a key file of the test's own, not the user's dconf.
        fs::create_directories(Home / ".config/glib-2.0/settings");
        WriteBytes(Home / ".config/glib-2.0/settings/keyfile",
                   Fractional ? "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n" : "");
        TChildEnv Env{{"HOME", Home.string()},
                      {"XDG_RUNTIME_DIR", Runtime.string()},
                      {"XDG_CONFIG_HOME", std::nullopt},
                      {"GSETTINGS_BACKEND", "keyfile"},
                      {"DBUS_SESSION_BUS_ADDRESS", Bus.Address},
                      {"DISPLAY", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"XDG_SESSION_TYPE", std::nullopt},
                      {"NO_AT_BRIDGE", "1"}};
        if (!Process.Start({"mutter", "--headless", "--wayland", "--no-x11", "--wayland-display", "wayland-test",
                            "--virtual-monitor", std::to_string(Width) + "x" + std::to_string(Height)},
                           Env, S.Path, S.Path / "mutter.log"))
            return "cannot start mutter";
        Socket = Runtime / "wayland-test";
        GError* Error = nullptr;
        Connection = g_dbus_connection_new_for_address_sync(
            Bus.Address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &Error);
        if (!Connection)
            return Failed("cannot reach the session bus", Error);
        bool Up = WaitFor([&] { return !Process.Running() || (fs::exists(Socket) && State()); }, std::chrono::seconds(15));
        if (!Up || !Process.Running())
            return "mutter did not start";
        return "";
    }

    ~TMutter() { Stop(); }
    void Stop()
    {
        if (Connection) {
            g_dbus_connection_close_sync(Connection, nullptr, nullptr);
            g_object_unref(Connection);
            Connection = nullptr;
        }
        Recorder.Stop();
        Manager.Stop();
        PipeWire.Stop();
        Process.Stop();
        Bus.Process.Stop();
    }

    // DisplayConfig's GetCurrentState: (serial, monitors, logical monitors, properties).
    TVariant State() const
    {
        return TVariant(g_dbus_connection_call_sync(Connection, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                                    "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    }

    // The scales mutter offers for the monitor's current mode.
    std::vector<double> Scales() const
    {
        std::vector<double> Found;
        TVariant Modes = State()[1][0][1];
        for (gsize I = 0; I < Modes.Size(); ++I) {
            TVariant Mode = Modes[I], Props = Mode[6];
            gboolean Current = false;
            g_variant_lookup(Props.get(), "is-current", "b", &Current);
            if (!Current)
                continue;
            Id = g_variant_get_string(Mode[0].get(), nullptr);
            TVariant List = Mode[5];
            for (gsize J = 0; J < List.Size(); ++J)
                Found.push_back(g_variant_get_double(List[J].get()));
        }
        return Found;
    }

    // The logical monitor's scale as mutter has it now.
    double Scale() const
    {
        TVariant Factor = State()[2][0][2];
        return Factor ? g_variant_get_double(Factor.get()) : 0;
    }

    // The monitor at Factor, for this session: "" when mutter took it.
    std::string SetScale(double Factor)
    {
        TVariant Serial = State()[0];
        if (!Serial || Scales().empty())
            return "no monitor state";
        GError* Error = nullptr;
        GVariant* R = g_dbus_connection_call_sync(
            Connection, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
            "ApplyMonitorsConfig",
            g_variant_new_parsed("(%u, uint32 1, [(0, 0, %d, uint32 0, true, [('Meta-0', %s, @a{sv} {})])], @a{sv} {})", g_variant_get_uint32(Serial.get()),
                                 Factor, Id.c_str()),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &Error);
        if (!R)
            return Failed("ApplyMonitorsConfig", Error);
        g_variant_unref(R);
        return WaitFor([&] { return std::abs(Scale() - Factor) < 1e-6; }, std::chrono::seconds(5)) ? "" : "the scale did not change";
    }

    // A remote-desktop session: a pointer of its own, moved relatively
    // (absolute moves need a screen cast stream, which needs PipeWire).
    std::string OpenPointer()
    {
        GError* Error = nullptr;
        GVariant* R = Call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, &Error);
        if (!R)
            return Failed("CreateSession", Error);
        const char* Path = nullptr;
        g_variant_get(R, "(&o)", &Path);
        Session = Path;
        g_variant_unref(R);
        if (!(R = Call(Session, "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr, &Error)))
            return Failed("Start", Error);
        g_variant_unref(R);
        return "";
    }

    // Moves the pointer to (X, Y) in the monitor's own pixels (the layout
    // counts them divided by the scale): against the top-left corner first,
    // then from there.
    bool MoveTo(double X, double Y, double Factor) { return Relative(-100000, -100000) && Relative(X / Factor, Y / Factor); }

    // The same, and a press of the left button there.
    bool Click(double X, double Y, double Factor)
    {
        bool Ok = MoveTo(X, Y, Factor);
        for (gboolean Down : {1, 0}) {
            GVariant* R = Call(Session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerButton",
                               g_variant_new("(ib)", 0x110, Down), nullptr); // BTN_LEFT
            Ok = Ok && R;
            if (R)
                g_variant_unref(R);
        }
        return Ok;
    }

    // A screen cast of the monitor, without the pointer, through PipeWire
    // and its session manager: "" when its stream is there.
    std::string OpenScreenCast(const TScratch& S)
    {
        TChildEnv Env{{"HOME", Home.string()}, {"XDG_RUNTIME_DIR", Runtime.string()}, {"DBUS_SESSION_BUS_ADDRESS", Bus.Address},
                      {"PIPEWIRE_REMOTE", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        if (!PipeWire.Start({"pipewire"}, Env, S.Path, S.Path / "pipewire.log") ||
            !WaitFor([&] { return fs::exists(Runtime / "pipewire-0") || !PipeWire.Running(); }, std::chrono::seconds(5)) ||
            !PipeWire.Running())
            return "pipewire did not start";
        if (!Manager.Start({"wireplumber"}, Env, S.Path, S.Path / "wireplumber.log"))
            return "cannot start wireplumber";
        GError* Error = nullptr;
        GVariant* R = Call("/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast", "CreateSession",
                           g_variant_new_parsed("(@a{sv} {},)"), &Error);
        if (!R)
            return Failed("ScreenCast.CreateSession", Error);
        const char* Path = nullptr;
        g_variant_get(R, "(&o)", &Path);
        Cast = Path;
        g_variant_unref(R);
        if (!(R = Call(Cast, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                       g_variant_new_parsed("('Meta-0', {'cursor-mode': <uint32 0>})"), &Error)))
            return Failed("RecordMonitor", Error);
        g_variant_get(R, "(&o)", &Path);
        std::string Stream = Path;
        g_variant_unref(R);
        guint Id = g_dbus_connection_signal_subscribe(
            Connection, nullptr, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", Stream.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* Args, gpointer Self) {
                g_variant_get(Args, "(u)", &static_cast<TMutter*>(Self)->Node);
            },
            this, nullptr);
        if (!(R = Call(Cast, "org.gnome.Mutter.ScreenCast.Session", "Start", nullptr, &Error)))
            return Failed("ScreenCast.Session.Start", Error);
        g_variant_unref(R);
        WaitFor(
            [&] {
                while (g_main_context_iteration(nullptr, FALSE))
                    ;
                return Node != 0;
            },
            std::chrono::seconds(5));
        g_dbus_connection_signal_unsubscribe(Connection, Id);
        return Node ? "" : "no PipeWire stream of the monitor";
    }

    // The screen cast's frames, each as it comes (on damage), through
    // GStreamer's PipeWire source into files of raw RGB in S.
    bool Record(const TScratch& S, int Width, int Height)
    {
        W = Width;
        H = Height;
        Frames = S.Path / "frames";
        fs::create_directories(Frames);
        TChildEnv Env{{"HOME", Home.string()}, {"XDG_RUNTIME_DIR", Runtime.string()}, {"DISPLAY", std::nullopt}};
        return Recorder.Start({"gst-launch-1.0", "-q", "pipewiresrc", "path=" + std::to_string(Node), "!", "videoconvert", "!",
                               "video/x-raw,format=RGB", "!", "multifilesink", "location=" + (Frames / "%08d").string(), "max-files=3"},
                              Env, S.Path, S.Path / "gstreamer.log");
    }

    // The newest whole frame so far; an invalid image before the first.
    TImage Shot() const
    {
        std::vector<fs::path> Files;
        std::error_code Ignored;
        for (const auto& E : fs::directory_iterator(Frames, Ignored))
            Files.push_back(E.path());
        std::sort(Files.rbegin(), Files.rend());
        for (const fs::path& F : Files) {
            std::string Bytes = ReadText(F);
            if (Bytes.size() != std::size_t(W) * H * 3)
                continue; // still being written
            TImage I(W, H);
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X) {
                    const auto* P = reinterpret_cast<const unsigned char*>(Bytes.data()) + (std::size_t(Y) * W + X) * 3;
                    I.Set(X, Y, RGB(P[0], P[1], P[2]));
                }
            return I;
        }
        return {};
    }

    fs::path Socket, Home, Runtime;
    TSessionBus Bus;
    TProcess Process, PipeWire, Manager, Recorder;
    guint32 Node = 0; // the screen cast's PipeWire node

private:
    bool Relative(double DX, double DY)
    {
        GVariant* R = Call(Session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerMotionRelative", g_variant_new("(dd)", DX, DY), nullptr);
        if (R)
            g_variant_unref(R);
        return R;
    }
    GVariant* Call(const std::string& Path, const char* Interface, const char* Method, GVariant* Args, GError** Error) const
    {
        const std::string I = Interface;
        const char* Dest = I.rfind("org.gnome.Mutter.RemoteDesktop", 0) == 0 ? "org.gnome.Mutter.RemoteDesktop"
                           : I.rfind("org.gnome.Mutter.ScreenCast", 0) == 0  ? "org.gnome.Mutter.ScreenCast"
                                                                              : "org.gnome.Mutter.DisplayConfig";
        return g_dbus_connection_call_sync(Connection, Dest, Path.c_str(), Interface, Method, Args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                           5000, nullptr, Error);
    }
    static std::string Failed(const std::string& What, GError* Error)
    {
        std::string Text = What + (Error ? std::string(": ") + Error->message : "");
        if (Error)
            g_error_free(Error);
        return Text;
    }

    GDBusConnection* Connection = nullptr;
    std::string Session, Cast;
    fs::path Frames;
    int W = 0, H = 0;
    mutable std::string Id; // the current mode's
};

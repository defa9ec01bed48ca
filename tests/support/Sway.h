// sway of the test's own on the headless backend: started, asked through
// its IPC (swaymsg, the tree as JSON), and its output read back with grim.
#pragma once

#include "support/Image.h"
#include "support/Json.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "core/Types.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// The sway node of a process's window, searched through the whole tree.
inline const TJson* FindView(const TJson& Node, pid_t Pid)
{
    const TJson* P = Node["pid"];
    if (P && P->Kind == TJson::JNumber && pid_t(P->Num) == Pid)
        return &Node;
    for (const char* Children : {"nodes", "floating_nodes"})
        if (const TJson* List = Node[Children])
            for (const TJson& C : List->Items)
                if (const TJson* Found = FindView(C, Pid))
                    return Found;
    return nullptr;
}

// sway on the headless backend, as the unprivileged uid it insists on, with
// a bar of one colour, and Xwayland when asked for.
class TSway {
public:
    static constexpr uid_t User = 65534;

    // Width and Height in the output's pixels; Scale the compositor's own
    // factor for it (its bar and clients then count Width / Scale units,
    // fractional ones too). With Xwayland, Display names its X display.
    std::string Start(const TScratch& S, int Width, int Height, TColor Bar, int BarHeight, double Scale = 1,
                      bool Xwayland = false)
    {
        Scratch = S.Path;
        Runtime = S.Private("sway-run", User);
        fs::path Home = S.Private("sway-home", User);
        if (Runtime.empty() || Home.empty())
            return "cannot make sway's directories";
        char Colour[8];
        std::snprintf(Colour, sizeof Colour, "#%02x%02x%02x", GetRValue(Bar), GetGValue(Bar), GetBValue(Bar));
        char Factor[16];
        std::snprintf(Factor, sizeof Factor, "%g", Scale);
        // sway gives its children the display Xwayland will answer on.
        const fs::path DisplayFile = Runtime / "display";
        S.Write("sway.conf", std::string(Xwayland ? "xwayland enable\nexec echo \"$DISPLAY\" > " + DisplayFile.string() + "\n"
                                                  : "xwayland disable\n") +
                                 "swaynag_command -\n" +
                                 // The headless output draws the cursor into its picture.
                                 (HideCursor ? "seat * hide_cursor 100\n" : "") +
                                 "output HEADLESS-1 resolution " + std::to_string(Width) + "x" + std::to_string(Height) +
                                 " position 0 0 scale " + Factor + "\n"
                             "bar {\n"
                             "    position bottom\n"
                             "    height " + std::to_string(BarHeight) + "\n"
                             "    workspace_buttons no\n"
                             "    tray_output none\n"
                             "    colors {\n"
                             "        background " + std::string(Colour) + "\n"
                             "        statusline " + std::string(Colour) + "\n"
                             "        separator " + std::string(Colour) + "\n"
                             "    }\n"
                             "}\n");
        TChildEnv Env{{"HOME", Home.string()},
                      {"XDG_RUNTIME_DIR", Runtime.string()},
                      {"WLR_BACKENDS", "headless"},
                      {"WLR_RENDERER", "pixman"},
                      {"WLR_LIBINPUT_NO_DEVICES", "1"},
                      {"DISPLAY", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"SWAYSOCK", std::nullopt},
                      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
        if (!Process.Start({"setpriv", "--reuid=" + std::to_string(User), "--regid=" + std::to_string(User), "--clear-groups",
                            "sway", "-c", (S.Path / "sway.conf").string()},
                           Env, S.Path, S.Path / "sway.log"))
            return "cannot start sway";
        // setpriv becomes sway, whose IPC socket carries its pid.
        Ipc = Runtime / ("sway-ipc." + std::to_string(User) + "." + std::to_string(Process.Id()) + ".sock");
        bool Up = WaitFor(
            [&] {
                if (!Process.Running())
                    return true;
                for (const auto& E : fs::directory_iterator(Runtime))
                    if (E.path().filename().string().rfind("wayland-", 0) == 0 && E.path().extension() != ".lock")
                        Socket = E.path();
                return !Socket.empty() && fs::exists(Ipc) && (!Xwayland || ReadText(DisplayFile).find('\n') != std::string::npos);
            },
            std::chrono::seconds(10));
        if (!Up || !Process.Running())
            return "sway did not start";
        if (Xwayland) {
            Display = ReadText(DisplayFile);
            Display.erase(Display.find('\n'));
            if (Display.empty())
                return "sway has no Xwayland";
        }
        return "";
    }

    // What the tools need (grim, swaymsg, wtype): the compositor's runtime
    // directory and socket, and its IPC socket.
    TChildEnv ClientEnv() const
    {
        return {{"XDG_RUNTIME_DIR", Runtime.string()}, {"WAYLAND_DISPLAY", Socket.filename().string()}, {"SWAYSOCK", Ipc.string()},
                {"DISPLAY", std::nullopt}};
    }

    // The program under test as a Wayland client only, no X display to fall
    // back on, its home and runtime directory in S, on the session bus Bus.
    TChildEnv ProgramEnv(const TScratch& S, const std::string& Bus) const
    {
        TChildEnv E{{"SDL_VIDEODRIVER", "wayland"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", Socket.string()},
                    {"XDG_RUNTIME_DIR", S.Private("run").string()},
                    {"HOME", S.Private("home").string()},
                    {"DBUS_SESSION_BUS_ADDRESS", Bus}};
        // Under the sanitizers: Mesa's software EGL and libwayland keep blocks
        // to the end and are unloaded before LeakSanitizer can name them. Our
        // own code's leaks are checked under X11.
        const char* Lsan = std::getenv("LSAN_OPTIONS");
        E["LSAN_OPTIONS"] = (Lsan && *Lsan ? std::string(Lsan) + ":" : std::string()) + "detect_leaks=0";
        return E;
    }

    TImage Shot() const
    {
        fs::path File = Scratch / "shot.ppm";
        auto R = RunCommand({"grim", "-o", "HEADLESS-1", "-t", "ppm", File.string()}, ClientEnv(), Scratch);
        if (R.Exit != 0)
            return {};
        return TImage::FromPpm(ReadText(File));
    }

    TRun Msg(const std::vector<std::string>& Args) const
    {
        std::vector<std::string> Argv{"swaymsg", "-s", Ipc.string()};
        Argv.insert(Argv.end(), Args.begin(), Args.end());
        return RunCommand(Argv, ClientEnv(), Scratch);
    }

    std::optional<TJson> Tree() const
    {
        auto R = Msg({"-r", "-t", "get_tree"});
        return R.Exit == 0 ? TJson::Parse(R.Output) : std::nullopt;
    }

    fs::path Scratch, Runtime, Socket, Ipc;
    std::string Display; // Xwayland's, when asked for
    bool HideCursor = false; // out of screenshots, once it rests 0.1 s
    TProcess Process;
};


// Real desktops for the built program: X servers, window managers, panels,
// sway, each started in a process group of its own and ended with it; their
// screens read back pixel by pixel. Shared by the desktop tests and the
// start-up benchmark, so it reports failures as text instead of asserting.
#pragma once

#include "Types.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace desk {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

inline fs::path ProgramDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Changes to the environment a child gets: a value sets, nullopt removes.
using TEnv = std::map<std::string, std::optional<std::string>>;

// Polls Ready every Step until it holds or Timeout passes; the last answer.
inline bool WaitFor(const std::function<bool()>& Ready, std::chrono::milliseconds Timeout,
                    std::chrono::milliseconds Step = 20ms)
{
    auto End = TClock::now() + Timeout;
    for (;;) {
        if (Ready())
            return true;
        if (TClock::now() > End)
            return false;
        std::this_thread::sleep_for(Step);
    }
}

inline std::string ReadText(const fs::path& File)
{
    std::ifstream In(File, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// A child in a process group of its own, so that what it starts (dbus
// activations, swaybar) ends with it.
class TProcess {
public:
    TProcess() = default;
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;
    ~TProcess() { Stop(); }

    // Starts Argv (searched in PATH) in Dir with its output appended to Log;
    // PassFd, if given, becomes the child's descriptor 3. False if fork fails.
    bool Start(const std::vector<std::string>& Argv, const TEnv& Env, const fs::path& Dir, const fs::path& Log,
               int PassFd = -1)
    {
        Stop();
        std::vector<std::string> Vars;
        for (char** E = environ; *E; ++E) {
            std::string V = *E;
            if (!Env.count(V.substr(0, V.find('='))))
                Vars.push_back(V);
        }
        for (const auto& [Name, Value] : Env)
            if (Value)
                Vars.push_back(Name + "=" + *Value);
        std::vector<char*> Args, Envp;
        for (const auto& A : Argv)
            Args.push_back(const_cast<char*>(A.c_str()));
        Args.push_back(nullptr);
        for (auto& V : Vars)
            Envp.push_back(V.data());
        Envp.push_back(nullptr);
        LogFile = Log;
        Pid = fork();
        if (Pid < 0)
            return false;
        if (Pid == 0) {
            setpgid(0, 0);
            int Out = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            int In = open("/dev/null", O_RDONLY);
            if (Out < 0 || In < 0 || (!Dir.empty() && chdir(Dir.c_str()) != 0))
                _exit(126);
            dup2(In, 0);
            dup2(Out, 1);
            dup2(Out, 2);
            if (PassFd >= 0 && PassFd != 3 && dup2(PassFd, 3) < 0)
                _exit(126);
            // Nothing of ours (the test's X or Wayland connection) goes along.
            syscall(SYS_close_range, PassFd >= 0 ? 4u : 3u, ~0u, 0u);
            execvpe(Args[0], Args.data(), Envp.data());
            std::fprintf(stderr, "cannot run %s: %s\n", Args[0], std::strerror(errno));
            _exit(127);
        }
        setpgid(Pid, Pid);
        return true;
    }

    pid_t Id() const { return Pid; }
    bool Running() const { return Pid > 0 && !Exited(); }

    // Its exit status (128 + signal when killed) once it ends within Timeout, else -1.
    int Wait(std::chrono::milliseconds Timeout)
    {
        if (Pid <= 0)
            return Exit;
        if (!WaitFor([&] { return Exited(); }, Timeout, 5ms))
            return -1;
        Reap();
        return Exit;
    }

    // Ends the whole group: TERM, a grace, then KILL for whatever is left.
    void Stop(std::chrono::milliseconds Grace = 2s)
    {
        if (Pid <= 0)
            return;
        kill(-Pid, SIGTERM);
        WaitFor([&] { return Exited(); }, Grace, 5ms);
        Reap();
    }

    fs::path LogFile;

private:
    // The leader is left a zombie, so its group id cannot be taken by another.
    bool Exited() const
    {
        siginfo_t Info{};
        return waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == Pid;
    }

    void Reap()
    {
        kill(-Pid, SIGKILL);
        int S = 0;
        waitpid(Pid, &S, 0);
        Exit = WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
        Pid = 0;
    }

    pid_t Pid = 0;
    int Exit = -1;
};

// Runs a command to its end (at most Timeout): its status and its output.
struct TRunResult {
    int Exit = -1;
    std::string Output;
};

inline TRunResult Run(const std::vector<std::string>& Argv, const TEnv& Env, const fs::path& Scratch,
                      std::chrono::milliseconds Timeout = 10s)
{
    static int Count = 0;
    fs::path Out = Scratch / ("run-" + std::to_string(Count++) + ".out");
    TProcess P;
    TRunResult R;
    if (!P.Start(Argv, Env, Scratch, Out))
        return R;
    R.Exit = P.Wait(Timeout);
    R.Output = ReadText(Out);
    std::error_code Ignored;
    fs::remove(Out, Ignored);
    return R;
}

// Reads one line that a starting server writes to a pipe (a display number,
// a bus address), or "" if none comes within Timeout.
inline std::string ReadLine(int Fd, std::chrono::milliseconds Timeout)
{
    std::string Line;
    auto End = TClock::now() + Timeout;
    while (TClock::now() < End) {
        pollfd P{Fd, POLLIN, 0};
        int Left = int(std::chrono::duration_cast<std::chrono::milliseconds>(End - TClock::now()).count());
        if (poll(&P, 1, std::max(1, Left)) <= 0)
            continue;
        char C;
        if (read(Fd, &C, 1) != 1)
            break;
        if (C == '\n')
            return Line;
        Line += C;
    }
    return Line;
}

// A directory of a test's own: logs, configs, runtime directories, homes.
class TScratch {
public:
    explicit TScratch(const std::string& Kind)
    {
        Path = fs::temp_directory_path() / ("chess-" + Kind + "-" + std::to_string(getpid()));
        std::error_code Ignored;
        fs::remove_all(Path, Ignored);
        fs::create_directories(Path);
        fs::permissions(Path, fs::perms(0755));
    }
    ~TScratch()
    {
        std::error_code Ignored;
        fs::remove_all(Path, Ignored);
    }
    // A directory only Uid may enter (runtime directories must be 0700).
    fs::path Private(const std::string& Name, uid_t Uid = 0) const
    {
        fs::path P = Path / Name;
        fs::create_directories(P);
        if (chown(P.c_str(), Uid, Uid) != 0 || chmod(P.c_str(), 0700) != 0)
            return {};
        return P;
    }
    void Write(const std::string& Name, const std::string& Text) const { std::ofstream(Path / Name) << Text; }
    // The last lines of every log, for a failure's message.
    std::string Logs() const
    {
        std::string All;
        for (const auto& E : fs::directory_iterator(Path)) {
            if (E.path().extension() != ".log")
                continue;
            std::string Text = ReadText(E.path());
            if (Text.size() > 1500)
                Text = "..." + Text.substr(Text.size() - 1500);
            All += "--- " + E.path().filename().string() + "\n" + Text + "\n";
        }
        return All;
    }
    fs::path Path;
};

// A screen's pixels as colours.
class TImage {
public:
    int Width() const { return W; }
    int Height() const { return H; }
    bool Valid() const { return W > 0 && H > 0; }
    TColor At(int X, int Y) const { return X < 0 || Y < 0 || X >= W || Y >= H ? TColor(0xFF000000) : Pixels[Y * W + X]; }
    int Count(TRect Area, TColor C) const
    {
        int N = 0;
        for (int Y = std::max(0, Area.Top); Y < std::min(H, Area.Bottom); ++Y)
            for (int X = std::max(0, Area.Left); X < std::min(W, Area.Right); ++X)
                N += Pixels[Y * W + X] == C;
        return N;
    }
    int Count(TColor C) const { return Count(Rect(0, 0, W, H), C); }
    // Pixels that differ from Other's.
    int Differences(const TImage& Other) const
    {
        if (W != Other.W || H != Other.H)
            return W * H;
        int N = 0;
        for (std::size_t I = 0; I < Pixels.size(); ++I)
            N += Pixels[I] != Other.Pixels[I];
        return N;
    }

    void SavePpm(const fs::path& File) const
    {
        std::ofstream Out(File, std::ios::binary);
        Out << "P6\n" << W << " " << H << "\n255\n";
        for (TColor C : Pixels)
            Out << char(GetRValue(C)) << char(GetGValue(C)) << char(GetBValue(C));
    }

    static TImage FromBmp(const fs::path& File)
    {
        TImage I;
        SDL_Surface* S = SDL_LoadBMP(File.c_str());
        if (!S)
            return I;
        SDL_Surface* C = SDL_ConvertSurfaceFormat(S, SDL_PIXELFORMAT_RGB24, 0);
        SDL_FreeSurface(S);
        if (!C)
            return I;
        I.Resize(C->w, C->h);
        for (int Y = 0; Y < C->h; ++Y)
            for (int X = 0; X < C->w; ++X) {
                auto* P = static_cast<const Uint8*>(C->pixels) + Y * C->pitch + X * 3;
                I.Pixels[Y * I.W + X] = RGB(P[0], P[1], P[2]);
            }
        SDL_FreeSurface(C);
        return I;
    }

    // Binary PPM (P6, 8 bits) as grim writes it.
    static TImage FromPpm(const std::string& Data)
    {
        TImage I;
        std::size_t Pos = 0;
        auto Field = [&] {
            while (Pos < Data.size() && (std::isspace(static_cast<unsigned char>(Data[Pos])) || Data[Pos] == '#')) {
                if (Data[Pos] == '#')
                    while (Pos < Data.size() && Data[Pos] != '\n')
                        ++Pos;
                else
                    ++Pos;
            }
            std::size_t Start = Pos;
            while (Pos < Data.size() && !std::isspace(static_cast<unsigned char>(Data[Pos])))
                ++Pos;
            return Data.substr(Start, Pos - Start);
        };
        if (Field() != "P6")
            return I;
        int Width = std::atoi(Field().c_str()), Height = std::atoi(Field().c_str()), Max = std::atoi(Field().c_str());
        ++Pos;
        if (Width <= 0 || Height <= 0 || Max != 255 || Data.size() < Pos + std::size_t(Width) * Height * 3)
            return I;
        I.Resize(Width, Height);
        const auto* P = reinterpret_cast<const unsigned char*>(Data.data() + Pos);
        for (std::size_t K = 0; K < I.Pixels.size(); ++K, P += 3)
            I.Pixels[K] = RGB(P[0], P[1], P[2]);
        return I;
    }

    static TImage FromXImage(XImage* X)
    {
        TImage I;
        I.Resize(X->width, X->height);
        auto Shift = [](unsigned long Mask) {
            int S = 0;
            while (Mask && !(Mask & 1)) {
                Mask >>= 1;
                ++S;
            }
            return S;
        };
        int RS = Shift(X->red_mask), GS = Shift(X->green_mask), BS = Shift(X->blue_mask);
        for (int Y = 0; Y < X->height; ++Y)
            for (int XX = 0; XX < X->width; ++XX) {
                unsigned long V = XGetPixel(X, XX, Y);
                I.Pixels[Y * I.W + XX] = RGB(std::uint8_t((V & X->red_mask) >> RS), std::uint8_t((V & X->green_mask) >> GS),
                                             std::uint8_t((V & X->blue_mask) >> BS));
            }
        return I;
    }

private:
    void Resize(int Width, int Height)
    {
        W = Width;
        H = Height;
        Pixels.assign(std::size_t(W) * H, 0);
    }
    int W = 0, H = 0;
    std::vector<TColor> Pixels;
};

// ---- X11

// Xvfb on a free display, found through -displayfd.
class TXServer {
public:
    // "" when it runs, else what went wrong.
    std::string Start(const TScratch& S, int Width, int Height)
    {
        int Fds[2];
        if (pipe(Fds) != 0)
            return "pipe failed";
        std::string Screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
        bool Started = Process.Start({"Xvfb", "-displayfd", "3", "-screen", "0", Screen, "-nolisten", "tcp", "-noreset"}, {},
                                     S.Path, S.Path / "xvfb.log", Fds[1]);
        close(Fds[1]);
        std::string Number = Started ? ReadLine(Fds[0], 10s) : "";
        close(Fds[0]);
        if (Number.empty())
            return "Xvfb did not start";
        Display = ":" + Number;
        return "";
    }
    void Stop() { Process.Stop(); }
    std::string Display;
    TProcess Process;
};

// A session bus of the test's own: window managers need one (xfwm4 reads its
// settings through xfconfd), and without it GLib and SDL would autolaunch
// buses that outlive the test.
class TSessionBus {
public:
    std::string Start(const TScratch& S)
    {
        int Fds[2];
        if (pipe(Fds) != 0)
            return "pipe failed";
        fs::path Socket = S.Path / "bus";
        bool Started = Process.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + Socket.string(),
                                      "--print-address=3"},
                                     {}, S.Path, S.Path / "dbus.log", Fds[1]);
        close(Fds[1]);
        Address = Started ? ReadLine(Fds[0], 10s) : "";
        close(Fds[0]);
        return Address.empty() ? "dbus-daemon did not start" : "";
    }
    std::string Address;
    TProcess Process;
};

struct TXProperty {
    std::string Type;                // the property's type name
    std::vector<unsigned char> Text; // format 8
    std::vector<unsigned long> Items; // format 32, as Xlib gives them: sign-extended longs
};

// The test's own connection: screenshots and window properties.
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
    Atom A(const char* Name) const { return XInternAtom(D, Name, False); }

    TImage Shot() const { return Shot(Rect(0, 0, DisplayWidth(D, 0), DisplayHeight(D, 0))); }
    TImage Shot(TRect Area) const
    {
        XImage* X = XGetImage(D, Root(), Area.Left, Area.Top, unsigned(Area.Width()), unsigned(Area.Height()), AllPlanes, ZPixmap);
        if (!X)
            return {};
        TImage I = TImage::FromXImage(X);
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
        char* TypeName = XGetAtomName(D, Type);
        P.Type = TypeName ? TypeName : "";
        if (TypeName)
            XFree(TypeName);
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

// ---- sway

// A tiny JSON reader for sway's IPC answers.
struct TJson {
    enum EKind { JNull, JBool, JNumber, JString, JArray, JObject } Kind = JNull;
    double Num = 0;
    std::string Str;
    std::vector<TJson> Items;
    std::vector<std::pair<std::string, TJson>> Fields;

    const TJson* operator[](const std::string& Key) const
    {
        for (const auto& [K, V] : Fields)
            if (K == Key)
                return &V;
        return nullptr;
    }

    static std::optional<TJson> Parse(const std::string& Text)
    {
        std::size_t Pos = 0;
        TJson J;
        if (!Value(Text, Pos, J))
            return std::nullopt;
        return J;
    }

private:
    static void Space(const std::string& T, std::size_t& P)
    {
        while (P < T.size() && std::isspace(static_cast<unsigned char>(T[P])))
            ++P;
    }
    static bool Literal(const std::string& T, std::size_t& P, const char* Word)
    {
        std::size_t N = std::strlen(Word);
        if (T.compare(P, N, Word) != 0)
            return false;
        P += N;
        return true;
    }
    static bool Text(const std::string& T, std::size_t& P, std::string& Out)
    {
        if (P >= T.size() || T[P] != '"')
            return false;
        for (++P; P < T.size(); ++P) {
            char C = T[P];
            if (C == '"') {
                ++P;
                return true;
            }
            if (C != '\\') {
                Out += C;
                continue;
            }
            if (++P >= T.size())
                return false;
            switch (T[P]) {
            case 'n': Out += '\n'; break;
            case 't': Out += '\t'; break;
            case 'r': Out += '\r'; break;
            case 'b': Out += '\b'; break;
            case 'f': Out += '\f'; break;
            case 'u': {
                if (P + 4 >= T.size())
                    return false;
                unsigned Code = unsigned(std::stoul(T.substr(P + 1, 4), nullptr, 16));
                P += 4;
                if (Code < 0x80)
                    Out += char(Code);
                else if (Code < 0x800) {
                    Out += char(0xC0 | (Code >> 6));
                    Out += char(0x80 | (Code & 0x3F));
                } else {
                    Out += char(0xE0 | (Code >> 12));
                    Out += char(0x80 | ((Code >> 6) & 0x3F));
                    Out += char(0x80 | (Code & 0x3F));
                }
                break;
            }
            default: Out += T[P];
            }
        }
        return false;
    }
    static bool Value(const std::string& T, std::size_t& P, TJson& J)
    {
        Space(T, P);
        if (P >= T.size())
            return false;
        char C = T[P];
        if (C == '{') {
            J.Kind = JObject;
            ++P;
            Space(T, P);
            if (P < T.size() && T[P] == '}')
                return ++P, true;
            for (;;) {
                std::string Key;
                Space(T, P);
                if (!Text(T, P, Key))
                    return false;
                Space(T, P);
                if (P >= T.size() || T[P++] != ':')
                    return false;
                TJson V;
                if (!Value(T, P, V))
                    return false;
                J.Fields.emplace_back(std::move(Key), std::move(V));
                Space(T, P);
                if (P < T.size() && T[P] == ',') {
                    ++P;
                    continue;
                }
                return P < T.size() && T[P++] == '}';
            }
        }
        if (C == '[') {
            J.Kind = JArray;
            ++P;
            Space(T, P);
            if (P < T.size() && T[P] == ']')
                return ++P, true;
            for (;;) {
                TJson V;
                if (!Value(T, P, V))
                    return false;
                J.Items.push_back(std::move(V));
                Space(T, P);
                if (P < T.size() && T[P] == ',') {
                    ++P;
                    continue;
                }
                return P < T.size() && T[P++] == ']';
            }
        }
        if (C == '"') {
            J.Kind = JString;
            return Text(T, P, J.Str);
        }
        if (Literal(T, P, "true")) {
            J.Kind = JBool;
            J.Num = 1;
            return true;
        }
        if (Literal(T, P, "false")) {
            J.Kind = JBool;
            return true;
        }
        if (Literal(T, P, "null"))
            return true;
        char* End = nullptr;
        J.Num = std::strtod(T.c_str() + P, &End);
        if (End == T.c_str() + P)
            return false;
        J.Kind = JNumber;
        P = std::size_t(End - T.c_str());
        return true;
    }
};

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
// a bar of one colour and no Xwayland.
class TSway {
public:
    static constexpr uid_t User = 65534;

    // Width and Height in the output's pixels; Scale the compositor's own
    // factor for it (its bar and clients then count Width / Scale units).
    std::string Start(const TScratch& S, int Width, int Height, TColor Bar, int BarHeight, int Scale = 1)
    {
        Scratch = S.Path;
        Runtime = S.Private("sway-run", User);
        fs::path Home = S.Private("sway-home", User);
        if (Runtime.empty() || Home.empty())
            return "cannot make sway's directories";
        char Colour[8];
        std::snprintf(Colour, sizeof Colour, "#%02x%02x%02x", GetRValue(Bar), GetGValue(Bar), GetBValue(Bar));
        S.Write("sway.conf", "xwayland disable\n"
                             "swaynag_command -\n"
                             "output HEADLESS-1 resolution " + std::to_string(Width) + "x" + std::to_string(Height) + " position 0 0 scale " +
                                 std::to_string(Scale) + "\n"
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
        TEnv Env{{"HOME", Home.string()},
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
                return !Socket.empty() && fs::exists(Ipc);
            },
            10s);
        if (!Up || !Process.Running())
            return "sway did not start";
        return "";
    }

    // What a client of the compositor needs: the socket by its full path.
    TEnv ClientEnv() const
    {
        return {{"XDG_RUNTIME_DIR", Runtime.string()}, {"WAYLAND_DISPLAY", Socket.filename().string()}, {"SWAYSOCK", Ipc.string()},
                {"DISPLAY", std::nullopt}};
    }

    TImage Shot() const
    {
        fs::path File = Scratch / "shot.ppm";
        auto R = Run({"grim", "-t", "ppm", File.string()}, ClientEnv(), Scratch);
        if (R.Exit != 0)
            return {};
        return TImage::FromPpm(ReadText(File));
    }

    TRunResult Msg(const std::vector<std::string>& Args) const
    {
        std::vector<std::string> Argv{"swaymsg", "-s", Ipc.string()};
        Argv.insert(Argv.end(), Args.begin(), Args.end());
        return Run(Argv, ClientEnv(), Scratch);
    }

    std::optional<TJson> Tree() const
    {
        auto R = Msg({"-r", "-t", "get_tree"});
        return R.Exit == 0 ? TJson::Parse(R.Output) : std::nullopt;
    }

    fs::path Scratch, Runtime, Socket, Ipc;
    TProcess Process;
};

// A pointer of wlroots' virtual-pointer protocol: the headless backend has no
// input devices, so presses come from a client. The protocol's two interfaces
// written out by hand (zwlr_virtual_pointer_manager_v1 version 1).
namespace vp {
extern const wl_interface PointerInterface;
inline const wl_interface* NoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
inline const wl_interface* CreateTypes[] = {&wl_seat_interface, &PointerInterface};
inline const wl_message ManagerRequests[] = {{"create_virtual_pointer", "?on", CreateTypes}};
inline const wl_interface ManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 1, ManagerRequests, 0, nullptr};
inline const wl_message PointerRequests[] = {
    {"motion", "uff", NoTypes},      {"motion_absolute", "uuuuu", NoTypes}, {"button", "uuu", NoTypes},
    {"axis", "uuf", NoTypes},        {"frame", "", NoTypes},                {"axis_source", "u", NoTypes},
    {"axis_stop", "uu", NoTypes},    {"axis_discrete", "uufi", NoTypes},    {"destroy", "", NoTypes},
};
inline const wl_interface PointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, PointerRequests, 0, nullptr};
enum { Motion, MotionAbsolute, Button, Axis, Frame };
} // namespace vp

class TVirtualPointer {
public:
    // Connects to the compositor's socket; false if it has no such protocol.
    bool Open(const fs::path& Socket, int Width, int Height)
    {
        W = Width;
        H = Height;
        D = wl_display_connect(Socket.c_str());
        if (!D)
            return false;
        wl_registry* R = wl_display_get_registry(D);
        static const wl_registry_listener Listener = {
            [](void* Self, wl_registry* Reg, uint32_t Name, const char* Interface, uint32_t) {
                if (std::strcmp(Interface, vp::ManagerInterface.name) == 0)
                    static_cast<TVirtualPointer*>(Self)->Manager =
                        static_cast<wl_proxy*>(wl_registry_bind(Reg, Name, &vp::ManagerInterface, 1));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(R, &Listener, this);
        wl_display_roundtrip(D);
        wl_registry_destroy(R);
        if (!Manager)
            return false;
        Pointer = wl_proxy_marshal_constructor(Manager, 0, &vp::PointerInterface, nullptr, nullptr);
        return wl_display_roundtrip(D) >= 0 && Pointer;
    }
    ~TVirtualPointer()
    {
        if (Pointer) {
            wl_proxy_marshal(Pointer, 8); // destroy
            wl_proxy_destroy(Pointer);
        }
        if (Manager)
            wl_proxy_destroy(Manager);
        if (D) {
            wl_display_flush(D);
            wl_display_disconnect(D);
        }
    }

    void MoveTo(int X, int Y)
    {
        wl_proxy_marshal(Pointer, vp::MotionAbsolute, Time(), uint32_t(X), uint32_t(Y), uint32_t(W), uint32_t(H));
        wl_proxy_marshal(Pointer, vp::Frame);
        wl_display_roundtrip(D);
    }
    void Click(int X, int Y)
    {
        constexpr uint32_t Left = 0x110; // BTN_LEFT
        MoveTo(X, Y);
        for (uint32_t State : {1u, 0u}) {
            wl_proxy_marshal(Pointer, vp::Button, Time(), Left, State);
            wl_proxy_marshal(Pointer, vp::Frame);
            wl_display_roundtrip(D);
        }
    }

private:
    static uint32_t Time()
    {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch()).count());
    }
    wl_display* D = nullptr;
    wl_proxy* Manager = nullptr;
    wl_proxy* Pointer = nullptr;
    int W = 0, H = 0;
};

// ---- the program's picture

// Where the program puts things on a screen of a given size.
struct TLayout {
    int ScreenW, ScreenH;
    int T() const { return ScreenH / 2 - 299; }
    int PanelLeft() const { return T() + 602; }
    // The turn box's king cell inside the centred group of the side panel.
    TPoint TurnBox() const { return {PanelLeft() + (ScreenW - PanelLeft()) / 2 - 111 / 2 + 13, 128}; }
    // The middle of a drawn square of the board (squares 73 px from (13, 12) inside the box).
    TPoint Square(int Column, int Row) const { return {T() + 13 + 73 * (Column - 1) + 36, T() + 12 + 73 * (Row - 1) + 36}; }
    // The left edge of a square's ring.
    TPoint Ring(int Column, int Row) const { return {T() + 13 + 73 * (Column - 1) + 12, T() + 12 + 73 * (Row - 1) + 32}; }
};

// True when the board image stands at (T, T): its four frame corners and an empty square.
inline bool BoardShows(const TImage& Shot, const TImage& Board, const TLayout& L)
{
    for (TPoint P : {TPoint{0, 0}, TPoint{601, 0}, TPoint{0, 597}, TPoint{601, 597}, TPoint{13 + 73 * 3 + 20, 12 + 73 * 3 + 20}})
        if (Shot.At(L.T() + P.X, L.T() + P.Y) != Board.At(P.X, P.Y))
            return false;
    return true;
}

// The king in the turn box: Cell of the piece sheet (18 White, 12 Black).
inline bool TurnBoxShows(const TImage& Shot, const TImage& Sheet, const TLayout& L, int Cell)
{
    TPoint B = L.TurnBox();
    for (int Y = 0; Y < 65; Y += 3)
        for (int X = 0; X < 65; X += 3)
            if (Shot.At(B.X + 10 + X, B.Y + 5 + Y) != Sheet.At(65 * (Cell % 6) + X, 65 * (Cell / 6) + Y))
                return false;
    return true;
}

} // namespace desk

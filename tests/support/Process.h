// Children of a test, each in a process group of its own and ended with it;
// commands and shell lines run to their end with what they printed.
#pragma once

#include "support/Wait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Changes to the environment a child gets: a value sets, nullopt removes.
using TChildEnv = std::map<std::string, std::optional<std::string>>;

// A child in a process group of its own, so that what it starts (dbus
// activations, swaybar, zenity) ends with it.
class TProcess {
public:
    TProcess() = default;
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;
    ~TProcess() { Stop(); }

    // Starts Argv (searched in PATH) in Dir (empty: here) with its output
    // appended to Log; PassFd, if given, becomes the child's descriptor 3.
    // False if the log cannot be opened or fork fails.
    bool Start(const std::vector<std::string>& Argv, const TChildEnv& Env, const std::filesystem::path& Dir,
               const std::filesystem::path& Log, int PassFd = -1)
    {
        int Out = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (Out < 0)
            return false;
        LogFile = Log;
        bool Started = Spawn(Argv, Env, Dir, Out, PassFd);
        close(Out);
        return Started;
    }

    // The same with stdout and stderr on the descriptor Out.
    bool Spawn(const std::vector<std::string>& Argv, const TChildEnv& Env, const std::filesystem::path& Dir, int Out,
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
        Pid = fork();
        if (Pid < 0)
            return false;
        if (Pid == 0) {
            setpgid(0, 0);
            int In = open("/dev/null", O_RDONLY);
            if (In < 0 || (!Dir.empty() && chdir(Dir.c_str()) != 0))
                _exit(126);
            dup2(In, 0);
            dup2(Out, 1);
            dup2(Out, 2);
            if (PassFd >= 0 && PassFd != 3 && dup2(PassFd, 3) < 0)
                _exit(126);
            if (PassFd == 3)
                fcntl(3, F_SETFD, 0);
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
        if (!WaitFor([&] { return Exited(); }, Timeout, std::chrono::milliseconds(5)))
            return -1;
        Reap();
        return Exit;
    }

    // Ends the whole group: TERM, a grace, then KILL for whatever is left.
    void Stop(std::chrono::milliseconds Grace = std::chrono::seconds(2))
    {
        if (Pid <= 0)
            return;
        kill(-Pid, SIGTERM);
        WaitFor([&] { return Exited(); }, Grace, std::chrono::milliseconds(5));
        Reap();
    }

    std::filesystem::path LogFile;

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

// A command run to its end. Named Exit, not Status: Xlib defines Status.
struct TRun {
    int Exit = -1;      // its exit status, 128 + the signal that ended it; -1 when it did not start or end in time
    std::string Output; // stdout and stderr together
};

// Runs Argv in Dir for at most Timeout; what is left of its group then ends.
inline TRun RunCommand(const std::vector<std::string>& Argv, const TChildEnv& Env = {}, const std::filesystem::path& Dir = {},
                       std::chrono::milliseconds Timeout = std::chrono::seconds(10))
{
    TRun R;
    int Fds[2];
    if (pipe2(Fds, O_CLOEXEC) != 0)
        return R;
    TProcess P;
    bool Started = P.Spawn(Argv, Env, Dir, Fds[1]);
    close(Fds[1]);
    auto End = TClock::now() + Timeout;
    // To the end of the output, or to the command's own end where something
    // it left behind holds the pipe open.
    for (bool Ended = !Started; !Ended && TClock::now() < End;) {
        bool Gone = !P.Running();
        pollfd Poll{Fds[0], POLLIN, 0};
        int Left = int(std::chrono::duration_cast<std::chrono::milliseconds>(End - TClock::now()).count());
        if (poll(&Poll, 1, Gone ? 0 : std::clamp(Left, 1, 20)) <= 0) {
            Ended = Gone;
            continue;
        }
        char Buffer[4096];
        ssize_t Got = read(Fds[0], Buffer, sizeof Buffer);
        if (Got <= 0)
            Ended = true;
        else
            R.Output.append(Buffer, std::size_t(Got));
    }
    close(Fds[0]);
    if (Started)
        R.Exit = P.Wait(std::max(std::chrono::milliseconds(0),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(End - TClock::now())));
    return R;
}

// Runs a line of /bin/sh (pipes, redirections, $(...)) the same way.
inline TRun Shell(const std::string& Command, const TChildEnv& Env = {},
                  std::chrono::milliseconds Timeout = std::chrono::minutes(5))
{
    return RunCommand({"/bin/sh", "-c", Command}, Env, {}, Timeout);
}

// Reads one line from Fd (a display number, a bus address), or what came of
// it before the writer closed it or Timeout passed.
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

// Starts a server that writes one line to its descriptor 3 once it is ready:
// that line, or "" when none comes within Timeout.
inline std::string StartForLine(TProcess& P, const std::vector<std::string>& Argv, const TChildEnv& Env,
                                const std::filesystem::path& Dir, const std::filesystem::path& Log,
                                std::chrono::milliseconds Timeout = std::chrono::seconds(10))
{
    int Fds[2];
    if (pipe2(Fds, O_CLOEXEC) != 0)
        return "";
    bool Started = P.Start(Argv, Env, Dir, Log, Fds[1]);
    close(Fds[1]);
    std::string Line = Started ? ReadLine(Fds[0], Timeout) : "";
    close(Fds[0]);
    return Line;
}

// How often Part stands in Text: a message in a child's output, say.
inline int Occurrences(const std::string& Text, const std::string& Part)
{
    int N = 0;
    for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++N;
    return N;
}

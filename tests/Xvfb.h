// An X server of the test's own and what a test does with it: Xvfb on a free
// display, a program started on it, screenshots as pictures, and the end of a
// child process.
#pragma once

#include "Types.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The pixels of a BMP file, in the window layer's colours.
class TPicture {
public:
    explicit TPicture(const std::filesystem::path& Bmp) : S(SDL_LoadBMP(Bmp.c_str())) {}
    ~TPicture()
    {
        if (S)
            SDL_FreeSurface(S);
    }
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // False when the file could not be read (SDL_GetError says why).
    bool Valid() const { return S != nullptr; }
    TColor At(int X, int Y) const
    {
        Uint32 V = 0;
        auto* P = static_cast<const Uint8*>(S->pixels) + Y * S->pitch + X * S->format->BytesPerPixel;
        std::memcpy(&V, P, S->format->BytesPerPixel);
        Uint8 R, G, B;
        SDL_GetRGB(V, S->format, &R, &G, &B);
        return RGB(R, G, B);
    }
    int Width() const { return S->w; }
    int Height() const { return S->h; }

private:
    SDL_Surface* S;
};

// Xvfb with one screen, on a display number it picks itself (-displayfd).
class TXvfb {
public:
    ~TXvfb() { Stop(); }

    // Starts it with a screen of Size, as -screen takes it ("1024x768x24"), and
    // points DISPLAY at it. False when it did not start.
    bool Start(const char* Size)
    {
        int Fds[2];
        if (pipe(Fds) != 0)
            return false;
        Pid = fork();
        if (Pid == 0) {
            dup2(Fds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", Size, "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Fds[1]);
        char Buffer[32] = {};
        ssize_t Got = Pid > 0 ? read(Fds[0], Buffer, sizeof Buffer - 1) : -1;
        close(Fds[0]);
        if (Got <= 0)
            return false;
        Display = ":" + std::string(Buffer, std::size_t(Got - (Buffer[Got - 1] == '\n')));
        setenv("DISPLAY", Display.c_str(), 1);
        return true;
    }

    void Stop()
    {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
        Pid = 0;
    }

    std::string Display; // ":N" once started
    pid_t Pid = 0;
};

// The root window of DISPLAY, saved to File (a BMP) and read back; nullptr
// when either failed.
inline std::unique_ptr<TPicture> Screenshot(const std::filesystem::path& File)
{
    if (std::system(("import -window root -depth 8 BMP3:'" + File.string() + "'").c_str()) != 0)
        return nullptr;
    auto Picture = std::make_unique<TPicture>(File);
    return Picture->Valid() ? std::move(Picture) : nullptr;
}

// Starts Exe, named Name, in the folder Dir on DISPLAY, with SDL's silent
// sound driver; its pid, or -1.
inline pid_t StartOnDisplay(const std::filesystem::path& Exe, const char* Name, const std::filesystem::path& Dir)
{
    pid_t Pid = fork();
    if (Pid == 0) {
        if (chdir(Dir.c_str()) != 0)
            _exit(126);
        unsetenv("SDL_VIDEODRIVER");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(Exe.c_str(), Name, static_cast<char*>(nullptr));
        _exit(127);
    }
    return Pid;
}

// Waits up to 10 s for the child Pid to end: its exit status, 128 + the
// signal that ended it, or -1 when it still runs. Pid is 0 once it has ended.
inline int WaitForExit(pid_t& Pid)
{
    for (int I = 0; I < 100; ++I) {
        int Status = 0;
        if (waitpid(Pid, &Status, WNOHANG) == Pid) {
            Pid = 0;
            return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

// Ends the child Pid at once, if there is one.
inline void Kill(pid_t& Pid)
{
    if (Pid > 0) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
    }
    Pid = 0;
}

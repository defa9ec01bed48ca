// What the built program sends an X server for one press, read from the X
// protocol itself: xtrace stands between the program and Xvfb and writes down
// every request and reply. Each handled event reaches the screen as one
// frame: the images of what it drew, and one round trip to wait for them.
#include <gtest/gtest.h>

#include "support/Layout.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "support/Xvfb.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const TLayout Layout{1024, 768};

// What one stretch of the protocol log holds.
struct TTraffic {
    int Images = 0;      // PutImage requests, plain or shared memory
    int RoundTrips = 0;  // replies the program waited for
    int WholeWindow = 0; // images of the whole window
    std::string Text;
};

std::ostream& operator<<(std::ostream& Out, const TTraffic& T)
{
    return Out << T.Images << " images, " << T.RoundTrips << " round trips";
}

TTraffic Count(const std::string& Log)
{
    TTraffic T;
    T.Text = Log;
    std::size_t Start = 0;
    while (Start < Log.size()) {
        std::size_t End = Log.find('\n', Start);
        if (End == std::string::npos)
            End = Log.size();
        std::string Line = Log.substr(Start, End - Start);
        Start = End + 1;
        if (Line.find(": PutImage ") != std::string::npos) {
            ++T.Images;
            if (Line.find("src-width=1024 src-height=768") != std::string::npos ||
                Line.find("width=1024 height=768") != std::string::npos)
                ++T.WholeWindow;
        } else if (Line.find(": Reply to ") != std::string::npos) {
            ++T.RoundTrips;
        }
    }
    return T;
}

class XProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Server.Start(Scratch, 1024, 768), "");
        // A display number of xtrace's own, held by a lock file as X servers
        // hold theirs, so that two tests never start xtrace on one number.
        // Sockets that other programs left behind are passed over: the whole
        // range is tried before giving up.
        const int First = 100, Numbers = 900;
        for (int Tries = 0; Tries < Numbers && Fake.empty(); ++Tries) {
            int N = First + (getpid() + Tries) % Numbers;
            struct stat St;
            std::string Socket = "/tmp/.X11-unix/X" + std::to_string(N);
            std::string Lock = "/tmp/.X" + std::to_string(N) + "-lock";
            int Fd = open(Lock.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0444);
            if (Fd < 0)
                continue;
            char Pid[16];
            int Length = std::snprintf(Pid, sizeof Pid, "%10d\n", int(getpid()));
            bool Written = write(Fd, Pid, Length) == Length;
            close(Fd);
            if (!Written || stat(Socket.c_str(), &St) == 0) {
                unlink(Lock.c_str());
                continue;
            }
            LockFile = Lock;
            SocketFile = Socket;
            ASSERT_TRUE(Trace.Start({"xtrace", "--nocopyauthentication", "--keeprunning", "--display", Server.Display,
                                     "--fakedisplay", ":" + std::to_string(N), "--outfile", LogFile().string()},
                                    {}, Scratch.Path, Scratch.Path / "xtrace.err"));
            if (WaitFor([&] { return stat(Socket.c_str(), &St) == 0 || !Trace.Running(); }, 5s) && Trace.Running())
                Fake = ":" + std::to_string(N);
            else
                Release();
        }
        ASSERT_FALSE(Fake.empty()) << "xtrace did not start: " << ReadText(Scratch.Path / "xtrace.err");
        ASSERT_TRUE(Chess.Start({(ProgramDir() / "chess").string()},
                                {{"DISPLAY", Fake}, {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}},
                                Scratch.Path, Scratch.Path / "chess.log"));
        ASSERT_TRUE(WaitFor([&] { return Tool("xdotool search --onlyvisible --classname shakhmaty").Exit == 0; }, 20s,
                            100ms))
            << "chess: " << ReadText(Scratch.Path / "chess.log") << "\nxtrace: " << ReadText(Scratch.Path / "xtrace.err")
            << (Chess.Running() ? "" : "\nthe program has ended");
        Quiet();
    }

    void TearDown() override
    {
        Chess.Stop();
        Release();
        Server.Stop();
    }

    // xtrace leaves its socket behind when it is stopped; the number is ours
    // while we hold its lock, so the socket goes first, then the lock.
    void Release()
    {
        Trace.Stop();
        if (!SocketFile.empty())
            unlink(SocketFile.c_str());
        if (!LockFile.empty())
            unlink(LockFile.c_str());
        SocketFile.clear();
        LockFile.clear();
    }

    fs::path LogFile() const { return Scratch.Path / "xtrace.log"; }

    // A tool on the real display: its requests do not pass through xtrace.
    TRun Tool(const std::string& Command) { return Shell(Command, {{"DISPLAY", Server.Display}}); }

    // Until the log has stopped growing: the program has handled everything.
    void Quiet()
    {
        std::uintmax_t Last = ~std::uintmax_t(0);
        WaitFor(
            [&] {
                std::error_code E;
                std::uintmax_t Now = fs::file_size(LogFile(), E);
                bool Still = Now == Last;
                Last = Now;
                return Still;
            },
            5s, 300ms);
    }

    // What the program sent and waited for while Command was carried out.
    TTraffic During(const std::string& Command)
    {
        Quiet();
        std::size_t Before = ReadText(LogFile()).size();
        EXPECT_EQ(Tool(Command).Exit, 0) << Command;
        // The press reaches the program, and what it sent reaches the log.
        std::this_thread::sleep_for(200ms);
        Quiet();
        return Count(ReadText(LogFile()).substr(Before));
    }

    TScratch Scratch{"xprotocol"};
    TXServer Server;
    TProcess Trace;
    TProcess Chess;
    std::string Fake;
    std::string LockFile;
    std::string SocketFile;
};

std::string At(TPoint P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }

} // namespace

// Tab moves the focus between the two buttons: the old one and the new one
// are drawn again, each one image, and the frame costs one wait. The first
// key of the run is left out: the server then tells the program of the
// keyboard xdotool types on, which SDL reads back in round trips of its own.
TEST_F(XProtocol, ATabPressPutsTwoImagesInAtMostTwoRoundTrips)
{
    During("xdotool key Tab");
    for (int I = 0; I < 2; ++I) {
        TTraffic T = During("xdotool key Tab");
        std::cout << "Tab: " << T << "\n";
        EXPECT_EQ(T.Images, 2) << T.Text;
        EXPECT_LE(T.RoundTrips, 2) << T.Text;
    }
}

// A press on a pawn: the selection and its two rings go out as one frame of
// three images; moving the selection to another pawn takes three squares
// away and draws three, still one frame.
TEST_F(XProtocol, ABoardPressMakesAtMostTwoRoundTrips)
{
    Tool("xdotool mousemove " + At(Layout.Square(5, 2)));
    TTraffic Select = During("xdotool mousemove " + At(Layout.Square(5, 2)) + " click 1");
    std::cout << "press on a pawn: " << Select << "\n";
    EXPECT_EQ(Select.Images, 3) << Select.Text;
    EXPECT_LE(Select.RoundTrips, 2) << Select.Text;
    TTraffic Again = During("xdotool mousemove " + At(Layout.Square(4, 2)) + " click 1");
    std::cout << "press on another pawn: " << Again << "\n";
    EXPECT_EQ(Again.Images, 6) << Again.Text;
    EXPECT_LE(Again.RoundTrips, 2) << Again.Text;
}

// The window unmapped and mapped again: its exposure is drawn whole, once.
// (SDL itself waits on the server as the window loses and gains the focus.)
TEST_F(XProtocol, AnExposureMakesOneFrame)
{
    std::string Window = Tool("xdotool search --onlyvisible --classname shakhmaty").Output;
    Window = Window.substr(0, Window.find('\n'));
    ASSERT_FALSE(Window.empty());
    TTraffic T = During("xdotool windowunmap --sync " + Window + " windowmap --sync " + Window);
    std::cout << "exposure: " << T << "\n";
    EXPECT_EQ(T.WholeWindow, 1) << T.Text;
    EXPECT_EQ(T.Images, 1) << T.Text;
}

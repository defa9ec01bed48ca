// The music and the system's sound: which sound font the synthesizer takes,
// and how the game shows up in a real sound server (a private PulseAudio
// daemon with a null sink) and what comes out of it.
#include "widgets/MediaPlayer.h"
#include "core/Exceptions.h"
#include "support/ScopedEnv.h"
#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include "support/Layout.h"
#include "support/X11.h"
#include "support/Xvfb.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// ---- the sound font ----

class SoundFontChoice : public ::testing::Test {
protected:
    void SetUp() override { Saved = TMediaPlayer::DefaultSoundFonts; }
    void TearDown() override { TMediaPlayer::DefaultSoundFonts = Saved; }
    TScratch Scratch{"sf2"};
    const fs::path Dir = Scratch.Path;
    std::vector<std::string> Saved;
};

TEST_F(SoundFontChoice, TheUsersFontsThenDebiansChoiceThenTimGM6mb)
{
    struct TCase {
        const char* Name;
        const char* Env;   // SDL_SOUNDFONTS; nullptr: not set
        int First, Second; // the defaults: 0 missing, 1 a file, 2 a link whose target is gone
        std::string Expected; // "first", "second" or the variable's value
    };
    const TCase Cases[] = {
        {"the variable wins over both defaults", "/x/a.sf2:/x/b.sf2", 1, 1, "/x/a.sf2:/x/b.sf2"},
        {"the variable wins even when no default exists", "/x/a.sf2", 0, 0, "/x/a.sf2"},
        {"an empty variable counts as unset", "", 1, 1, "first"},
        {"Debian's choice when it exists", nullptr, 1, 1, "first"},
        {"TimGM6mb when Debian's choice is missing", nullptr, 0, 1, "second"},
        {"TimGM6mb when Debian's choice points nowhere", nullptr, 2, 1, "second"},
        {"the last one, to be reported, when none exists", nullptr, 0, 0, "second"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        fs::path Paths[2] = {Dir / "default-GM.sf2", Dir / "TimGM6mb.sf2"};
        int Kinds[2] = {C.First, C.Second};
        for (int I = 0; I < 2; ++I) {
            if (Kinds[I] == 1)
                std::ofstream(Paths[I]) << "RIFF";
            if (Kinds[I] == 2)
                fs::create_symlink(Dir / "gone.sf2", Paths[I]);
        }
        TMediaPlayer::DefaultSoundFonts = {Paths[0].string(), Paths[1].string()};
        TEnv Env("SDL_SOUNDFONTS", C.Env);
        std::string Expected = C.Expected == "first" ? Paths[0].string() : C.Expected == "second" ? Paths[1].string() : C.Expected;
        EXPECT_EQ(TMediaPlayer::SoundFonts(), Expected);
    }
}

TEST_F(SoundFontChoice, OnDebianTheDefaultIsTheGeneralMidiAlternative)
{
    // The run dependencies install TimGM6mb, which provides the alternative.
    TEnv Env("SDL_SOUNDFONTS", nullptr);
    ASSERT_EQ(Saved.size(), 2u);
    EXPECT_EQ(Saved.back(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
    EXPECT_EQ(TMediaPlayer::SoundFonts(), "/usr/share/sounds/sf2/default-GM.sf2");
    EXPECT_EQ(fs::canonical(TMediaPlayer::SoundFonts()), fs::canonical("/usr/share/sounds/sf2/TimGM6mb.sf2"));
}

TEST_F(SoundFontChoice, ThePlayerOpensWithTheChosenFont)
{
    TEnv Env("SDL_SOUNDFONTS", nullptr);
    fs::path Bogus = Dir / "bogus.sf2";
    std::ofstream(Bogus) << "not a sound font at all";
    // Debian's choice missing: the player takes the next one and reports it.
    TMediaPlayer::DefaultSoundFonts = {(Dir / "missing.sf2").string(), Bogus.string()};
    {
        TMediaPlayer MP(nullptr);
        try {
            MP.Open();
            ADD_FAILURE() << "opened with a file that is not a sound font";
        } catch (const EMCIDeviceError& E) {
            EXPECT_EQ(std::string(E.what()), "The file " + Bogus.string() + " is not a sound font");
        }
        EXPECT_EQ(MP.Mode(), mpNotReady);
    }
    // A real font in the first place opens the device.
    fs::create_symlink("/usr/share/sounds/sf2/TimGM6mb.sf2", Dir / "real.sf2");
    TMediaPlayer::DefaultSoundFonts = {(Dir / "real.sf2").string(), Bogus.string()};
    TMediaPlayer MP(nullptr);
    EXPECT_NO_THROW(MP.Open());
    EXPECT_EQ(MP.Mode(), mpStopped);
}

// ---- the sound server ----

// A PulseAudio daemon of the test's own: its own runtime and home folders,
// no configuration read, one null sink, a socket only this test knows.
// Clients are pointed at it and never start or find another.
class SoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* Sub : {"run", "home", "config", "state", "elsewhere"})
            fs::create_directories(Dir / Sub);
        fs::permissions(Dir / "run", fs::perms::owner_all);
        Socket = Dir / "native";
        std::ofstream(Dir / "client.conf") << "autospawn = no\n";

        Env = {{"HOME", (Dir / "home").string()},
               {"XDG_RUNTIME_DIR", (Dir / "run").string()},
               {"XDG_CONFIG_HOME", (Dir / "config").string()},
               {"PULSE_RUNTIME_PATH", (Dir / "run/pulse").string()},
               {"PULSE_STATE_PATH", (Dir / "state").string()},
               {"PULSE_CLIENTCONFIG", (Dir / "client.conf").string()},
               {"PULSE_SERVER", "unix:" + Socket.string()},
               {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};

        StartDaemon();
    }

    // The daemon, once more after it died: on the same socket, with a fresh null sink.
    void StartDaemon()
    {
        TChildEnv DaemonEnv = Env;
        DaemonEnv["PULSE_SERVER"] = std::nullopt;
        std::string Unix = "module-native-protocol-unix auth-anonymous=1 socket=" + Socket.string();
        ASSERT_TRUE(Daemon.Start({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--system=no",
                                  "--log-target=stderr", "--load=module-null-sink sink_name=test_sink", "--load=" + Unix},
                                 DaemonEnv, Dir, Dir / "pulse.log"));
        bool Up = WaitFor([&] { return !Daemon.Running() || RunCommand({"pactl", "info"}, Env).Exit == 0; }, 10s, 100ms);
        ASSERT_TRUE(Daemon.Running()) << "pulseaudio ended:\n" << Log();
        ASSERT_TRUE(Up) << "pulseaudio did not answer:\n" << Log();
    }

    void TearDown() override
    {
        Game.Stop();
        Daemon.Stop();
    }

    std::string Log() { return ReadText(Dir / "pulse.log"); }

    // The built game, drawn offscreen, its sound through SDL's PulseAudio
    // driver; Extra are settings of the user's.
    void StartGame(const TChildEnv& Extra = {})
    {
        TChildEnv E = Env;
        for (const char* Name : {"PULSE_PROP_application.icon_name", "PULSE_PROP", "SDL_AUDIO_DEVICE_APP_NAME",
                                 "SDL_AUDIO_DEVICE_STREAM_NAME", "SDL_APP_NAME", "SDL_SOUNDFONTS"})
            E[Name] = std::nullopt;
        E["SDL_VIDEODRIVER"] = "offscreen";
        E["SDL_AUDIODRIVER"] = "pulseaudio";
        for (const auto& [Name, Value] : Extra)
            E[Name] = Value;
        ASSERT_TRUE(Game.Start({(ProgramDir() / "chess").string()}, E, Dir / "elsewhere", Dir / "game.log"));
    }

    // The properties of the one stream playing into the server, once it is there.
    std::map<std::string, std::string> SinkInput()
    {
        TChildEnv C = Env;
        C["LC_ALL"] = "C";
        for (auto End = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < End;) {
            std::this_thread::sleep_for(100ms);
            if (!Game.Running()) {
                ADD_FAILURE() << "the game ended";
                return {};
            }
            TRun List = RunCommand({"pactl", "list", "sink-inputs"}, C);
            if (List.Exit != 0 || List.Output.find("Sink Input #") == std::string::npos)
                continue;
            std::map<std::string, std::string> Props;
            std::istringstream In(List.Output);
            std::string Line;
            while (std::getline(In, Line)) {
                auto Eq = Line.find(" = \"");
                if (Eq == std::string::npos || Line.back() != '"')
                    continue;
                std::string Key = Line.substr(Line.find_first_not_of(" \t"));
                Key = Key.substr(0, Key.find(" = \""));
                Props[Key] = Line.substr(Eq + 4, Line.size() - Eq - 5);
            }
            return Props;
        }
        ADD_FAILURE() << "no stream reached the server";
        return {};
    }

    // The loudest sample recorded from the null sink's monitor within a few
    // seconds; it stops as soon as it hears something.
    int Loudest()
    {
        fs::path Raw = Dir / "monitor.raw";
        // Not what an earlier call recorded.
        fs::remove(Raw);
        TProcess Rec;
        if (!Rec.Start({"parec", "-d", "test_sink.monitor", "--raw", "--format=s16le", "--channels=2", "--rate=44100",
                        "--latency-msec=50", Raw.string()},
                       Env, Dir, Dir / "parec.log"))
            return -1;
        int Peak = 0;
        std::size_t Read = 0;
        for (auto End = std::chrono::steady_clock::now() + 5s; Peak < 1000 && std::chrono::steady_clock::now() < End;) {
            std::string Samples = ReadText(Raw);
            if (Samples.size() < Read + 2) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            for (; Read + 2 <= Samples.size(); Read += 2) {
                std::int16_t S = std::int16_t(std::uint8_t(Samples[Read]) | std::uint8_t(Samples[Read + 1]) << 8);
                Peak = std::max(Peak, std::abs(int(S)));
            }
        }
        return Peak;
    }

    TScratch Scratch{"pulse"};
    const fs::path Dir = Scratch.Path;
    fs::path Socket;
    TChildEnv Env;
    TProcess Daemon, Game;
};

TEST_F(SoundServer, TheGameIsListedByItsNameIconAndStreamAndItsMusicIsHeard)
{
    StartGame();
    auto Props = SinkInput();
    EXPECT_EQ(Props["application.name"], "Шахматы");
    EXPECT_EQ(Props["application.icon_name"], APP_ID);
    EXPECT_EQ(Props["media.name"], "Music");
    EXPECT_EQ(Props["application.process.binary"], "chess");
    EXPECT_GE(Loudest(), 1000) << "the null sink heard silence";
}

TEST_F(SoundServer, TheUsersOwnNamesWin)
{
    StartGame({{"SDL_AUDIO_DEVICE_APP_NAME", "My board"}, {"SDL_AUDIO_DEVICE_STREAM_NAME", "Tunes"},
               {"PULSE_PROP_application.icon_name", "my-icon"}});
    auto Props = SinkInput();
    EXPECT_EQ(Props["application.name"], "My board");
    EXPECT_EQ(Props["application.icon_name"], "my-icon");
    EXPECT_EQ(Props["media.name"], "Tunes");
}

// ---- the sound server going away and coming back ----

// The game in a real X window, its music through the private daemon.
class SoundServerComesBack : public SoundServer {
protected:
    void SetUp() override
    {
        SoundServer::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(X.Start(XScratch, 1024, 768), "");
        Screen = std::make_unique<TXDisplay>(X.Display);
        ASSERT_TRUE(Screen->Valid());
    }

    void TearDown() override
    {
        SoundServer::TearDown();
        Screen.reset();
        X.Stop();
    }

    TChildEnv XEnv() const { return {{"DISPLAY", X.Display}, {"SDL_VIDEODRIVER", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}; }
    int Sh(const std::string& Command) { return Shell(Command, XEnv()).Exit; }
    void Press(TPoint P) { Sh("xdotool mousemove " + std::to_string(P.X) + " " + std::to_string(P.Y) + " click 1"); }
    TImage ShotWhen(const std::function<bool(const TImage&)>& Ready)
    {
        return ::ShotWhen([&] { return Screen->Shot(); }, Ready);
    }
    bool TurnBoxShows(const TImage& Shot, int Cell) const { return ::TurnBoxShows(Shot, Sheet, Layout, Cell); }
    // Top-level windows named Name: an error box is captioned with the program's title.
    std::string WindowsNamed(const std::string& Name)
    {
        return Shell("xwininfo -root -children | awk '/\"" + Name + "\"/ {print $1}'", XEnv()).Output;
    }

    const TLayout Layout{1024, 768};
    const TImage Sheet = TImage::FromBmp(fs::path(CHESS_ASSETS) / "pieces.bmp");
    const TImage Board = TImage::FromBmp(ProgramDir() / "!Поле.bmp");
    TScratch XScratch{"pulse-x"};
    TXServer X;
    std::unique_ptr<TXDisplay> Screen;
};

TEST_F(SoundServerComesBack, TheMusicReturnsWithTheServerAndTheGameAnswersThroughout)
{
    ASSERT_TRUE(Sheet.Valid() && Board.Valid());
    StartGame(XEnv());
    ASSERT_TRUE(WaitFor([&] { return Sh("xdotool search --onlyvisible --classname shakhmaty >/dev/null 2>&1") == 0; }, 10s, 100ms));
    ASSERT_TRUE(TurnBoxShows(ShotWhen([&](const TImage& S) { return TurnBoxShows(S, 18); }), 18));
    ASSERT_FALSE(SinkInput().empty());
    ASSERT_GE(Loudest(), 1000) << "no music before the server went";

    // The server dies mid-tune.
    kill(Daemon.Id(), SIGKILL);
    ASSERT_GE(Daemon.Wait(5s), 0);
    // The board answers without it: e2 ringed e4, the move, Black to move.
    const TPoint E4Ring = Layout.Ring(5, 4);
    Press(Layout.Square(5, 2));
    auto S = ShotWhen([&](const TImage& P) { return P.At(E4Ring.X, E4Ring.Y) == RGB(0, 0, 255); });
    EXPECT_EQ(S.At(E4Ring.X, E4Ring.Y), RGB(0, 0, 255)) << "no ring on e4 after a press on e2";
    Press(Layout.Square(5, 4));
    S = ShotWhen([&](const TImage& P) { return TurnBoxShows(P, 12); });
    EXPECT_TRUE(TurnBoxShows(S, 12)) << "Black is not to move after e2-e4";
    // The middle of e4 as the empty board image has it: a pawn covers it now.
    const TPoint E4 = Layout.Square(5, 4);
    auto EmptyE4 = [&](const TImage& P) { return P.At(E4.X, E4.Y) == Board.At(E4.X - Layout.T(), E4.Y - Layout.T()); };
    EXPECT_FALSE(EmptyE4(S)) << "no pawn on e4";
    EXPECT_TRUE(Game.Running());

    // Back again: New game starts the next tune into it.
    StartDaemon();
    if (HasFatalFailure())
        return;
    Press({Layout.PanelLeft() + 1 + 12 + 37, 1 + 8 + 12});
    const auto NewGame = std::chrono::steady_clock::now();
    S = ShotWhen([&](const TImage& P) { return TurnBoxShows(P, 18) && BoardShows(P, Board, Layout) && EmptyE4(P); });
    EXPECT_TRUE(TurnBoxShows(S, 18)) << "White is not to move after New game";
    EXPECT_TRUE(BoardShows(S, Board, Layout));
    EXPECT_TRUE(EmptyE4(S)) << "the pawn stayed on e4 after New game";
    auto Props = SinkInput();
    EXPECT_EQ(Props["application.name"], "Шахматы");
    EXPECT_EQ(Props["application.icon_name"], APP_ID);
    EXPECT_EQ(Props["media.name"], "Music");
    EXPECT_GE(Loudest(), 1000) << "the null sink heard silence after the server came back";

    // No error box came, nor waits now.
    EXPECT_EQ(WindowsNamed("Chess"), "");
    EXPECT_EQ(WindowsNamed("Application Error"), "");
    EXPECT_EQ(ReadText(Dir / "game.log").find("Exception"), std::string::npos) << ReadText(Dir / "game.log");
    // A null sink that was idle plays its first two seconds in one block,
    // and SDL's audio thread, which the program's exit waits for, sleeps
    // through it: Escape comes after it, as on a sound card it may come at
    // once.
    std::this_thread::sleep_until(NewGame + 2500ms);
    Sh("xdotool key Escape");
    EXPECT_EQ(Game.Wait(1s), 0) << ReadText(Dir / "game.log");
}

} // namespace

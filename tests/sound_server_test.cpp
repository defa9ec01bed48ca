// The music and the system's sound: which sound font the synthesizer takes,
// and how the game shows up in a real sound server (a private PulseAudio
// daemon with a null sink) and what comes out of it.
#include "MediaPlayer.h"
#include "Exceptions.h"
#include "ScopedEnv.h"
#include "Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Resolves the link to the running executable, so the game is looked up beside the test binary.
// The result does not depend on the working directory, which StartGame has already changed in the
// child when it calls this.
fs::path ProgramDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The process id keeps test programs running side by side apart, and the counter separates calls
// within one process. An existing directory of that name is reused without an error.
fs::path NewScratch(const std::string& What)
{
    static int Count = 0;
    fs::path P = fs::temp_directory_path() / (What + "-" + std::to_string(getpid()) + "-" + std::to_string(Count++));
    fs::create_directories(P);
    return P;
}

// ---- the sound font ----

class SoundFontChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = NewScratch("shakhmaty-sf2");
        // The list is static and so shared by the whole process. The tests overwrite it, and
        // TearDown puts this copy back so that no later test sees their paths.
        Saved = TMediaPlayer::DefaultSoundFonts;
    }
    void TearDown() override
    {
        TMediaPlayer::DefaultSoundFonts = Saved;
        fs::remove_all(Dir);
    }
    fs::path Dir;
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
        // The directory is emptied for each case, because a file left from the case before would
        // make a "missing" font exist.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        fs::path Paths[2] = {Dir / "default-GM.sf2", Dir / "TimGM6mb.sf2"};
        int Kinds[2] = {C.First, C.Second};
        for (int I = 0; I < 2; ++I) {
            // Four bytes are enough here, since these cases only ask which path is chosen and no
            // player opens the file.
            if (Kinds[I] == 1)
                std::ofstream(Paths[I]) << "RIFF";
            // Nothing creates gone.sf2, so the directory entry exists but following it fails. Kind
            // 0 falls through both tests and leaves no entry at all.
            if (Kinds[I] == 2)
                fs::create_symlink(Dir / "gone.sf2", Paths[I]);
        }
        TMediaPlayer::DefaultSoundFonts = {Paths[0].string(), Paths[1].string()};
        TEnv Env("SDL_SOUNDFONTS", C.Env);
        // The words stand in for paths that are known only once the scratch directory exists. Any
        // other text is compared as it is, so "/x/a.sf2:/x/b.sf2" must come back whole although
        // neither file exists.
        std::string Expected = C.Expected == "first" ? Paths[0].string() : C.Expected == "second" ? Paths[1].string() : C.Expected;
        EXPECT_EQ(TMediaPlayer::SoundFonts(), Expected);
    }
}

TEST_F(SoundFontChoice, OnDebianTheDefaultIsTheGeneralMidiAlternative)
{
    // The run dependencies install TimGM6mb, which provides the alternative.
    TEnv Env("SDL_SOUNDFONTS", nullptr);
    // Saved holds the list as it was before this test. The size is asserted first because back()
    // on an empty vector is undefined.
    ASSERT_EQ(Saved.size(), 2u);
    EXPECT_EQ(Saved.back(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
    EXPECT_EQ(TMediaPlayer::SoundFonts(), "/usr/share/sounds/sf2/default-GM.sf2");
    // The two paths differ as text, so both are followed through their links to the file they end
    // at. canonical throws when a path does not exist.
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
        // The inner scope destroys this player before the font list changes and the second player
        // opens.
        TMediaPlayer MP(nullptr);
        try {
            MP.Open();
            ADD_FAILURE() << "opened with a file that is not a sound font";
        } catch (const EMCIDeviceError& E) {
            // The message has to name the second path, which shows that the missing first one was
            // passed over rather than tried and reported.
            EXPECT_EQ(std::string(E.what()), "The file " + Bogus.string() + " is not a sound font");
        }
        EXPECT_EQ(MP.Mode(), mpNotReady);
    }
    // A real font in the first place opens the device.
    fs::create_symlink("/usr/share/sounds/sf2/TimGM6mb.sf2", Dir / "real.sf2");
    // The unusable font stays in second place, so a successful open also shows that the first
    // entry was the one taken.
    TMediaPlayer::DefaultSoundFonts = {(Dir / "real.sf2").string(), Bogus.string()};
    TMediaPlayer MP(nullptr);
    EXPECT_NO_THROW(MP.Open());
    EXPECT_EQ(MP.Mode(), mpStopped);
}

// ---- the sound server ----

void Stop(pid_t& Pid)
{
    // Zero means no process. Passing it on to kill would signal the test's own process group, and
    // a negative number would also address a group.
    if (Pid <= 0)
        return;
    kill(Pid, SIGTERM);
    // Allows about 2.5 s, 50 waits of 50 ms, for an orderly end. The waitpid call also reaps the
    // child, after which its number may be reused, so Pid is cleared.
    for (int I = 0; I < 50; ++I) {
        if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
            Pid = 0;
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    // SIGKILL cannot be caught or ignored, so the blocking wait that follows comes to an end.
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    Pid = 0;
}

// A PulseAudio daemon of the test's own: its own runtime and home folders,
// no configuration read, one null sink, a socket only this test knows.
// Clients are pointed at it and never start or find another.
class SoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = NewScratch("shakhmaty-pulse");
        for (const char* Sub : {"run", "home", "config", "state", "elsewhere"})
            fs::create_directories(Dir / Sub);
        fs::permissions(Dir / "run", fs::perms::owner_all);
        Socket = Dir / "native";
        std::ofstream(Dir / "client.conf") << "autospawn = no\n";

        // These are set in the test process itself before any fork, so the daemon, the pactl
        // calls, the game and the recorder all inherit them.
        Env.emplace_back("HOME", (Dir / "home").c_str());
        Env.emplace_back("XDG_RUNTIME_DIR", (Dir / "run").c_str());
        Env.emplace_back("XDG_CONFIG_HOME", (Dir / "config").c_str());
        Env.emplace_back("PULSE_RUNTIME_PATH", (Dir / "run/pulse").c_str());
        Env.emplace_back("PULSE_STATE_PATH", (Dir / "state").c_str());
        Env.emplace_back("PULSE_CLIENTCONFIG", (Dir / "client.conf").c_str());
        Env.emplace_back("PULSE_SERVER", ("unix:" + Socket.string()).c_str());
        Env.emplace_back("DBUS_SESSION_BUS_ADDRESS", nullptr);

        Daemon = fork();
        if (Daemon == 0) {
            int Log = open((Dir / "pulse.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (Log >= 0) {
                dup2(Log, 1);
                dup2(Log, 2);
            }
            // Only the daemon's process drops this. The test process keeps it, and its later
            // children find the socket through it.
            unsetenv("PULSE_SERVER");
            std::string Unix = "module-native-protocol-unix auth-anonymous=1 socket=" + Socket.string();
            // Staying in the foreground keeps the forked pid the daemon's own, which Stop and
            // waitpid rely on. The idle time of -1 stops it from quitting while no client is
            // connected.
            execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                   "--system=no", "--log-target=stderr", "--load=module-null-sink sink_name=test_sink", ("--load=" + Unix).c_str(),
                   static_cast<char*>(nullptr));
            // Reached only when the exec fails. _exit skips the exit handlers and buffered output
            // copied from the test process.
            _exit(127);
        }
        ASSERT_GT(Daemon, 0);
        bool Up = false;
        for (int I = 0; I < 100 && !Up; ++I) {
            std::this_thread::sleep_for(100ms);
            // A daemon that has already ended is reported at once with its log, instead of after
            // all 100 tries.
            ASSERT_NE(waitpid(Daemon, nullptr, WNOHANG), Daemon) << "pulseaudio ended:\n" << Log();
            Up = Shell("pactl info").Status == 0;
        }
        ASSERT_TRUE(Up) << "pulseaudio did not answer:\n" << Log();
    }

    void TearDown() override
    {
        // The game goes before the server it plays into, and both have ended before their
        // environment and directory are taken away.
        Stop(Game);
        Stop(Daemon);
        Env.clear();
        std::error_code Ignored;
        fs::remove_all(Dir, Ignored);
    }

    std::string Log() { return Shell("cat '" + (Dir / "pulse.log").string() + "'").Output; }

    // The built game, drawn offscreen, its sound through SDL's PulseAudio
    // driver; Extra are NAME=VALUE settings of the user's.
    void StartGame(const std::vector<std::string>& Extra = {})
    {
        Game = fork();
        if (Game == 0) {
            if (chdir((Dir / "elsewhere").c_str()) != 0)
                _exit(126);
            // Settings from the tester's own environment would change the names or the font, so
            // they are removed before Extra is applied.
            for (const char* Name : {"PULSE_PROP_application.icon_name", "PULSE_PROP", "SDL_AUDIO_DEVICE_APP_NAME",
                                     "SDL_AUDIO_DEVICE_STREAM_NAME", "SDL_APP_NAME", "SDL_SOUNDFONTS"})
                unsetenv(Name);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
            // Applied last, so Extra can override the drivers above. putenv keeps the pointer it
            // is given, hence a copy that is never freed; the exec replaces the memory anyway.
            for (const std::string& Setting : Extra)
                putenv(strdup(Setting.c_str()));
            int Null = open("/dev/null", O_WRONLY);
            dup2(Null, 1);
            std::string Exe = (ProgramDir() / "chess").string();
            execl(Exe.c_str(), "chess", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(Game, 0);
    }

    // The properties of the one stream playing into the server, once it is there.
    std::map<std::string, std::string> SinkInput()
    {
        for (auto End = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < End;) {
            std::this_thread::sleep_for(100ms);
            // A game that has ended can no longer open a stream, so waiting stops here. It has
            // been reaped, and clearing Game keeps TearDown from signalling that number.
            if (waitpid(Game, nullptr, WNOHANG) == Game) {
                Game = 0;
                ADD_FAILURE() << "the game ended";
                return {};
            }
            // The C locale keeps pactl's headings untranslated, which the search for "Sink Input
            // #" needs.
            TRun List = Shell("LC_ALL=C pactl list sink-inputs");
            if (List.Status != 0 || List.Output.find("Sink Input #") == std::string::npos)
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
                // The separator is 4 characters long and the closing quote is dropped. For a tab
                // followed by media.name = "Tunes", Eq is 11 and the size 21, so 5 characters are
                // taken from position 15.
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
        int Fds[2];
        if (pipe(Fds) != 0)
            return -1;
        pid_t Rec = fork();
        if (Rec == 0) {
            dup2(Fds[1], 1);
            close(Fds[0]);
            execlp("parec", "parec", "-d", "test_sink.monitor", "--raw", "--format=s16le", "--channels=2", "--rate=44100",
                   "--latency-msec=50", static_cast<char*>(nullptr));
            _exit(127);
        }
        // With the parent's copy of the write end closed, read can report end of file once the
        // recorder is gone.
        close(Fds[1]);
        // A blocking read could wait past the deadline when the recorder delivers nothing.
        fcntl(Fds[0], F_SETFL, O_NONBLOCK);
        int Peak = 0;
        std::int16_t Samples[4096];
        for (auto End = std::chrono::steady_clock::now() + 5s; Peak < 1000 && std::chrono::steady_clock::now() < End;) {
            ssize_t Got = read(Fds[0], Samples, sizeof Samples);
            // Covers both no data yet and end of file; either way it pauses and tries again until
            // the 5 s are over.
            if (Got <= 0) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            // Got counts bytes and a sample has two, so a full read of 8192 bytes gives 4096
            // samples. Left and right alternate and are treated alike.
            for (ssize_t I = 0; I < Got / 2; ++I)
                Peak = std::max(Peak, std::abs(int(Samples[I])));
        }
        close(Fds[0]);
        Stop(Rec);
        return Peak;
    }

    fs::path Dir, Socket;
    struct TEnvList {
        std::vector<std::unique_ptr<TEnv>> Items;
        void emplace_back(const char* Name, const char* Value) { Items.push_back(std::make_unique<TEnv>(Name, Value)); }
        void clear()
        {
            // Removes the newest first, so the settings are undone in the reverse of the order
            // they were made.
            while (!Items.empty())
                Items.pop_back();
        }
    } Env;
    pid_t Daemon = 0;
    pid_t Game = 0;
};

TEST_F(SoundServer, TheGameIsListedByItsNameIconAndStreamAndItsMusicIsHeard)
{
    StartGame();
    auto Props = SinkInput();
    // A property the server did not list reads as an empty string through operator[], so it shows
    // up as a failed comparison.
    EXPECT_EQ(Props["application.name"], "Шахматы");
    EXPECT_EQ(Props["application.icon_name"], APP_ID);
    EXPECT_EQ(Props["media.name"], "Music");
    EXPECT_EQ(Props["application.process.binary"], "chess");
    // 1000 is also where Loudest stops listening. It is about 3% of the 16-bit full scale of
    // 32768.
    EXPECT_GE(Loudest(), 1000) << "the null sink heard silence";
}

TEST_F(SoundServer, TheUsersOwnNamesWin)
{
    StartGame({"SDL_AUDIO_DEVICE_APP_NAME=My board", "SDL_AUDIO_DEVICE_STREAM_NAME=Tunes",
               "PULSE_PROP_application.icon_name=my-icon"});
    auto Props = SinkInput();
    EXPECT_EQ(Props["application.name"], "My board");
    EXPECT_EQ(Props["application.icon_name"], "my-icon");
    EXPECT_EQ(Props["media.name"], "Tunes");
}

} // namespace

#include "widgets/Application.h"
#include "core/Background.h"
#include "widgets/MediaPlayer.h"
#include "audio/Midi.h"
#include "support/ScopedEnv.h"
#include "support/ShortTunes.h"
#include "support/Scratch.h"
#include "support/TestApplication.h"
#include "support/Wait.h"

#include "support/Sdl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TMidiFault Check(const std::string& Bytes)
{
    return CheckMidiFile(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
}

// The threads of the process, once a runtime that starts one of its own
// with the first thread the program starts (ThreadSanitizer's background
// thread) has it: a thread started and joined first.
int ThreadCount()
{
    static const bool Started = [] {
        pid_t Tid = 0;
        std::thread([&] { Tid = gettid(); }).join();
        // A joined thread can stay listed for a moment after the join returns.
        const fs::path Task = "/proc/self/task/" + std::to_string(Tid);
        return WaitFor([&] { return !fs::exists(Task); }, std::chrono::seconds(2));
    }();
    EXPECT_TRUE(Started) << "a joined thread stayed listed";
    int N = 0;
    for (auto& Entry : fs::directory_iterator("/proc/self/task")) {
        (void)Entry;
        ++N;
    }
    return N;
}

// A joined thread can stay listed for a moment after the join returns.
bool ThreadCountReturnsTo(int Count)
{
    return WaitFor([&] { return ThreadCount() == Count; }, std::chrono::seconds(2));
}

// On the headless window system, for the notices.
class MediaPlayerTest : public ::testing::Test, protected TTestApplication<> {
protected:
    void SetUp() override
    {
        char Template[] = "/tmp/media_player_test.XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Dir = Template;
        Home = fs::current_path();
        fs::current_path(Dir);
        ASSERT_TRUE(Start({}));
    }

    void TearDown() override
    {
        App.reset();
        fs::current_path(Home);
        fs::remove_all(Dir);
    }

    // Owned by the application, so destroyed with it before SDL quits.
    TMediaPlayer* NewPlayer()
    {
        auto* MP = new TMediaPlayer(App.get());
        MP->DeviceType = dtSequencer;
        MP->OnNotify = [this, MP](TObject* Sender) {
            EXPECT_EQ(Sender, MP);
            EXPECT_TRUE(Pumping) << "a notice outside the message loop";
            Modes.push_back(MP->Mode());
        };
        return MP;
    }

    std::string Write(const std::string& Name, const std::string& Bytes)
    {
        WriteBytes(Name, Bytes);
        return Name;
    }

    bool PumpUntil(const std::function<bool()>& Done, int Ms = 10000)
    {
        return TTestApplication::PumpUntil(Done, std::chrono::milliseconds(Ms));
    }
    void PumpFor(int Ms) { TTestApplication::PumpFor(std::chrono::milliseconds(Ms)); }

    fs::path Dir, Home;
    TEnv Audio{"SDL_AUDIODRIVER", "dummy"};
    TEnv Video{"SDL_VIDEODRIVER", "offscreen"};
    std::vector<TMPModes> Modes; // Mode() as each notice saw it
};

void ExpectDeviceError(const std::function<void()>& Action, const std::string& Text)
{
    try {
        Action();
        ADD_FAILURE() << "no error, expected \"" << Text << "\"";
    } catch (const EMCIDeviceError& E) {
        EXPECT_EQ(E.Message(), Text);
    }
}

} // namespace

TEST(MidiFileCheck, AcceptsPlayableFilesAndNamesTheFaultOfOthers)
{
    std::string Notes = NotesTrack(0.2);
    std::string Running = std::string("\x00\x90\x3C\x40\x60\x3C\x00", 7) + EndOfTrack; // running status
    struct TCase {
        const char* What;
        std::string Bytes;
        TMidiFault Fault;
    } Cases[] = {
        {"format 0", Tune(0.2), TMidiFault::None},
        {"format 1 with a foreign chunk", Header(1, 2) + Chunk("MTrk", Notes) + Chunk("XFIH", "abc") + Chunk("MTrk", Running),
         TMidiFault::None},
        {"bytes after the end of track", Header(0, 1) + Chunk("MTrk", EndOfTrack + "junk"), TMidiFault::None},
        {"nothing", "", TMidiFault::NotMidi},
        {"text", "This is not music at all, just words.", TMidiFault::NotMidi},
        {"header of length 7", Chunk("MThd", Be(0, 2) + Be(1, 2) + Be(480, 2) + "x") + Chunk("MTrk", Notes),
         TMidiFault::NotMidi},
        {"header cut short", Header(0, 1).substr(0, 12), TMidiFault::NotMidi},
        {"division 0", Header(0, 1, 0) + Chunk("MTrk", Notes), TMidiFault::NotMidi},
        {"format 2", Header(2, 1) + Chunk("MTrk", Notes), TMidiFault::Unsupported},
        {"SMPTE time", Header(0, 1, 0xE728) + Chunk("MTrk", Notes), TMidiFault::Unsupported},
        {"no tracks", Header(1, 0), TMidiFault::NoTracks},
        {"track longer than the file", Header(0, 1) + Chunk("MTrk", Notes, std::uint32_t(Notes.size() + 1)),
         TMidiFault::Truncated},
        {"track cut off", Header(0, 1) + Chunk("MTrk", Notes).substr(0, 20), TMidiFault::Truncated},
        {"chunk header cut off", Header(0, 1) + "MTr", TMidiFault::Truncated},
        {"second track missing", Header(1, 2) + Chunk("MTrk", Notes), TMidiFault::Truncated},
        {"note without its velocity", Header(0, 1) + Chunk("MTrk", std::string("\x00\x90\x3C", 3)), TMidiFault::Damaged},
        {"data byte without a status", Header(0, 1) + Chunk("MTrk", std::string("\x00\x3C\x40", 3) + EndOfTrack),
         TMidiFault::Damaged},
        {"meta event longer than its track", Header(0, 1) + Chunk("MTrk", std::string("\x00\xFF\x01\x10text", 8)),
         TMidiFault::Damaged},
        {"endless delta time", Header(0, 1) + Chunk("MTrk", std::string("\x81\x81\x81\x81\x01\x90\x3C\x40", 8)),
         TMidiFault::Damaged},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(int(Check(C.Bytes)), int(C.Fault)) << C.What;
}

TEST_F(MediaPlayerTest, ModesFollowOpenPlayStopAndClose)
{
    TMediaPlayer* MP = NewPlayer();
    EXPECT_EQ(MP->Mode(), mpNotReady);

    MP->Open(); // no file: the bare sequencer
    EXPECT_EQ(MP->Mode(), mpStopped);
    MP->Stop();
    MP->Play(); // nothing to play: no sound, no error, no notice
    EXPECT_EQ(MP->Mode(), mpStopped);

    MP->FileName = Write("long.mid", Tune(20));
    MP->Open(); // closes the bare device first
    EXPECT_EQ(MP->Mode(), mpStopped);
    MP->Play();
    EXPECT_EQ(MP->Mode(), mpPlaying);
    MP->Stop();
    EXPECT_EQ(MP->Mode(), mpStopped);
    MP->Play(); // again after a stop
    EXPECT_EQ(MP->Mode(), mpPlaying);
    MP->Open(); // reopening stops the tune
    EXPECT_EQ(MP->Mode(), mpStopped);
    MP->Close();
    EXPECT_EQ(MP->Mode(), mpNotReady);
    MP->Close(); // nothing open: nothing happens
    EXPECT_EQ(MP->Mode(), mpNotReady);

    // Plays that were stopped or closed each gave a notice; the empty play none.
    PumpFor(200);
    EXPECT_EQ(Modes.size(), 2u);
}

TEST_F(MediaPlayerTest, ATuneThatEndsGivesOneNoticeThroughTheLoop)
{
    TMediaPlayer* MP = NewPlayer();
    MP->FileName = Write("short.mid", Tune(0.3));
    MP->Open();
    MP->Play();
    EXPECT_EQ(MP->Mode(), mpPlaying);
    ASSERT_TRUE(PumpUntil([&] { return !Modes.empty(); })) << "no notice within 10 s";
    ASSERT_EQ(Modes.size(), 1u);
    EXPECT_EQ(Modes[0], mpStopped);

    // A stop after the natural end has nothing left to abort.
    MP->Stop();
    PumpFor(300);
    EXPECT_EQ(Modes.size(), 1u);
}

TEST_F(MediaPlayerTest, StoppingPostsTheAbortedNoticeWithoutDeliveringIt)
{
    TMediaPlayer* MP = NewPlayer();
    MP->FileName = Write("long.mid", Tune(20));
    MP->Open();
    MP->Play();
    MP->Stop();
    MP->Close();
    EXPECT_TRUE(Modes.empty()) << "the notice came inside Stop or Close";
    ASSERT_TRUE(PumpUntil([&] { return !Modes.empty(); }, 2000));
    PumpFor(200);
    ASSERT_EQ(Modes.size(), 1u);
    EXPECT_EQ(Modes[0], mpNotReady);
}

TEST_F(MediaPlayerTest, PlayingAgainSupersedesTheFirstNotice)
{
    TMediaPlayer* MP = NewPlayer();
    MP->FileName = Write("long.mid", Tune(20));
    MP->Open();
    MP->Play();
    MP->Play();
    ASSERT_TRUE(PumpUntil([&] { return !Modes.empty(); }, 2000));
    EXPECT_EQ(Modes[0], mpPlaying);
    MP->Stop();
    PumpFor(200);
    EXPECT_EQ(Modes, (std::vector<TMPModes>{mpPlaying, mpStopped}));
}

TEST_F(MediaPlayerTest, NotifyAsksForANoticeOnTheNextCommandOnly)
{
    TMediaPlayer* MP = NewPlayer();
    MP->Open();
    MP->Notify = true;
    MP->Stop();
    EXPECT_FALSE(MP->Notify);
    EXPECT_TRUE(Modes.empty());
    PumpFor(200);
    MP->Stop();
    PumpFor(200);
    EXPECT_EQ(Modes, (std::vector<TMPModes>{mpStopped}));
    MP->Notify = true;
    MP->Close();
    PumpFor(200);
    EXPECT_EQ(Modes, (std::vector<TMPModes>{mpStopped, mpNotReady}));

    // A command that fails gives none.
    Modes.clear();
    MP->Notify = true;
    EXPECT_THROW(MP->Stop(), EMCIDeviceError);
    MP->FileName = "missing.mid";
    MP->Notify = true;
    EXPECT_THROW(MP->Open(), EMCIDeviceError);
    PumpFor(300);
    EXPECT_TRUE(Modes.empty());
}

TEST_F(MediaPlayerTest, AHandlerThatPumpsTheLoopIsNotEnteredAgain)
{
    TMediaPlayer* MP = NewPlayer();
    MP->Open();
    int Depth = 0, MaxDepth = 0, Calls = 0;
    MP->OnNotify = [&](TObject*) {
        ++Calls;
        MaxDepth = std::max(MaxDepth, ++Depth);
        App->ProcessMessages();
        --Depth;
    };
    for (int I = 0; I < 3; ++I) {
        MP->Notify = true;
        MP->Stop();
    }
    ASSERT_TRUE(PumpUntil([&] { return Calls == 3; }, 2000)) << Calls << " notices of 3";
    PumpFor(200);
    EXPECT_EQ(Calls, 3);
    EXPECT_EQ(MaxDepth, 1);
}

// What the game does between tunes: the aborted tune's notice arrives while
// the next one plays and is ignored; a tune that ends starts the next.
TEST_F(MediaPlayerTest, TheGamesTuneChainWorks)
{
    std::vector<std::string> Tunes = {"MUSIC\\1.MID", "MUSIC\\2.MID", "MUSIC\\3.MID"};
    fs::create_directory("MUSIC");
    Write("MUSIC/1.MID", Tune(20));
    Write("MUSIC/2.MID", Tune(0.3));
    Write("MUSIC/3.MID", Tune(20));

    TMediaPlayer* MP = NewPlayer();
    MP->AutoOpen = true;
    MP->Loaded();
    std::size_t Next = 0;
    auto PlayNextTune = [&] {
        MP->Stop();
        MP->Close();
        MP->FileName = Tunes.at(Next++);
        MP->Open();
        MP->Notify = true;
        MP->Play();
    };
    int Notices = 0;
    MP->OnNotify = [&](TObject*) {
        ++Notices;
        if (MP->Mode() == mpStopped)
            PlayNextTune();
    };

    PlayNextTune(); // the bare device from AutoOpen is stopped and closed
    PlayNextTune(); // aborts tune 1
    EXPECT_EQ(Notices, 0);
    ASSERT_TRUE(PumpUntil([&] { return Next == 3; })) << "tune 2 did not lead to tune 3";
    EXPECT_EQ(Notices, 2); // tune 1 aborted and ignored, tune 2 ended
    EXPECT_EQ(MP->Mode(), mpPlaying);
    EXPECT_EQ(MP->FileName, "MUSIC\\3.MID");
}

TEST_F(MediaPlayerTest, ANoticeForADestroyedPlayerDoesNothing)
{
    Write("long.mid", Tune(20));
    int Notices = 0;
    auto MP = std::make_unique<TMediaPlayer>(App.get());
    MP->OnNotify = [&](TObject*) { ++Notices; };
    MP->FileName = "long.mid";
    MP->Open();
    MP->Play();
    MP->Notify = true;
    MP->Stop(); // two notices waiting: the aborted play and the stop
    MP.reset();
    EXPECT_EQ(TestSdl::PendingUserEvents(), 2);
    PumpFor(200);
    EXPECT_EQ(Notices, 0);
}

TEST_F(MediaPlayerTest, OpenNamesTheFileAndWhyItCannotBePlayed)
{
    Write("good.mid", Tune(1));
    Write("empty.mid", "");
    Write("garbage.mid", "RIFF\x10\0\0\0WAVEfmt this is no tune");
    std::string Track = NotesTrack(1);
    Write("cut.mid", (Header(0, 1) + Chunk("MTrk", Track)).substr(0, 40));
    Write("format2.mid", Header(2, 1) + Chunk("MTrk", Track));
    Write("notes.mid", Header(0, 1) + Chunk("MTrk", std::string("\x00\x90\x3C", 3)));
    fs::create_directory("folder.mid");
    fs::create_directory("MUSIC");

    struct TCase {
        const char* FileName;
        const char* Text;
    } Cases[] = {
        {"missing.mid", "The file missing.mid was not found"},
        {"MUSIC\\missing.mid", "The file MUSIC/missing.mid was not found"},
        {"empty.mid", "The file empty.mid is empty, not a MIDI file"},
        {"garbage.mid", "The file garbage.mid is not a MIDI file"},
        {"cut.mid", "The MIDI file cut.mid is cut short"},
        {"format2.mid", "The MIDI file format2.mid is of a kind that cannot be played"},
        {"notes.mid", "The MIDI file notes.mid is damaged"},
        {"folder.mid", "folder.mid is a folder, not a MIDI file"},
        {"good.mid\\x", "The file good.mid/x was not found"},
    };
    TMediaPlayer* MP = NewPlayer();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.FileName);
        MP->FileName = "good.mid";
        MP->Open();
        MP->Play();
        MP->FileName = C.FileName;
        ExpectDeviceError([&] { MP->Open(); }, C.Text);
        EXPECT_EQ(MP->Mode(), mpNotReady);
        ExpectDeviceError([&] { MP->Stop(); }, "No MCI device open");
    }
}

TEST_F(MediaPlayerTest, ABackslashNameOpensTheFileInItsFolder)
{
    fs::create_directory("MUSIC");
    Write("MUSIC/7.MID", Tune(5));
    TMediaPlayer* MP = NewPlayer();
    MP->FileName = "MUSIC\\7.MID";
    MP->Open();
    MP->Play();
    EXPECT_EQ(MP->Mode(), mpPlaying);
}

TEST_F(MediaPlayerTest, AClosedPlayerCannotStopOrPlay)
{
    TMediaPlayer* MP = NewPlayer();
    ExpectDeviceError([&] { MP->Stop(); }, "No MCI device open");
    ExpectDeviceError([&] { MP->Play(); }, "No MCI device open");
    MP->Open();
    MP->Close();
    ExpectDeviceError([&] { MP->Stop(); }, "No MCI device open");
    ExpectDeviceError([&] { MP->Play(); }, "No MCI device open");
    MP->Close();
    EXPECT_EQ(MP->Mode(), mpNotReady);
}

TEST_F(MediaPlayerTest, AutoOpenFailsWithoutAnAudioOutput)
{
    TEnv Driver("SDL_AUDIODRIVER", "no-such-driver");
    TMediaPlayer* MP = NewPlayer();
    MP->Loaded(); // AutoOpen off: nothing is opened
    EXPECT_EQ(MP->Mode(), mpNotReady);
    MP->AutoOpen = true;
    try {
        MP->Loaded();
        ADD_FAILURE() << "opened without an audio output";
    } catch (const EMCIDeviceError& E) {
        EXPECT_EQ(E.Message().rfind("The sound output cannot be opened: ", 0), 0u) << E.Message();
    }
    EXPECT_EQ(MP->Mode(), mpNotReady);
    EXPECT_FALSE(TestSdl::AudioRuns());
}

TEST_F(MediaPlayerTest, AutoOpenFailsWithoutItsSoundFont)
{
    Write("notafont.sf2", "RIFF\x10\0\0\0WAVEfmt not a sound font");
    Write("good.mid", Tune(1));
    const std::string Missing = (Dir / "missing.sf2").string();
    struct TCase {
        std::string Fonts, Text;
    } Cases[] = {
        {Missing, "The sound font " + Missing + " was not found"},
        {"notafont.sf2", "The file notafont.sf2 is not a sound font"},
        {"/usr/share/sounds/sf2/TimGM6mb.sf2;" + Missing, "The sound font " + Missing + " was not found"},
    };
    TMediaPlayer* MP = NewPlayer();
    MP->AutoOpen = true;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Fonts);
        TEnv Fonts("SDL_SOUNDFONTS", C.Fonts.c_str());
        ExpectDeviceError([&] { MP->Loaded(); }, C.Text);
        MP->FileName = "good.mid";
        ExpectDeviceError([&] { MP->Open(); }, C.Text);
        MP->FileName.clear();
        EXPECT_EQ(MP->Mode(), mpNotReady);
    }
}

// A Play whose tune cannot start, its sound font or the synthesizer's library
// failing to load on the synthesizer thread: the error is raised in the loop
// and the player closes, and no notice comes for that Play, then or later.
TEST_F(MediaPlayerTest, APlayThatCannotStartReportsWhyAndGivesNoNotice)
{
    const std::string Broken = (Dir / "broken.sf2").string();
    // Its header passes Open's look; FluidSynth finds the rest broken.
    Write("broken.sf2", std::string("RIFF\x40\0\0\0sfbkLIST", 16) + std::string(60, '\x7f'));
    Write("long.mid", Tune(20));
    struct TCase {
        const char* What;
        const char* Fonts;    // SDL_SOUNDFONTS; nullptr: the default font
        const char* Library;  // nullptr: FluidSynth's
        std::string Text;     // how the error box's text begins
    } Cases[] = {
        {"a sound font the synthesizer cannot load", Broken.c_str(), nullptr,
         "The sound font " + Broken + " cannot be loaded."},
        {"a synthesizer library that is not there", nullptr, "libno-such-synthesizer.so.3",
         "The MIDI synthesizer cannot be started: "},
    };
    struct TRestore {
        std::string Default = TMediaPlayer::SynthesizerLibrary;
        ~TRestore() { TMediaPlayer::SynthesizerLibrary = Default; }
    } Restore;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TEnv Fonts("SDL_SOUNDFONTS", C.Fonts);
        TMediaPlayer::SynthesizerLibrary = C.Library ? C.Library : Restore.Default;
        // An application of its own: its engine loads the synthesizer afresh.
        ASSERT_TRUE(Start({}));
        Modes.clear();

        TMediaPlayer* MP = NewPlayer();
        MP->FileName = "long.mid";
        MP->Open();
        MP->Play();
        EXPECT_EQ(MP->Mode(), mpPlaying) << "playing while the tune loads";
        ASSERT_TRUE(PumpUntil([&] { return !System->Boxes.empty(); })) << "no error box";
        ASSERT_EQ(System->Boxes.size(), 1u);
        EXPECT_EQ(System->Boxes[0].Text.rfind(C.Text, 0), 0u) << System->Boxes[0].Text;
        EXPECT_EQ(MP->Mode(), mpNotReady) << "the player closes as after a failed open";
        PumpFor(300);
        EXPECT_TRUE(Modes.empty()) << "a notice for the Play that could not start";
        EXPECT_EQ(TestSdl::PendingUserEvents(), 0) << "a notice waits";
        ExpectDeviceError([&] { MP->Play(); }, "No MCI device open");

        // Opened again, the player's next Play fails alike and gives none either.
        MP->Open();
        MP->Play();
        ASSERT_TRUE(PumpUntil([&] { return System->Boxes.size() == 2; })) << "no second error box";
        PumpFor(300);
        EXPECT_TRUE(Modes.empty()) << "a notice for the second Play";
        EXPECT_EQ(System->Boxes.size(), 2u);
    }
}

// What the disk audio driver wrote, as samples from -1 to 1.
std::vector<double> ReadSamples(const std::string& Raw, Uint16 Format)
{
    std::ifstream In(Raw, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::size_t SampleBytes = SDL_AUDIO_BITSIZE(Format) / 8;
    std::vector<double> Samples(Bytes.size() / SampleBytes);
    for (std::size_t I = 0; I < Samples.size(); ++I) {
        const char* P = Bytes.data() + I * SampleBytes;
        if (Format == SamplesS16LE) {
            Sint16 S;
            std::memcpy(&S, P, 2);
            Samples[I] = S / 32768.0;
        } else if (Format == SamplesF32LE) {
            float F;
            std::memcpy(&F, P, 4);
            Samples[I] = F;
        } else if (Format == SamplesS32LE) {
            Sint32 S;
            std::memcpy(&S, P, 4);
            Samples[I] = S / 2147483648.0;
        } else {
            ADD_FAILURE() << "unexpected sample format " << Format;
            return {};
        }
    }
    return Samples;
}

double Peak(const std::vector<double>& Samples, std::size_t From = 0, std::size_t To = SIZE_MAX)
{
    double P = 0;
    for (std::size_t I = From; I < std::min(To, Samples.size()); ++I)
        P = std::max(P, std::fabs(Samples[I]));
    return P;
}

// The output recorded through the disk audio driver while a test plays.
class RecordedPlayerTest : public MediaPlayerTest {
protected:
    TEnv Driver{"SDL_AUDIODRIVER", "disk"};
    std::string Raw = (Dir / "out.raw").string();
    TEnv File{"SDL_DISKAUDIOFILE", Raw.c_str()};
    int Frequency = 0, Channels = 0;
    Uint16 Format = 0;

    void QuerySpec() { ASSERT_TRUE(App->Music().OutputFormat(Frequency, Format, Channels)); }
    // Until the output has carried sound: the synthesizer loads its fonts
    // and starts the tune on a thread of its own, which under load can take
    // a good while. Needs the output open.
    bool PumpUntilHeard(int Ms = 10000)
    {
        Heard = false;
        App->Music().SetOutputTap([](const std::uint8_t* Stream, int Len) {
            for (int I = 0; I < Len; ++I)
                if (Stream[I] != 0) {
                    Heard = true;
                    return;
                }
        });
        bool Done = PumpUntil([] { return Heard.load(); }, Ms);
        App->Music().SetOutputTap(nullptr);
        return Done;
    }
    static inline std::atomic<bool> Heard{false};
    // Until the output has carried Seconds more of audio, or with Silent of
    // silence in a row: counted in the output's own time, which under load
    // runs behind the clock's.
    bool PumpUntilCarried(double Seconds, bool Silent = false, int Ms = 10000)
    {
        CarriedBytes = 0;
        OnlySilence = Silent;
        App->Music().SetOutputTap([](const std::uint8_t* Stream, int Len) {
            std::size_t Run = CarriedBytes.load();
            for (int I = 0; I < Len; ++I)
                Run = Stream[I] == 0 || !OnlySilence ? Run + 1 : 0;
            CarriedBytes = Run;
        });
        const std::size_t Needed = SamplesIn(Seconds) * (SDL_AUDIO_BITSIZE(Format) / 8);
        bool Done = PumpUntil([&] { return CarriedBytes.load() >= Needed; }, Ms);
        App->Music().SetOutputTap(nullptr);
        return Done;
    }
    static inline std::atomic<std::size_t> CarriedBytes{0};
    static inline std::atomic<bool> OnlySilence{false};
    // A player that plays File and goes at once; when it is the only one,
    // the output closes with it.
    void PlayAndDestroy(const char* File)
    {
        auto MP = std::make_unique<TMediaPlayer>(App.get());
        MP->FileName = File;
        MP->Open();
        MP->Play();
    }
    // Once the output is closed, which flushes the file.
    std::vector<double> Recorded() { return ReadSamples(Raw, Format); }
    std::size_t SamplesIn(double Seconds) const { return std::size_t(Seconds * Frequency * Channels); }
};

// The instruments a tune picks are loaded as it plays: the piano, a violin, drums.
TEST_F(RecordedPlayerTest, ATunePlaysAudibleSoundWithEachInstrument)
{
    struct TCase {
        const char* What;
        int Program, Channel;
    } Cases[] = {{"piano", 0, 0}, {"violin", 40, 0}, {"drums", 0, 9}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        {
            auto MP = std::make_unique<TMediaPlayer>(App.get());
            MP->FileName = Write("tune.mid", Tune(1, C.Program, C.Channel));
            MP->Open();
            QuerySpec();
            MP->Play();
            EXPECT_TRUE(PumpUntilHeard());
            EXPECT_TRUE(PumpUntilCarried(0.4));
        } // closing the output flushes the file
        std::vector<double> Samples = Recorded();
        EXPECT_GE(Samples.size(), SamplesIn(0.3)) << "less than 0.3 s of audio";
        EXPECT_GT(Peak(Samples), 0.01) << "the tune is silent";
    }
}

// One synthesizer plays every tune: what one tune left behind (its
// instrument, sounding notes) must not change how the next one sounds.
TEST_F(RecordedPlayerTest, ATuneSoundsTheSameAfterAnother)
{
    Write("violin.mid", Tune(20, 40));
    Write("piano.mid", Tune(0.5));
    auto Take = [&](bool After) {
        {
            auto MP = std::make_unique<TMediaPlayer>(App.get());
            if (After) {
                MP->FileName = "violin.mid";
                MP->Open();
                MP->Play();
                EXPECT_TRUE(PumpUntilHeard());
                PumpFor(300);  // stopped with notes sounding
                MP->Stop();
                QuerySpec();
                EXPECT_TRUE(PumpUntilCarried(0.2, true));  // silence in between
            }
            MP->FileName = "piano.mid";
            MP->Open();
            QuerySpec();
            MP->Play();
            PumpUntil([&] { return MP->Mode() == mpStopped; });
            PumpFor(100);
        }
        std::vector<double> Samples = Recorded();
        // The piano starts at the first sound after the silence.
        std::size_t At = 0;
        if (After) {
            while (At < Samples.size() && Samples[At] == 0)
                ++At;
            for (std::size_t Zeros = 0; At < Samples.size() && Zeros < SamplesIn(0.1); ++At)
                Zeros = Samples[At] == 0 ? Zeros + 1 : 0;
        }
        while (At < Samples.size() && std::fabs(Samples[At]) < 0.001)
            ++At;
        // Tunes start on the output's buffers of 1024 frames.
        const std::size_t Buffer = 1024 * std::size_t(Channels);
        At -= At % Buffer;
        return std::vector<double>(Samples.begin() + std::ptrdiff_t(At), Samples.end());
    };
    std::vector<double> Alone = Take(false), Later = Take(true);
    ASSERT_GE(Alone.size(), SamplesIn(0.5));
    ASSERT_GE(Later.size(), SamplesIn(0.5));
    double Largest = 0;
    for (std::size_t I = 0; I < SamplesIn(0.5); ++I)
        Largest = std::max(Largest, std::fabs(Alone[I] - Later[I]));
    // Left over, the violin's notes or instrument would differ by a good part
    // of full scale; what may differ is the effects' slow modulation, which
    // runs on from the earlier tune, and the last bit of the dither.
    EXPECT_LE(Largest, 0.03) << "the piano after the violin differs by " << Largest * 32768 << " steps";
    EXPECT_GT(Peak(Later, 0, SamplesIn(0.5)), 0.01);
}

TEST_F(RecordedPlayerTest, DestroyingThePlayerStopsTheSoundAndLeavesNoThread)
{
    const int Before = ThreadCount();
    Write("long.mid", Tune(20));
    // A second player keeps the output open, so what comes after can be heard.
    auto Keeper = std::make_unique<TMediaPlayer>(App.get());
    Keeper->Open();
    QuerySpec();
    auto MP = std::make_unique<TMediaPlayer>(App.get());
    MP->FileName = "long.mid";
    MP->Open();
    MP->Play();
    ASSERT_TRUE(PumpUntilHeard());
    PumpFor(100);
    ASSERT_EQ(MP->Mode(), mpPlaying);
    MP.reset();
    EXPECT_EQ(Keeper->Mode(), mpStopped);
    EXPECT_TRUE(PumpUntilCarried(0.4));
    Keeper.reset();
    EXPECT_FALSE(TestSdl::AudioRuns());
    EXPECT_TRUE(ThreadCountReturnsTo(Before)) << ThreadCount();

    // The tune sounded, then the output went on in silence.
    std::vector<double> Samples = Recorded();
    std::size_t Last = Samples.size();
    while (Last > 0 && Samples[Last - 1] == 0)
        --Last;
    EXPECT_GT(Peak(Samples), 0.01) << "the tune never sounded";
    EXPECT_GE(Samples.size() - Last, SamplesIn(0.3)) << "the sound went on after the player was destroyed";
}

// While background work is held (until the window's first frame is shown)
// a tune asked for counts as playing but waits; it sounds once released, the
// latest of those asked for. A player destroyed meanwhile leaves no thread.
TEST_F(RecordedPlayerTest, ATuneAskedForWhileBackgroundWorkIsHeldSoundsOnceReleased)
{
    const int Before = ThreadCount();
    Write("violin.mid", Tune(20, 40));
    Write("piano.mid", Tune(0.5));
    // The piano as heard alone, or after the violin, both asked for while held.
    auto Take = [&](bool Held) {
        auto MP = std::make_unique<TMediaPlayer>(App.get());
        Modes.clear();
        MP->OnNotify = [&](TObject*) { Modes.push_back(MP->Mode()); };
        auto Hold = Held ? std::make_unique<TBackgroundHold>() : nullptr;
        if (Held) {
            MP->FileName = "violin.mid";
            MP->Open();
            MP->Play();
        }
        MP->FileName = "piano.mid";
        MP->Open();
        QuerySpec();
        MP->Play();
        EXPECT_EQ(MP->Mode(), mpPlaying);
        if (Held) {
            EXPECT_FALSE(PumpUntilHeard(1500)) << "a tune sounded while held";
            EXPECT_EQ(MP->Mode(), mpPlaying);
            Hold.reset();
        }
        EXPECT_TRUE(PumpUntilHeard()) << "nothing sounded";
        EXPECT_TRUE(PumpUntil([&] { return MP->Mode() == mpStopped; })) << "the piano never ended";
        PumpFor(100);
        MP.reset();
        return Recorded();
    };
    // Where the sound starts and ends.
    auto Span = [](const std::vector<double>& Samples) {
        std::size_t First = 0, Last = Samples.size();
        while (First < Last && Samples[First] == 0)
            ++First;
        while (Last > First && Samples[Last - 1] == 0)
            --Last;
        return Last - First;
    };
    const std::size_t Alone = Span(Take(false));
    const std::vector<double> Held = Take(true);
    EXPECT_EQ(Modes, (std::vector<TMPModes>{mpPlaying, mpStopped}));
    ASSERT_GT(Alone, 0u);
    EXPECT_EQ(Span(Held), Alone) << "more than the piano sounded";

    {
        TBackgroundHold Hold;
        PlayAndDestroy("violin.mid");
    }
    EXPECT_FALSE(TestSdl::AudioRuns());
    EXPECT_TRUE(ThreadCountReturnsTo(Before)) << ThreadCount();
}

// Plays asked for faster than the synthesizer thread can start them, the
// first while it still loads the sound font: the piano, asked for last, is
// heard once and as it sounds alone, and each superseded Play gives its notice.
TEST_F(RecordedPlayerTest, OfPlaysAskedForWhileTheFontLoadsOnlyTheLastSounds)
{
    Write("violin.mid", Tune(20, 40));
    Write("piano.mid", Tune(0.5));
    auto Take = [&](int Superseded) {
        Modes.clear();
        {
            auto MP = std::make_unique<TMediaPlayer>(App.get());
            MP->OnNotify = [&](TObject*) { Modes.push_back(MP->Mode()); };
            for (int I = 0; I < Superseded; ++I) {
                MP->FileName = "violin.mid";
                MP->Open();
                MP->Play();
                EXPECT_EQ(MP->Mode(), mpPlaying) << "the latest Play plays while it loads";
            }
            MP->FileName = "piano.mid";
            MP->Open();
            QuerySpec();
            MP->Play();
            EXPECT_EQ(MP->Mode(), mpPlaying);
            EXPECT_TRUE(PumpUntil([&] { return MP->Mode() == mpStopped; })) << "the piano never ended";
            PumpFor(100);
        }
        return Recorded();
    };
    const std::vector<double> Alone = Take(0);
    ASSERT_EQ(Modes, std::vector<TMPModes>{mpStopped});
    const std::vector<double> Many = Take(5);
    std::vector<TMPModes> Expected(5, mpPlaying);
    Expected.push_back(mpStopped);
    EXPECT_EQ(Modes, Expected);

    // Tunes start on the output's buffers of 1024 frames.
    const std::size_t Buffer = 1024 * std::size_t(Channels);
    auto Onset = [&](const std::vector<double>& Samples) {
        std::size_t At = 0;
        while (At < Samples.size() && Samples[At] == 0)
            ++At;
        return At - At % Buffer;
    };
    const std::size_t From = Onset(Alone), At = Onset(Many);
    const std::size_t Length = SamplesIn(0.5);
    ASSERT_GE(Alone.size(), From + Length);
    ASSERT_GE(Many.size(), At + Length);
    double Largest = 0;
    for (std::size_t I = 0; I < Length; ++I)
        Largest = std::max(Largest, std::fabs(Alone[From + I] - Many[At + I]));
    // A violin heard first would differ by a good part of full scale.
    EXPECT_LE(Largest, 0.03) << "what sounded first is not the piano";
    EXPECT_GT(Peak(Many, At, At + Length), 0.01);
    // Nothing sounds after the piano has ended.
    std::size_t Last = Many.size();
    while (Last > 0 && Many[Last - 1] == 0)
        --Last;
    std::size_t AloneLast = Alone.size();
    while (AloneLast > 0 && Alone[AloneLast - 1] == 0)
        --AloneLast;
    EXPECT_EQ(Last - At, AloneLast - From) << "the sound lasted other than the piano alone";
}

TEST_F(RecordedPlayerTest, DestroyingThePlayerWhileItsTuneLoadsLeavesNoSoundAndNoThread)
{
    const int Before = ThreadCount();
    Write("long.mid", Tune(20));
    // The only player: the synthesizer thread goes with the output, mid-load.
    PlayAndDestroy("long.mid");
    EXPECT_FALSE(TestSdl::AudioRuns());
    EXPECT_TRUE(ThreadCountReturnsTo(Before)) << ThreadCount();

    // Beside a player that keeps the output open, so what comes after can be heard.
    {
        auto Keeper = std::make_unique<TMediaPlayer>(App.get());
        Keeper->Open();
        QuerySpec();
        auto MP = std::make_unique<TMediaPlayer>(App.get());
        MP->FileName = "long.mid";
        MP->Open();
        MP->Play();
        MP.reset();
        EXPECT_EQ(Keeper->Mode(), mpStopped);
        PumpFor(500);
    }
    EXPECT_FALSE(TestSdl::AudioRuns());
    EXPECT_TRUE(ThreadCountReturnsTo(Before)) << ThreadCount();
    std::vector<double> Samples = Recorded();
    EXPECT_GE(Samples.size(), SamplesIn(0.3)) << "the output did not run";
    EXPECT_EQ(Peak(Samples), 0.0) << "the tune sounded after its player was gone";
}

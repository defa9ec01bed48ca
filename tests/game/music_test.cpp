// Background music: the random choice, the chain of tunes through the
// player's notices, new games during a tune, and a tune that cannot be opened.
#include "support/GameHarness.h"
#include "support/ScopedEnv.h"
#include "support/ShortTunes.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

namespace {

// A program directory with the real board image and tunes of our own.
class MusicTest : public ::testing::Test {
protected:
    // Tune n lasts Lengths[n - 1] seconds of notes; 0 leaves the file out,
    // and Raw puts bytes of a test's own in its place.
    void Start(std::vector<double> Lengths, std::map<int, std::string> Raw = {})
    {
        if (!Copied)
            Dir.CopyBoard();
        Copied = true;
        fs::create_directory(Dir.Path / "MUSIC");
        for (int N = 1; N <= 6; ++N)
            if (Lengths[N - 1] > 0)
                WriteBytes(Dir.Path / "MUSIC" / (std::to_string(N) + ".MID"),
                           Raw.count(N) ? Raw[N] : Tune(Lengths[N - 1]));
        H = std::make_unique<TGameHarness>(1024, 768, Dir.Exe());
        ASSERT_TRUE(H->Initialized);
        H->Start();
        F = H->Form();
    }

    std::string FileOf(int N) { return "MUSIC\\" + std::to_string(N) + ".MID"; }

    TScratch Dir{"music"};
    std::unique_ptr<TGameHarness> H;
    TForm1* F = nullptr;
    bool Copied = false;
};

} // namespace

TEST_F(MusicTest, EveryTuneOccursAndNoneFollowsItself)
{
    Start({5, 5, 5, 5, 5, 5});
    ASSERT_TRUE(H->Boxes.empty());
    std::map<int, int> Seen;
    int Last = F->LastTune;
    ASSERT_GE(Last, 1);
    ASSERT_LE(Last, 6);
    for (int I = 0; I < 60; ++I) {
        // The draw is seeded with the time of day in milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        F->PlayNextTune();
        ASSERT_NE(F->LastTune, Last) << "tune " << Last << " twice in a row";
        ASSERT_GE(F->LastTune, 1);
        ASSERT_LE(F->LastTune, 6);
        EXPECT_EQ(F->MP->FileName, FileOf(F->LastTune)) << "the file opened is the one drawn";
        EXPECT_EQ(F->MP->Mode(), mpPlaying);
        Last = F->LastTune;
        ++Seen[Last];
    }
    EXPECT_EQ(Seen.size(), 6u);
    EXPECT_TRUE(H->Boxes.empty());
}

TEST_F(MusicTest, TheFirstTuneCanBeAnyOfTheSix)
{
    Start({5, 5, 5, 5, 5, 5});
    std::map<int, int> First;
    for (int I = 0; I < 100; ++I) {
        F->LastTune = 0;  // as at start-up
        F->PlayNextTune();
        ++First[F->LastTune];
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(First.size(), 6u);
}

TEST_F(MusicTest, ATuneThatEndsBringsTheNext)
{
    Start({0.3, 0.3, 0.3, 0.3, 0.3, 0.3});
    int First = F->LastTune;
    ASSERT_TRUE(H->PumpUntil([&] { return F->LastTune != First; }, std::chrono::seconds(10)))
        << "no next tune after the first one ended";
    EXPECT_EQ(F->MP->Mode(), mpPlaying);
    int Second = F->LastTune;
    ASSERT_TRUE(H->PumpUntil([&] { return F->LastTune != Second; }, std::chrono::seconds(10)));
    EXPECT_TRUE(H->Boxes.empty());
}

TEST_F(MusicTest, NewGameDuringATuneStartsOneOtherAndNoThird)
{
    Start({20, 20, 20, 20, 20, 20});
    // Pressed once, and twice or ten times in a row before anything else is
    // handled, so before the synthesizer has started the tunes asked for.
    for (int Presses : {1, 2, 10}) {
        SCOPED_TRACE(Presses);
        // Each press draws a tune other than the one it stops (two presses
        // within a millisecond may well come back to the first).
        for (int I = 0; I < Presses; ++I) {
            int Before = F->LastTune;
            H->ClickControl(F->Button1);
            EXPECT_NE(F->LastTune, Before);
        }
        int After = F->LastTune;
        EXPECT_EQ(F->MP->Mode(), mpPlaying);
        EXPECT_EQ(F->MP->FileName, FileOf(After));
        // The stopped tunes' late notices find the new tune playing.
        H->PumpFor(std::chrono::milliseconds(700));
        EXPECT_EQ(F->LastTune, After);
        EXPECT_EQ(F->MP->Mode(), mpPlaying);
        EXPECT_TRUE(H->Boxes.empty());
    }
}

TEST_F(MusicTest, AMissingTuneSilencesTheMusic)
{
    Start({20, 20, 0, 20, 20, 20});
    for (int I = 0; I < 200 && F->LastTune != 3; ++I)
        H->ClickControl(F->Button1);
    ASSERT_EQ(F->LastTune, 3);
    ASSERT_EQ(H->Boxes.size(), 1u);
    EXPECT_EQ(H->Boxes[0].Caption, "Chess");
    EXPECT_NE(H->Boxes[0].Text.find("MUSIC/3.MID"), std::string::npos) << H->Boxes[0].Text;
    EXPECT_NE(F->MP->Mode(), mpPlaying);
    // The game was set up before the tune failed.
    EXPECT_EQ(F->Side, 2);
    EXPECT_EQ(F->PieceAt(5, 1), 11);

    // Every later new game: the closed player says so, nothing is opened.
    H->ClickControl(F->Button1);
    ASSERT_EQ(H->Boxes.size(), 2u);
    EXPECT_EQ(H->Boxes[1].Text, "No MCI device open.");
    EXPECT_EQ(F->LastTune, 3);
    EXPECT_NE(F->MP->Mode(), mpPlaying);
    EXPECT_EQ(F->Side, 2);
    H->PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(H->Boxes.size(), 2u) << "no late notice starts anything";
}

TEST_F(MusicTest, ATuneThatIsNotMidiIsReportedLikeAMissingOne)
{
    Start({20, 20, 20, 20, 20, 20}, {{4, "this is no tune"}});
    for (int I = 0; I < 200 && F->LastTune != 4; ++I)
        H->ClickControl(F->Button1);
    ASSERT_EQ(F->LastTune, 4);
    ASSERT_EQ(H->Boxes.size(), 1u);
    EXPECT_NE(H->Boxes[0].Text.find("MUSIC/4.MID"), std::string::npos) << H->Boxes[0].Text;
    EXPECT_NE(H->Boxes[0].Text.find("not a MIDI file"), std::string::npos) << H->Boxes[0].Text;
    EXPECT_NE(F->MP->Mode(), mpPlaying);
}

// The synthesizer's module is loaded on its thread when the first tune
// plays: one missing, or not ours, is reported as a broken font is.
TEST_F(MusicTest, ASynthesizerLibraryThatCannotBeLoadedIsReportedAndSilencesTheMusic)
{
    struct TCase {
        const char* Library;
        const char* Names;  // what the message names besides the lead
    } Cases[] = {{"libno-such-synthesizer.so.3", "libno-such-synthesizer.so.3"}, {"libm.so.6", "chess_fluidsynth_functions"}};
    struct TRestore {
        std::string Default = TMediaPlayer::SynthesizerLibrary;
        ~TRestore() { TMediaPlayer::SynthesizerLibrary = Default; }
    } Restore;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Library);
        TMediaPlayer::SynthesizerLibrary = C.Library;
        Start({20, 20, 20, 20, 20, 20});
        ASSERT_TRUE(H->PumpUntil([&] { return !H->Boxes.empty(); }, std::chrono::seconds(5))) << "no box";
        ASSERT_EQ(H->Boxes.size(), 1u);
        const std::string Lead = "The MIDI synthesizer cannot be started: ";
        EXPECT_EQ(H->Boxes[0].Text.substr(0, Lead.size()), Lead) << H->Boxes[0].Text;
        EXPECT_NE(H->Boxes[0].Text.find(C.Names), std::string::npos) << H->Boxes[0].Text;
        EXPECT_EQ(F->MP->Mode(), mpNotReady) << "the player closes as after a failed open";
        H.reset();
    }
    // Once there, FluidSynth plays the next run's tunes.
    TMediaPlayer::SynthesizerLibrary = Restore.Default;
    Start({20, 20, 20, 20, 20, 20});
    H->PumpFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(H->Boxes.empty()) << H->Boxes[0].Text;
    EXPECT_EQ(F->MP->Mode(), mpPlaying);
}

// The font passes the look at its header; the synthesizer, which loads it
// apart from the message loop, finds the rest broken.
TEST_F(MusicTest, ASoundFontTheSynthesizerCannotLoadIsReportedAndSilencesTheMusic)
{
    const fs::path Font = Dir.Path / "broken.sf2";
    WriteBytes(Font, std::string("RIFF\x40\0\0\0sfbkLIST", 16) + std::string(60, '\x7f'));
    TEnv Fonts("SDL_SOUNDFONTS", Font.c_str());
    Start({20, 20, 20, 20, 20, 20});
    const int Failed = F->LastTune;
    ASSERT_GE(Failed, 1);
    ASSERT_TRUE(H->PumpUntil([&] { return !H->Boxes.empty(); }, std::chrono::seconds(5))) << "no box for the font";
    ASSERT_EQ(H->Boxes.size(), 1u);
    EXPECT_EQ(H->Boxes[0].Caption, "Chess");
    EXPECT_EQ(H->Boxes[0].Text, "The sound font " + Font.string() + " cannot be loaded.");
    EXPECT_EQ(F->MP->Mode(), mpNotReady) << "the player closes as after a failed open";
    EXPECT_EQ(F->Side, 2);

    H->ClickControl(F->Button1);
    ASSERT_EQ(H->Boxes.size(), 2u);
    EXPECT_EQ(H->Boxes[1].Text, "No MCI device open.");
    EXPECT_EQ(F->LastTune, Failed);
    H->PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(H->Boxes.size(), 2u) << "no late notice starts anything";
    EXPECT_EQ(F->LastTune, Failed);
}

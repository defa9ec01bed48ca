// Start-up cost up to the first tune playing: SDL, the window, the audio
// output, the synthesizer with its soundfont, the first game; a New game
// press (or the press after a win) until its frame, until the next tune
// plays and until it sounds; the memory of the program with music playing.
#include "support/GameHarness.h"

#include "widgets/MediaPlayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The middle of the times taken, and the slowest, as counters.
void CountTimes(benchmark::State& State, std::vector<double> Ms)
{
    if (Ms.empty())
        return;
    std::sort(Ms.begin(), Ms.end());
    State.counters["median_ms"] = Ms[Ms.size() / 2];
    State.counters["max_ms"] = Ms.back();
}

void BM_StartToFirstTune(benchmark::State& State)
{
    for (auto _ : State) {
        {
            TGameHarness H(1024, 768);
            H.Start();
            bool Playing = H.Form() && H.Form()->MP->Mode() == mpPlaying;
            State.PauseTiming();  // shutting down is not part of it
            if (!Playing) {
                State.SkipWithError("no tune playing after start-up");
                break;
            }
        }
        State.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstTune)->Unit(benchmark::kMillisecond)->Iterations(10);

// New game while a tune plays: the old one stops, another loads and starts.
void BM_NextTune(benchmark::State& State)
{
    TGameHarness H(1024, 768);
    H.Start();
    for (auto _ : State)
        H.Form()->PlayNextTune();
}
BENCHMARK(BM_NextTune)->Unit(benchmark::kMillisecond);

// A press on New game (Arg 0) or on the board after a win (Arg 1), from the
// press until its frame is presented, or until the next tune plays; the
// slowest press and the median are counters.
void NewGamePress(benchmark::State& State, bool UntilTune)
{
    const int Scale = int(State.range(0));
    const bool AfterWin = State.range(1) != 0;
    TGameHarness H(Scale == 3 ? 2880 : 1024, Scale == 3 ? 1800 : 768);
    H.Start();
    TForm1* F = H.Form();
    std::vector<double> Times;
    for (auto _ : State) {
        const int Before = F->LastTune;
        if (AfterWin) {
            State.PauseTiming();
            F->ShowWinner();
            State.ResumeTiming();
        }
        H.Frames.clear();
        auto Start = Clock::now();
        if (AfterWin)
            H.ClickSquare(4, 4);
        else
            H.ClickControl(F->Button1);
        bool Done = UntilTune ? F->MP->Mode() == mpPlaying && F->LastTune != Before : !H.Frames.empty();
        while (!Done && Clock::now() - Start < std::chrono::seconds(1)) {
            H.Pump();
            Done = UntilTune ? F->MP->Mode() == mpPlaying && F->LastTune != Before : !H.Frames.empty();
        }
        double Ms = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
        if (!Done || (AfterWin && F->GameOver)) {
            State.SkipWithError(!Done ? (UntilTune ? "no next tune within a second" : "no frame within a second")
                                      : "the press did not start a new game");
            break;
        }
        State.SetIterationTime(Ms / 1000);
        Times.push_back(Ms);
    }
    CountTimes(State, Times);
}
void BM_NewGamePressToFrame(benchmark::State& State) { NewGamePress(State, false); }
void BM_NewGamePressToTunePlaying(benchmark::State& State) { NewGamePress(State, true); }
BENCHMARK(BM_NewGamePressToFrame)->ArgNames({"scale", "after_win"})->ArgsProduct({{1, 3}, {0, 1}})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(1);
BENCHMARK(BM_NewGamePressToTunePlaying)->ArgNames({"scale", "after_win"})->ArgsProduct({{1, 3}, {0}})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// When the output last carried sound, in steady-clock ticks; set on the
// audio thread by the output's tap, once the music is in the buffer.
std::atomic<Clock::rep> SoundedAt{0};
void WatchOutput(const std::uint8_t* Stream, int Len)
{
    for (int I = 0; I < Len; ++I)
        if (Stream[I] != 0) {  // silence is 0 in the output's signed samples
            SoundedAt = Clock::now().time_since_epoch().count();
            return;
        }
}

// A New game press until the output first carries the next tune; the
// slowest press and the median are counters.
void BM_NewGamePressToNextTuneSounding(benchmark::State& State)
{
    TGameHarness H(1024, 768);
    H.Start();
    TForm1* F = H.Form();
    std::vector<double> Times;
    for (auto _ : State) {
        // Setting the tap waits for the buffer being filled, so what it sees
        // after the press was rendered after the old tune was stopped.
        F->MP->Engine().SetOutputTap(nullptr);
        SoundedAt = 0;
        auto Start = Clock::now();
        H.ClickControl(F->Button1);
        F->MP->Engine().SetOutputTap(WatchOutput);
        while (!SoundedAt && Clock::now() - Start < std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        F->MP->Engine().SetOutputTap(nullptr);
        if (!SoundedAt) {
            State.SkipWithError("the next tune did not sound within a second");
            break;
        }
        double Ms = std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(SoundedAt.load())) -
                                                            Start).count();
        State.SetIterationTime(Ms / 1000);
        Times.push_back(Ms);
        H.Pump();  // the stopped tune's notice
    }
    CountTimes(State, Times);
}
BENCHMARK(BM_NewGamePressToNextTuneSounding)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Resident memory of the program itself, run afresh beside this one on the
// offscreen display (scale 1), once its first tune has sounded for a while:
// the synthesizer thread loads the sound font and the tune's samples after
// the window is up.
void BM_ResidentWithMusic(benchmark::State& State)
{
    std::string Exe(4096, '\0');
    Exe.resize(std::size_t(std::max<ssize_t>(0, readlink("/proc/self/exe", Exe.data(), Exe.size()))));
    const std::string Chess = Exe.substr(0, Exe.rfind('/') + 1) + "chess";
    double Resident = -1;
    for (auto _ : State) {
        pid_t Pid = 0;
        char* Argv[] = {const_cast<char*>(Chess.c_str()), nullptr};
        if (posix_spawn(&Pid, Chess.c_str(), nullptr, nullptr, Argv, environ) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        long Pages = 0, Pages2 = -1;
        std::ifstream Statm("/proc/" + std::to_string(Pid) + "/statm");
        Resident = Statm >> Pages >> Pages2 ? double(Pages2) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1;
        kill(Pid, SIGTERM);  // closes the window as the window manager would
        int Status = 0;
        waitpid(Pid, &Status, 0);
        if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
            Resident = -1;
        if (Resident < 0)
            break;
    }
    if (Resident < 0)
        State.SkipWithError("the program did not run and close");
    State.counters["rss_MiB"] = Resident;
}
BENCHMARK(BM_ResidentWithMusic)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Start-up cost up to the first tune playing: SDL, the window, the audio
// output, the synthesizer with its soundfont, the first game; a New game
// press until its frame and until the next tune plays; the memory of a
// fresh process with the music playing.
#include "GameHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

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

// A press on New game, from the press until its frame is presented, or until
// the next tune plays; the slowest press is counted as max_ms.
void NewGamePress(benchmark::State& State, bool UntilTune)
{
    const int Scale = int(State.range(0));
    TGameHarness H(Scale == 3 ? 2880 : 1024, Scale == 3 ? 1800 : 768);
    H.Start();
    TForm1* F = H.Form();
    double Max = 0;
    for (auto _ : State) {
        const int Before = F->LastTune;
        H.Frames.clear();
        auto Start = Clock::now();
        H.ClickControl(F->Button1);
        bool Done = UntilTune ? F->MP->Mode() == mpPlaying && F->LastTune != Before : !H.Frames.empty();
        while (!Done && Clock::now() - Start < std::chrono::seconds(1)) {
            H.Pump();
            Done = UntilTune ? F->MP->Mode() == mpPlaying && F->LastTune != Before : !H.Frames.empty();
        }
        double Ms = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
        if (!Done) {
            State.SkipWithError(UntilTune ? "no next tune within a second" : "no frame within a second");
            break;
        }
        State.SetIterationTime(Ms / 1000);
        Max = std::max(Max, Ms);
    }
    State.counters["max_ms"] = Max;
}
void BM_NewGamePressToFrame(benchmark::State& State) { NewGamePress(State, false); }
void BM_NewGamePressToTunePlaying(benchmark::State& State) { NewGamePress(State, true); }
BENCHMARK(BM_NewGamePressToFrame)->ArgName("scale")->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(200)->Repetitions(1);
BENCHMARK(BM_NewGamePressToTunePlaying)->ArgName("scale")->Arg(1)->Arg(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(200);

// Resident memory of this program run afresh at scale 1 once the window is
// up and the first tune plays (the start-up probe of board_bench.cpp).
void BM_ResidentWithMusic(benchmark::State& State)
{
    double Resident = -1;
    for (auto _ : State) {
        std::string Command = "/proc/" + std::to_string(getpid()) + "/exe --startup-probe=1";
        if (FILE* P = popen(Command.c_str(), "r")) {
            int Scale = 0;
            double Peak = 0;
            if (std::fscanf(P, "%d %lf %lf", &Scale, &Resident, &Peak) != 3 || Scale != 1)
                Resident = -1;
            pclose(P);
        }
    }
    if (Resident < 0)
        State.SkipWithError("the start-up probe process failed");
    State.counters["rss_MiB"] = Resident;
}
BENCHMARK(BM_ResidentWithMusic)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

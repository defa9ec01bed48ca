// Start-up cost up to the first tune playing: SDL, the window, the audio
// output, the synthesizer with its soundfont, the first game.
#include "GameHarness.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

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

} // namespace

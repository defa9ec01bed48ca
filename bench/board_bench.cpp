// Drawing and press handling through the window's own event path, under the
// offscreen video driver.
#include "GameHarness.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

struct TSession {
    TSession() : H(1024, 768)
    {
        H.Start();
        Headless.Presented = nullptr;  // no log growing while we time
    }
    TGameHarness H;
};

void BM_SetSquare(benchmark::State& State)
{
    TSession S;
    TForm1* F = S.H.Form();
    std::uint8_t Code = 12;
    for (auto _ : State) {
        F->SetSquare(4, 4, Code);  // compose one square and present it
        Code = Code == 12 ? 0 : 12;
    }
}
BENCHMARK(BM_SetSquare);

void BM_WholeBoardPaint(benchmark::State& State)
{
    TSession S;
    TForm1* F = S.H.Form();
    for (auto _ : State)
        F->PBPaint(F->PB);
}
BENCHMARK(BM_WholeBoardPaint);

void BM_ExposeWholeWindow(benchmark::State& State)
{
    TSession S;
    for (auto _ : State)
        S.H.Expose();
}
BENCHMARK(BM_ExposeWholeWindow);

// A press that selects a knight and rings its two targets (the other knight
// loses its highlight and rings first).
void BM_PressSelects(benchmark::State& State)
{
    TSession S;
    int Column = 2;
    for (auto _ : State) {
        S.H.ClickSquare(Column, 1);
        Column = Column == 2 ? 7 : 2;
    }
}
BENCHMARK(BM_PressSelects);

// A press that moves: the knights go out and back; only the moving press is timed.
void BM_PressMoves(benchmark::State& State)
{
    TSession S;
    struct {
        int FromX, FromY, ToX, ToY;
    } Moves[] = {{2, 1, 3, 3}, {7, 8, 6, 6}, {3, 3, 2, 1}, {6, 6, 7, 8}};
    std::size_t I = 0;
    for (auto _ : State) {
        auto& M = Moves[I++ % 4];
        State.PauseTiming();
        S.H.ClickSquare(M.FromX, M.FromY);
        State.ResumeTiming();
        S.H.ClickSquare(M.ToX, M.ToY);
    }
}
BENCHMARK(BM_PressMoves);

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

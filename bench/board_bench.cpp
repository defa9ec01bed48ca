// Drawing and press handling through the window's own event path, under the
// offscreen video driver, at scales 1, 2 and 3; start-up time and memory; and
// (--random-presses=N) a long random-press run with every check.
#include "support/RandomPresses.h"
#include "soak.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TScreenSize {
    int Width, Height;
};

// The device screen for benchmark argument s: the smallest common one of that scale.
TScreenSize ScreenFor(std::int64_t Scale)
{
    switch (Scale) {
    case 2:
        return {2560, 1440};
    case 3:
        return {2880, 1800};
    default:
        return {1024, 768};
    }
}

void ScaleArgs(benchmark::internal::Benchmark* B)
{
    B->ArgName("scale")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
}

struct TSession {
    explicit TSession(benchmark::State& State) : H(ScreenFor(State.range(0)).Width, ScreenFor(State.range(0)).Height)
    {
        H.Start();
        H.System->RecordFrames = false;  // no log growing while we time
        if (TGameHarness::Scale() != State.range(0))
            State.SkipWithError("the window did not take the scale asked for");
    }
    TGameHarness H;
};

// The yardstick of the presses: a plain memcpy of the board box's pixels at
// scale 3 (1806 x 1794 x 4 bytes, 13 MB) between two buffers of our own,
// the median of 31.
double YardstickMicros()
{
    const std::size_t Bytes = std::size_t(1806) * 1794 * 4;
    std::vector<unsigned char> From(Bytes, 1), To(Bytes, 2);
    std::vector<double> Micros;
    for (int I = 0; I < 31; ++I) {
        auto T0 = std::chrono::steady_clock::now();
        std::memcpy(To.data(), From.data(), Bytes);
        benchmark::DoNotOptimize(To.data());
        benchmark::ClobberMemory();
        Micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count());
    }
    std::nth_element(Micros.begin(), Micros.begin() + 15, Micros.end());
    return Micros[15];
}

// The wall time of what a benchmark's loop times.
struct TStopwatch {
    using TClock = std::chrono::steady_clock;
    double Micros = 0;
    template <class TWhat>
    void Time(TWhat What)
    {
        const auto T0 = TClock::now();
        What();
        Micros += std::chrono::duration<double, std::micro>(TClock::now() - T0).count();
    }
};

// The yardstick measured in the same run beside a press's figures: its time,
// and the press's wall time as a share of it.
void CopyBeside(benchmark::State& State, const TStopwatch& Timed)
{
    const double Micros = YardstickMicros();
    State.counters["copy_us"] = Micros;
    if (State.iterations() > 0 && Micros > 0)
        State.counters["per_copy"] = Timed.Micros / double(State.iterations()) / Micros;
}

void BM_SetSquare(benchmark::State& State)
{
    TSession S(State);
    TForm1* F = S.H.Form();
    std::uint8_t Code = 12;
    TStopwatch Timed;
    for (auto _ : State)
        Timed.Time([&] {
            F->SetSquare(4, 4, Code);  // compose one square and present it
            F->ShowFrame();
            Code = Code == 12 ? 0 : 12;
        });
    CopyBeside(State, Timed);
}
BENCHMARK(BM_SetSquare)->Apply(ScaleArgs);

void BM_WholeBoardPaint(benchmark::State& State)
{
    TSession S(State);
    TForm1* F = S.H.Form();
    for (auto _ : State) {
        F->PBPaint(F->PB);
        F->ShowFrame();
    }
}
BENCHMARK(BM_WholeBoardPaint)->Apply(ScaleArgs);

void BM_ExposeWholeWindow(benchmark::State& State)
{
    TSession S(State);
    for (auto _ : State)
        S.H.Expose();
}
BENCHMARK(BM_ExposeWholeWindow)->Apply(ScaleArgs);

// A press that selects a knight and rings its two targets (the other knight
// loses its highlight and rings first).
void BM_PressSelects(benchmark::State& State)
{
    TSession S(State);
    int Column = 2;
    TStopwatch Timed;
    for (auto _ : State)
        Timed.Time([&] {
            S.H.ClickSquare(Column, 1);
            Column = Column == 2 ? 7 : 2;
        });
    CopyBeside(State, Timed);
}
BENCHMARK(BM_PressSelects)->Apply(ScaleArgs);

// A press that moves: the knights go out and back; only the moving press is timed.
void BM_PressMoves(benchmark::State& State)
{
    TSession S(State);
    struct {
        int FromX, FromY, ToX, ToY;
    } Moves[] = {{2, 1, 3, 3}, {7, 8, 6, 6}, {3, 3, 2, 1}, {6, 6, 7, 8}};
    std::size_t I = 0;
    TStopwatch Timed;
    for (auto _ : State) {
        auto& M = Moves[I++ % 4];
        State.PauseTiming();
        S.H.ClickSquare(M.FromX, M.FromY);
        State.ResumeTiming();
        Timed.Time([&] { S.H.ClickSquare(M.ToX, M.ToY); });
    }
    CopyBeside(State, Timed);
}
BENCHMARK(BM_PressMoves)->Apply(ScaleArgs);

// The heaviest press of play: a queen in the open rings 25 squares (the
// other queen's rings and highlight go first). Only kings besides them.
void BM_PressRingsAQueensTargets(benchmark::State& State)
{
    TSession S(State);
    TForm1* F = S.H.Form();
    S.H.EmptyBoard();
    F->SetSquare(5, 1, 11);
    F->SetSquare(5, 8, 1);
    F->SetSquare(3, 4, 12);
    F->SetSquare(6, 5, 12);
    bool First = true;
    TStopwatch Timed;
    for (auto _ : State)
        Timed.Time([&] {
            S.H.ClickSquare(First ? 3 : 6, First ? 4 : 5);
            First = !First;
        });
    if (F->TargetCount < 20)
        State.SkipWithError("the queen has fewer targets than meant");
    State.counters["targets"] = F->TargetCount;
    CopyBeside(State, Timed);
}
BENCHMARK(BM_PressRingsAQueensTargets)->Apply(ScaleArgs);

// The press that ends a game: a queen takes the king and the winner banner
// is written over the board. Setting up the next one is not timed.
void BM_PressTakesTheKing(benchmark::State& State)
{
    TSession S(State);
    TForm1* F = S.H.Form();
    TStopwatch Timed;
    for (auto _ : State) {
        State.PauseTiming();
        if (F->GameOver)
            S.H.ClickSquare(1, 1);  // the next game
        S.H.EmptyBoard();
        F->SetSquare(5, 1, 11);
        F->SetSquare(5, 8, 1);
        F->SetSquare(5, 4, 12);
        S.H.ClickSquare(5, 4);
        State.ResumeTiming();
        Timed.Time([&] { S.H.ClickSquare(5, 8); });
        if (!F->GameOver) {
            State.SkipWithError("the king was not taken");
            break;
        }
    }
    CopyBeside(State, Timed);
}
BENCHMARK(BM_PressTakesTheKing)->Apply(ScaleArgs);

void BM_CopyOfTheWholeBoardBitmap(benchmark::State& State)
{
    TSession S(State);
    TForm1* F = S.H.Form();
    TBitmap Copy;
    Copy.SetSize(F->BoardBitmap->Width(), F->BoardBitmap->Height());
    const TRect All = Rect(0, 0, Copy.Width(), Copy.Height());
    for (auto _ : State)
        Copy.Canvas()->CopyRect(All, F->BoardBitmap->Canvas(), All);
}
BENCHMARK(BM_CopyOfTheWholeBoardBitmap)->Apply(ScaleArgs);

// ---- start-up

struct TMemory {
    double ResidentMiB = -1, PeakMiB = -1;
};

TMemory OwnMemory()
{
    TMemory M;
    long Pages = 0, Resident = 0;
    if (std::ifstream Statm("/proc/self/statm"); Statm >> Pages >> Resident)
        M.ResidentMiB = double(Resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind("VmHWM:", 0) == 0)
            M.PeakMiB = std::strtod(Line.c_str() + 6, nullptr) / 1024.0;
    return M;
}

// --startup-probe=S: this program run afresh starts the window at scale S,
// paints it, and prints its resident and peak memory.
int StartupProbe(int Scale)
{
    TScreenSize Size = ScreenFor(Scale);
    TGameHarness H(Size.Width, Size.Height);
    if (!H.Initialized)
        return 1;
    H.Start();
    TMemory M = OwnMemory();
    std::printf("%d %.2f %.2f\n", TGameHarness::Scale(), M.ResidentMiB, M.PeakMiB);
    return 0;
}

TMemory ProbeFreshProcess(int Scale)
{
    TMemory M;
    std::string Command = "/proc/" + std::to_string(getpid()) + "/exe --startup-probe=" + std::to_string(Scale);
    if (FILE* P = popen(Command.c_str(), "r")) {
        int Got = 0;
        if (std::fscanf(P, "%d %lf %lf", &Got, &M.ResidentMiB, &M.PeakMiB) != 3 || Got != Scale)
            M = TMemory{};
        pclose(P);
    }
    return M;
}

// From the application object to the first paint of the window: SDL, the
// window, the pictures at this scale, the first game and its tune. Memory is
// that of a fresh process which did the same.
void BM_StartUp(benchmark::State& State)
{
    TScreenSize Size = ScreenFor(State.range(0));
    for (auto _ : State) {
        auto H = std::make_unique<TGameHarness>(Size.Width, Size.Height);
        H->Start();
        State.PauseTiming();  // shutting down is not part of it
        bool Scaled = TGameHarness::Scale() == State.range(0);
        H.reset();
        State.ResumeTiming();
        if (!Scaled) {
            State.SkipWithError("the window did not take the scale asked for");
            break;
        }
    }
    TMemory M = ProbeFreshProcess(int(State.range(0)));
    if (M.ResidentMiB < 0)
        State.SkipWithError("the start-up probe process failed");
    State.counters["rss_MiB"] = M.ResidentMiB;
    State.counters["peak_MiB"] = M.PeakMiB;
}
BENCHMARK(BM_StartUp)->Apply(ScaleArgs)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- the long random-press run

struct TTimes {
    std::vector<float> Micros;

    void Print(const char* What)
    {
        if (Micros.empty()) {
            std::printf("  %s: none\n", What);
            return;
        }
        double Sum = 0;
        for (float M : Micros)
            Sum += M;
        auto Quantile = [&](double Q) {
            std::size_t K = std::min(Micros.size() - 1, std::size_t(Q * double(Micros.size())));
            std::nth_element(Micros.begin(), Micros.begin() + long(K), Micros.end());
            return Micros[K];
        };
        std::printf("  %s: %zu, mean %.1f us, median %.1f us, p99 %.1f us, p99.9 %.1f us, max %.1f us\n", What,
                    Micros.size(), Sum / double(Micros.size()), Quantile(0.5), Quantile(0.99), Quantile(0.999),
                    *std::max_element(Micros.begin(), Micros.end()));
    }
};

// Folds every frame presented since the last check into Digest: its
// rectangles and the colours of their pixels on the screen.
void FoldFrames(TGameHarness& H, std::uint64_t& Digest)
{
    auto Fold = [&](std::uint64_t V) { Digest = (Digest ^ V) * 0x100000001b3ull; };
    const TPixels& S = H.Form()->Store().Picture();
    for (const TFrame& Frame : H.Frames)
        for (const TRect& R : Frame) {
            Fold(std::uint64_t(R.Left) << 32 | std::uint32_t(R.Top));
            Fold(std::uint64_t(R.Right) << 32 | std::uint32_t(R.Bottom));
            for (int Y = std::max(0, R.Top); Y < std::min(S.Height(), R.Bottom); ++Y) {
                const std::uint32_t* Row = S.Row(Y);
                for (int X = std::max(0, R.Left); X < std::min(S.Width(), R.Right); ++X)
                    Fold(Row[X] & 0xFFFFFF);
            }
        }
}

// N random presses at a scale with the test's checks after each; prints the
// time per press (checks not counted) and whether every check held. With
// Digest, every frame goes into a digest printed at the end, by which two
// builds that must draw alike can be compared. The times include listing
// each frame's rectangles, which the checks read.
bool RandomPressRun(int Scale, long Count, std::uint64_t Seed, bool Digest)
{
    TScreenSize Size = ScreenFor(Scale);
    TGameHarness H(Size.Width, Size.Height);
    if (!H.Initialized) {
        std::printf("scale %d: no video\n", Scale);
        return false;
    }
    H.Start();
    std::uint64_t Frames = 0xcbf29ce484222325ull;
    TRandomPresses Run(H, Seed);
    TForm1* F = H.Form();
    // Presses that start a game also load the next tune: timed apart.
    TTimes Play, NewGame;
    Play.Micros.reserve(std::size_t(Count));
    double CheckSeconds = 0;
    float Slowest = 0;
    std::string SlowestWas;
    std::string Failure = Run.Check();
    if (!Failure.empty())
        Failure = "before the first press: " + Failure;
    using Clock = std::chrono::steady_clock;
    const auto Begin = Clock::now();
    for (long I = 1; I <= Count && Failure.empty(); ++I) {
        TPress P = Run.Next();
        const int Tune = F->LastTune;
        const auto T0 = Clock::now();
        Run.Press(P);
        const auto T1 = Clock::now();
        if (Digest)
            FoldFrames(H, Frames);
        Failure = Run.Check();
        CheckSeconds += std::chrono::duration<double>(Clock::now() - T1).count();
        const float Micros = std::chrono::duration<float, std::micro>(T1 - T0).count();
        (F->LastTune != Tune ? NewGame : Play).Micros.push_back(Micros);
        if (F->LastTune == Tune && Micros > Slowest) {
            Slowest = Micros;
            SlowestWas = "press " + std::to_string(I) + ", " + Describe(P) + (F->GameOver ? ", which ended a game" : "");
        }
        if (!Failure.empty())
            Failure = "press " + std::to_string(I) + " (" + Describe(P) + "): " + Failure;
    }
    const double Wall = std::chrono::duration<double>(Clock::now() - Begin).count();
    if (!H.Boxes.empty() && Failure.empty())
        Failure = "an error box: " + H.Boxes.front().Caption + ": " + H.Boxes.front().Text;
    std::printf("scale %d (%dx%d), seed %llu: %ld presses, %ld games finished, %ld on New game\n", Scale, Size.Width,
                Size.Height, static_cast<unsigned long long>(Seed), Run.Presses, Run.GamesFinished,
                Run.PressesOf[TPress::NewGame]);
    std::printf("  yardstick: a memcpy of 1806 x 1794 x 4 bytes %.1f us\n", YardstickMicros());
    Play.Print("presses in play");
    std::printf("  the slowest press in play: %s\n", SlowestWas.c_str());
    NewGame.Print("presses starting a game (with its tune)");
    std::printf("  checks %.1f us per press; %.1f s in all\n", CheckSeconds * 1e6 / double(std::max(1L, Run.Presses)),
                Wall);
    if (Digest)
        std::printf("  digest of every frame: %016llx\n", static_cast<unsigned long long>(Frames));
    if (Failure.empty())
        std::printf("  every check held\n");
    else
        std::printf("  CHECK FAILED at %s\n", Failure.c_str());
    std::fflush(stdout);
    return Failure.empty();
}

// The value of --Name=Value among the arguments, taken out of them.
const char* TakeFlag(int& argc, char** argv, const char* Name)
{
    const std::size_t Length = std::strlen(Name);
    for (int I = 1; I < argc; ++I)
        if (std::strncmp(argv[I], Name, Length) == 0 && argv[I][Length] == '=') {
            const char* Value = argv[I] + Length + 1;
            std::copy(argv + I + 1, argv + argc, argv + I);
            --argc;
            return Value;
        }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (const char* Scale = TakeFlag(argc, argv, "--startup-probe"))
        return StartupProbe(std::atoi(Scale));
    // --random-presses=N [--random-seed=S] [--random-scale=1|3]
    // [--random-digest=1]: the long run, at both scales unless one is named.
    const char* Seed = TakeFlag(argc, argv, "--random-seed");
    const char* Digest = TakeFlag(argc, argv, "--random-digest");
    const char* OneScale = TakeFlag(argc, argv, "--random-scale");
    if (const char* Games = TakeFlag(argc, argv, "--soak"))
        return SoakRun(std::atol(Games), Seed ? std::strtoull(Seed, nullptr, 0) : 1);
    if (const char* Count = TakeFlag(argc, argv, "--random-presses")) {
        bool Held = true;
        for (int Scale : OneScale ? std::vector<int>{std::atoi(OneScale)} : std::vector<int>{1, 3})
            Held = RandomPressRun(Scale, std::atol(Count), Seed ? std::strtoull(Seed, nullptr, 0) : 1,
                                  Digest && std::atoi(Digest) != 0) &&
                   Held;
        return Held ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

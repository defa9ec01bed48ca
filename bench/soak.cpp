// The soak: games to a taken king, one after another, with seeded random
// legal presses through the window's event path and New game after each, so
// that every game starts a tune in the real synthesizer (on SDL's dummy
// audio driver), which is heard before the game goes on. What the process holds (resident memory, open descriptors,
// threads) is read from /proc once the first hundred games have warmed every
// cache and pool, and again at the end: over a long run none of it may grow
// but for a megabyte of memory.
#include "soak.h"

#include "support/RandomPresses.h"

#include "widgets/MediaPlayer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct THeld {
    long ResidentKb = 0;
    int Descriptors = 0;
    int Threads = 0;
};

int EntriesIn(const char* Dir)
{
    int N = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
        (void)Entry;
        ++N;
    }
    return N;
}

THeld Held()
{
    THeld H;
    long Size = 0, Resident = 0;
    std::ifstream("/proc/self/statm") >> Size >> Resident;
    H.ResidentKb = Resident * (sysconf(_SC_PAGESIZE) / 1024);
    // Less the one the listing itself holds open.
    H.Descriptors = EntriesIn("/proc/self/fd") - 1;
    H.Threads = EntriesIn("/proc/self/task");
    return H;
}

void Print(const char* When, long Games, const THeld& H, double Seconds)
{
    std::printf("  %-22s %6ld games: resident %7.1f MB, %3d descriptors, %2d threads (%.0f s)\n", When, Games,
                double(H.ResidentKb) / 1024, H.Descriptors, H.Threads, Seconds);
    std::fflush(stdout);
}

// What the output played, buffer by buffer: how many, and the last that
// carried sound.
std::atomic<long> Buffers{0}, LastLoud{0};

void Listen(const std::uint8_t* Buffer, int Bytes)
{
    const long N = ++Buffers;
    for (int I = 0; I < Bytes; ++I)
        if (Buffer[I] != 0) {
            LastLoud = N;
            return;
        }
}

// Whether a buffer begun after the press sounds within a few seconds: the
// one under way when the press returned may still carry the tune before.
bool NewTuneHeard(long BuffersAtPress)
{
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (LastLoud <= BuffersAtPress + 1) {
        if (std::chrono::steady_clock::now() > Until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int SoakRun(long Games, std::uint64_t Seed)
{
    TGameHarness H(1024, 768);
    if (!H.Initialized) {
        std::printf("soak: no video\n");
        return 1;
    }
    H.Start();
    TForm1* F = H.Form();
    TRandomPresses Run(H, Seed);
    using Clock = std::chrono::steady_clock;
    const auto Begin = Clock::now();
    auto Seconds = [&] { return std::chrono::duration<double>(Clock::now() - Begin).count(); };
    std::printf("soak: %ld games from seed %llu at 1024x768\n", Games, static_cast<unsigned long long>(Seed));
    // The yardstick: the window shown, its first tune started.
    F->MP->Engine().SetOutputTap(Listen);
    const THeld Start = Held();
    Print("shown", 0, Start, 0);

    const long Warm = std::min(Games, 100L);
    THeld AfterWarm = Start;
    std::string Failure = Run.Check();
    long Played = 0, Presses = 0, Tunes = 0;
    while (Played < Games && Failure.empty()) {
        TPress P = Run.Next();
        // Only what a player would press in a game: their pieces and rings
        // in play, New game once the king is taken.
        if (F->GameOver ? P.Kind != TPress::NewGame : P.Kind != TPress::Piece && P.Kind != TPress::Target)
            continue;
        P.Button = SDL_BUTTON_LEFT;
        const int Tune = F->LastTune;
        const long BuffersAtPress = Buffers;
        Run.Press(P);
        ++Presses;
        if (F->LastTune != Tune)
            ++Tunes;
        if (P.Kind != TPress::NewGame)
            continue;
        if (!NewTuneHeard(BuffersAtPress))
            Failure = "the tune of game " + std::to_string(Played + 2) + " was not heard";
        // Whether the finished game and its new one are on the screen as held.
        if (Failure.empty() && !F->GameOver)
            Failure = Run.Check();
        if (!Failure.empty())
            Failure = "game " + std::to_string(Played + 1) + ": " + Failure;
        if (!H.Boxes.empty() && Failure.empty())
            Failure = "an error box: " + H.Boxes.front().Text;
        if (++Played == Warm) {
            AfterWarm = Held();
            Print("after the first", Played, AfterWarm, Seconds());
        }
    }
    F->MP->Engine().SetOutputTap(nullptr);
    const THeld End = Held();
    const double Wall = Seconds();
    Print("at the end", Played, End, Wall);
    std::printf("  %ld presses, %ld tunes started; %.1f ms a game\n", Presses, Tunes, Wall * 1e3 / double(std::max(1L, Played)));
    const long Growth = End.ResidentKb - AfterWarm.ResidentKb;
    std::printf("  after the first %ld: resident %+ld kB, descriptors %+d, threads %+d\n", Warm, Growth,
                End.Descriptors - AfterWarm.Descriptors, End.Threads - AfterWarm.Threads);
    bool Bounded = Growth <= 1024 && End.Descriptors <= AfterWarm.Descriptors && End.Threads <= AfterWarm.Threads;
    if (!Failure.empty())
        std::printf("  CHECK FAILED at %s\n", Failure.c_str());
    else if (!Bounded)
        std::printf("  GREW past its bound\n");
    else
        std::printf("  every check held, nothing grew past its bound\n");
    std::fflush(stdout);
    return Failure.empty() && Bounded ? 0 : 1;
}

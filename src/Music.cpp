// Background music: random tunes one after another.
#include "Unit1.h"

#include "core/SysUtils.h"

#include <random>

namespace {
std::mt19937& Generator()
{
    static std::mt19937 Engine;
    return Engine;
}
} // namespace

void TForm1::PlayNextTune()
{
    Generator().seed(std::uint32_t(TimeOfDayMs()));
    MP->Stop();
    MP->Close();
    std::uniform_int_distribution<int> Draw(1, 6);
    int N = Draw(Generator());
    // A repeat is drawn again: after tune 4, another 4 is thrown away. LastTune starts at 0,
    // outside 1 to 6, so the first draw stands.
    while (N == LastTune)
        N = Draw(Generator());
    LastTune = N;
    MP->FileName = "MUSIC\\" + std::to_string(N) + ".MID";
    MP->Open();
    MP->Notify = true;
    MP->Play();
}

void TForm1::MPNotify(TObject*)
{
    // Notifications that come in another mode start nothing.
    if (MP->Mode() == mpStopped)
        PlayNextTune();
}

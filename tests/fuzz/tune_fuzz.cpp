// Any bytes as a tune: the check the media player makes, then, for those it
// lets through, the real synthesizer set up as the player sets it up,
// rendering the tune's first second.
#include "widgets/MediaPlayer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No sound device: SDL's dummy driver takes the output.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TryTune(Data, Size, 1000);
    return 0;
}

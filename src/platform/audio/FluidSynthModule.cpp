// The shared module the program loads when the first tune starts: it links
// FluidSynth as any program would, so the package's dependencies name the
// library, while the library and the dozen more it brings load only then.
#include "audio/FluidSynthFunctions.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool chess_fluidsynth_functions(TFluidSynth* Table,
                                                                                  std::size_t Size)
{
    if (Size != sizeof(TFluidSynth))
        return false;
#define FLUID_FILL(Name) Table->Name = &::Name;
    FLUID_FUNCTIONS(FLUID_FILL)
#undef FLUID_FILL
    return true;
}

static_assert(std::is_same_v<decltype(&chess_fluidsynth_functions), TFillFluidSynth>);

// The FluidSynth functions the synthesizer calls, as one table that the
// module linking FluidSynth (FluidSynthModule.cpp) fills in for the program.
#pragma once

#include <fluidsynth.h>

#include <cstddef>

#define FLUID_FUNCTIONS(F)                                                                                            \
    F(new_fluid_settings) F(delete_fluid_settings) F(fluid_settings_setnum) F(fluid_settings_setint)                  \
    F(fluid_settings_getnum) F(new_fluid_synth) F(delete_fluid_synth) F(fluid_synth_set_gain) F(fluid_synth_sfload)  \
    F(fluid_synth_write_float) F(fluid_synth_write_s16) F(fluid_synth_system_reset)                                   \
    F(fluid_synth_get_active_voice_count) F(new_fluid_player) F(delete_fluid_player) F(fluid_player_add_mem)          \
    F(fluid_player_set_loop) F(fluid_player_play) F(fluid_player_stop) F(fluid_player_get_status)

struct TFluidSynth {
#define FLUID_POINTER(Name) decltype(&::Name) Name = nullptr;
    FLUID_FUNCTIONS(FLUID_POINTER)
#undef FLUID_POINTER
};

// The module's one entry: fills Table and returns true, unless Size is not
// the size of the table the module was built with.
using TFillFluidSynth = bool (*)(TFluidSynth* Table, std::size_t Size);
inline constexpr const char* FillFluidSynthName = "chess_fluidsynth_functions";

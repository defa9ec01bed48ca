// FluidSynth, loaded at run time through the module that links it by the
// thread that first makes a synthesizer, and the one synthesizer that plays
// every tune.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// As FluidSynth's own header names them, so that this one needs it not.
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

struct TFluidSynth;

// The module linking FluidSynth (FluidSynthModule.cpp) beside the program
// file, which is where the build and the package put it.
std::string FluidSynthModule();

// FluidSynth loads sound font samples with an OpenMP team of a thread per
// core, and the team outlives the synthesizer. The OpenMP runtime comes with
// the synthesizer's library, long before OMP_NUM_THREADS could be set; so
// each thread that loads samples calls this, which asks for one thread for
// it, unless the user chose a number. Nothing until the runtime is loaded.
void OneSampleLoaderThread();

// A FluidSynth synthesizer with its sound fonts loaded once: a tune costs
// only a MIDI player. Not thread-safe: its owner says who may call what.
class TSynthesizer {
public:
    // None made yet, no library loaded.
    TSynthesizer();
    ~TSynthesizer();
    TSynthesizer(const TSynthesizer&) = delete;
    TSynthesizer& operator=(const TSynthesizer&) = delete;

    // Made from Library (such a module) at Rate with the sound fonts Fonts names, the last
    // one named on top, unless it is made so already. Samples load as the
    // tunes pick their instruments. EMCIDeviceError when the library, the
    // synthesizer or a font cannot be had; none is left then.
    void Load(const std::string& Fonts, const std::string& Library, int Rate);
    // Whether Load made one that is still there.
    bool Loaded() const { return FSynth != nullptr; }
    // The rate it renders at, which it may have rounded.
    int Rate() const;
    // Frees the synthesizer; the library stays loaded for the run, since
    // its OpenMP threads outlive every synthesizer.
    void Unload();

    // A tune started, looping once; nullptr when FluidSynth refuses it.
    fluid_player_t* Start(const std::vector<std::uint8_t>& Tune);
    // Whether the tune has not yet finished.
    bool Playing(fluid_player_t* Tune) const;
    // Frames of interleaved stereo into Out, as floats or 16-bit; false on failure.
    bool Render(int Frames, bool Float, void* Out);
    // The tune stopped and freed, and the synthesizer left silent and reset,
    // so that nothing of it sounds into the next one.
    void Stop(fluid_player_t* Tune);

private:
    std::unique_ptr<TFluidSynth> FFluid;
    std::string FLibrary;  // where FFluid came from
    fluid_settings_t* FSettings = nullptr;
    fluid_synth_t* FSynth = nullptr;
    std::string FFonts;  // as loaded
    int FRate = 0;       // as asked for
};

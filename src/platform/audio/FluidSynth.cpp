#include "audio/FluidSynth.h"

#include "audio/FluidSynthFunctions.h"
#include "audio/SoundFonts.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/SysUtils.h"

#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>

namespace {

// The loudness the tunes play at, over the synthesizer's default of 0.2.
constexpr float Gain = 1.2f;

} // namespace

std::string FluidSynthModule()
{
    const std::string Program = ProgramFile();
    return Program.substr(0, Program.rfind('/') + 1) + FLUIDSYNTH_MODULE;
}

void OneSampleLoaderThread()
{
    static const bool UserChose = std::getenv("OMP_NUM_THREADS") != nullptr;
    thread_local bool Done = false;
    if (UserChose || Done)
        return;
    using TSetThreads = void (*)(int);
    void* Symbol = dlsym(RTLD_DEFAULT, "omp_set_num_threads");
    if (!Symbol) {
        if (void* Runtime = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
            Symbol = dlsym(Runtime, "omp_set_num_threads");
            dlclose(Runtime);
        }
    }
    if (auto SetThreads = reinterpret_cast<TSetThreads>(Symbol)) {
        SetThreads(1);
        Done = true;
    }
}

TSynthesizer::TSynthesizer() : FFluid(std::make_unique<TFluidSynth>()) {}

TSynthesizer::~TSynthesizer() { Unload(); }

void TSynthesizer::Unload()
{
    if (FSynth)
        FFluid->delete_fluid_synth(FSynth);
    if (FSettings)
        FFluid->delete_fluid_settings(FSettings);
    FSynth = nullptr;
    FSettings = nullptr;
    FFonts.clear();
}

void TSynthesizer::Load(const std::string& Fonts, const std::string& Library, int Rate)
{
    if (FSynth && FFonts == Fonts && FLibrary == Library && FRate == Rate)
        return;
    Unload();
    if (FLibrary != Library) {
        // Loaded when the first synthesizer is made: FluidSynth and the dozen
        // more libraries it brings would otherwise load before the program
        // starts, for music that begins after the first frame.
        TFillFluidSynth Fill = nullptr;
        std::string Why;
        if (!LoadFunctions(Library, {{FillFluidSynthName, reinterpret_cast<void**>(&Fill)}}, Why))
            throw EMCIDeviceError("The MIDI synthesizer cannot be started: " + Why);
        TFluidSynth Found;
        if (!Fill(&Found, sizeof Found))
            throw EMCIDeviceError("The MIDI synthesizer cannot be started: " + Library + " is another build's");
        *FFluid = Found;
        FLibrary = Library;
    }
    // The OpenMP runtime came with it.
    OneSampleLoaderThread();
    FSettings = FFluid->new_fluid_settings();
    if (!FSettings)
        throw EMCIDeviceError("The MIDI synthesizer cannot be started");
    FFluid->fluid_settings_setnum(FSettings, "synth.sample-rate", double(Rate));
    FFluid->fluid_settings_setint(FSettings, "synth.dynamic-sample-loading", 1);
    FSynth = FFluid->new_fluid_synth(FSettings);
    if (!FSynth) {
        Unload();
        throw EMCIDeviceError("The MIDI synthesizer cannot be started");
    }
    FFluid->fluid_synth_set_gain(FSynth, Gain);
    // FluidSynth stacks each font it loads over the ones before.
    for (const std::string& Path : SoundFontList(Fonts))
        if (FFluid->fluid_synth_sfload(FSynth, Path.c_str(), 1) == FLUID_FAILED) {
            Unload();
            throw EMCIDeviceError(Format("The sound font %s cannot be loaded", Path));
        }
    FFonts = Fonts;
    FRate = Rate;
    // The fonts were loaded in this thread's own heap, so what start-up freed
    // in the window thread's heap is not reused by them: hand it back.
    malloc_trim(0);
}

int TSynthesizer::Rate() const
{
    double Got = FRate;
    if (FSettings)
        FFluid->fluid_settings_getnum(FSettings, "synth.sample-rate", &Got);
    return int(Got);
}

fluid_player_t* TSynthesizer::Start(const std::vector<std::uint8_t>& Tune)
{
    fluid_player_t* Player = FFluid->new_fluid_player(FSynth);
    if (!Player)
        return nullptr;
    if (FFluid->fluid_player_add_mem(Player, Tune.data(), Tune.size()) != FLUID_OK ||
        FFluid->fluid_player_set_loop(Player, 1) != FLUID_OK || FFluid->fluid_player_play(Player) != FLUID_OK) {
        FFluid->delete_fluid_player(Player);
        return nullptr;
    }
    return Player;
}

bool TSynthesizer::Playing(fluid_player_t* Tune) const
{
    return FFluid->fluid_player_get_status(Tune) == FLUID_PLAYER_PLAYING;
}

bool TSynthesizer::Render(int Frames, bool Float, void* Out)
{
    auto Write = Float ? FFluid->fluid_synth_write_float : FFluid->fluid_synth_write_s16;
    return Write(FSynth, Frames, Out, 0, 2, Out, 1, 2) == FLUID_OK;
}

void TSynthesizer::Stop(fluid_player_t* Tune)
{
    FFluid->fluid_player_stop(Tune);
    FFluid->delete_fluid_player(Tune);
    // The synthesizer fades out the voices a reset turns off: rendered away
    // unheard, and the effects' echoes cleared by a second reset, nothing of
    // this tune sounds into the next one. Rendering also carries out the
    // queued resets, which could overflow the queue over many quick stops.
    float Scratch[2 * 64];
    auto RenderAway = [&] { FFluid->fluid_synth_write_float(FSynth, 64, Scratch, 0, 2, Scratch, 1, 2); };
    FFluid->fluid_synth_system_reset(FSynth);
    for (int Block = 0; Block < 256 && (Block == 0 || FFluid->fluid_synth_get_active_voice_count(FSynth) > 0); ++Block)
        RenderAway();
    FFluid->fluid_synth_system_reset(FSynth);
    RenderAway();
}

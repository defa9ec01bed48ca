#include "audio/MediaPlayer.h"

#include "widgets/Application.h"
#include "core/Background.h"
#include "core/Exceptions.h"
#include "windowsystem/Identity.h"
#include "audio/Midi.h"
#include "core/SysUtils.h"

#include <SDL.h>
#include <fluidsynth.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

const char* const NoDeviceOpen = "No MCI device open";

// FluidSynth, loaded by the synthesizer thread when it first makes a
// synthesizer: its library and the two dozen it brings would otherwise load
// before the program starts, for music that begins after the first frame.
#define FLUID_FUNCTIONS(F)                                                                                            \
    F(new_fluid_settings) F(delete_fluid_settings) F(fluid_settings_setnum) F(fluid_settings_setint)                  \
    F(fluid_settings_getnum) F(new_fluid_synth) F(delete_fluid_synth) F(fluid_synth_set_gain) F(fluid_synth_sfload)  \
    F(fluid_synth_write_float) F(fluid_synth_write_s16) F(fluid_synth_system_reset)                                   \
    F(fluid_synth_get_active_voice_count) F(new_fluid_player) F(delete_fluid_player) F(fluid_player_add_mem)          \
    F(fluid_player_set_loop) F(fluid_player_play) F(fluid_player_stop) F(fluid_player_get_status)

static_assert(FLUIDSYNTH_VERSION_MAJOR == 2, "the synthesizer library named by default is FluidSynth 2's");

struct TFluidSynth {
#define FLUID_POINTER(Name) decltype(&::Name) Name = nullptr;
    FLUID_FUNCTIONS(FLUID_POINTER)
#undef FLUID_POINTER
};
// The synthesizer thread's, set while no synthesizer exists. A library once
// loaded stays for the run: its OpenMP threads outlive every synthesizer.
TFluidSynth Fluid;
std::string FluidLibrary;  // where Fluid came from

void LoadFluidSynth(const std::string& Name)
{
    std::string Why;
#define FLUID_WANT(Name) {#Name, reinterpret_cast<void**>(&T.Name)},
    auto Want = [](TFluidSynth& T) { return TWantedFunctions{FLUID_FUNCTIONS(FLUID_WANT)}; };
#undef FLUID_WANT
    if (!LoadTable(Fluid, FluidLibrary, Name, Want, Why))
        throw EMCIDeviceError("The MIDI synthesizer cannot be started: " + Why);
}

int OutputUsers = 0;
std::uint32_t NextId = 1;
std::unordered_map<std::uint32_t, TMediaPlayer*> Players;

// Where notices go: the application's window system, while a player
// registered with it lives. The audio and synthesizer threads read it.
std::atomic<TWindowSystem*> NoticeSink{nullptr};

void PushNotice(std::uint64_t Token)
{
    if (TWindowSystem* Sink = NoticeSink.load())
        Sink->PostNotice(std::uint32_t(Token >> 32), std::uintptr_t(std::uint32_t(Token)));
}

// Every Play asks for a generation of its own, and every Stop or Close of a
// playing tune for one that plays nothing; only the latest asked for sounds.
std::uint32_t LastAsked = 0;  // message loop only
std::atomic<std::uint32_t> Latest{0};
// The last generation whose tune played to its end, or could not start.
std::atomic<std::uint32_t> Ended{0};

// The notice the Play of generation PendingGeneration waits for, as (event
// type << 32 | player id). Whichever of its tune's end on the audio thread
// and a stop, close or later Play comes first takes it, so one goes out.
std::mutex NoticeLock;
std::uint32_t PendingGeneration = 0;
std::uint64_t PendingToken = 0;

void ExpectNotice(std::uint32_t Generation, std::uint64_t Token)
{
    std::lock_guard Guard(NoticeLock);
    PendingGeneration = Generation;
    PendingToken = Token;
}

// The notice waited for, if it is that of Generation (of any when 0); 0 when none.
std::uint64_t TakeNotice(std::uint32_t Generation = 0)
{
    std::lock_guard Guard(NoticeLock);
    if (!PendingToken || (Generation && PendingGeneration != Generation))
        return 0;
    std::uint64_t Token = PendingToken;
    PendingToken = 0;
    PendingGeneration = 0;
    return Token;
}

std::string Reason(int Error) { return std::strerror(Error); }

// The sound fonts a list names: paths apart by ":" or ";", empty ones left out.
std::vector<std::string> SoundFontList(const std::string& Paths)
{
    std::vector<std::string> List;
    std::size_t Start = 0;
    while (Start <= Paths.size()) {
        std::size_t Stop = Paths.find_first_of(":;", Start);
        if (Stop == std::string::npos)
            Stop = Paths.size();
        if (Stop > Start)
            List.push_back(Paths.substr(Start, Stop - Start));
        Start = Stop + 1;
    }
    return List;
}

// FluidSynth would only log a missing or foreign sound font and then play
// silence, so it is checked here.
void CheckSoundFonts(const std::string& Paths)
{
    const std::vector<std::string> List = SoundFontList(Paths);
    if (List.empty())
        throw EMCIDeviceError("No sound font is named for the MIDI synthesizer");
    for (const std::string& Path : List) {
        std::FILE* F = std::fopen(Path.c_str(), "rb");
        if (!F) {
            if (errno == ENOENT || errno == ENOTDIR)
                throw EMCIDeviceError(Format("The sound font %s was not found", Path));
            throw EMCIDeviceError(Format("The sound font %s cannot be opened: ", Path) + Reason(errno));
        }
        char Head[12];
        bool Ok = std::fread(Head, 1, sizeof Head, F) == sizeof Head && std::memcmp(Head, "RIFF", 4) == 0 &&
                  std::memcmp(Head + 8, "sfbk", 4) == 0;
        std::fclose(F);
        if (!Ok)
            throw EMCIDeviceError(Format("The file %s is not a sound font", Path));
    }
}

// FluidSynth loads sound font samples with an OpenMP team of a thread per
// core, and the team outlives the synthesizer. The OpenMP runtime comes with
// the synthesizer's library, long before OMP_NUM_THREADS could be set; so
// each thread that loads samples asks for one thread itself, unless the user
// chose a number.
void OneLoaderThread()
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

std::string SdlError(const std::string& Lead)
{
    const char* Error = SDL_GetError();
    return Error && *Error ? Lead + ": " + Error : Lead;
}

// The caption of the form that owns the player.
std::string OwnerCaption(const TComponent* Player)
{
    for (TComponent* C = Player->Owner(); C; C = C->Owner())
        if (auto* Form = dynamic_cast<TForm*>(C))
            return Form->Caption;
    return {};
}

// One FluidSynth synthesizer for the run, its sound fonts loaded once, plays
// every tune into the sound output; a tune costs only a MIDI player.
// It renders as SDL_mixer's own FluidSynth music did: at the output's rate,
// in chunks of the output's buffer, 16-bit (or float on a float output)
// stereo through an audio stream to the output's layout, at the gain
// SDL_mixer sets at full music volume, and a tune ends after the chunk in which
// its player finished. Sound font samples are loaded as the tunes pick
// their instruments, so only the ones in use take memory.
//
// The synthesizer thread owns it: it loads the sound fonts and starts each
// tune, so that the message loop only reads and checks a tune's file. The
// audio thread renders only what the thread handed over, under RenderLock,
// which nobody holds while loading.
struct TSynthesizer {
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    std::string Fonts;  // as loaded
};

// What the message loop asks of the synthesizer thread: the tune of a
// generation, or, with none, only that what plays stops.
struct TRequest {
    std::uint32_t Generation = 0;
    std::string Fonts;
    std::string Library;
    std::shared_ptr<const std::vector<std::uint8_t>> Tune;
    // Where a failure to start the tune is told: (event type << 32 | player id).
    std::uint64_t FailureToken = 0;
};

// Why a generation could not start, by generation, until the message loop takes it.
struct TFailure {
    std::uint32_t Player;
    std::string Text;
};

std::mutex QueueLock;
// Never destroyed: at exit, destroying it while the thread waits on it would hang.
std::condition_variable& QueueChanged = *new std::condition_variable;
std::optional<TRequest> Asked;  // only the latest request counts
bool Quitting = false;
std::unordered_map<std::uint32_t, TFailure> Failures;
// Not a static std::thread either: a program that exits with its window open
// (the display gone, say) would end in std::terminate from its destructor.
std::thread* Worker = nullptr;

// The output's format, set before the thread starts.
int Frequency = 44100, Channels = 2;
Uint16 Samples = AUDIO_S16SYS;

TSynthesizer Synthesizer;  // the synthesizer thread's
SDL_AudioStream* Output = nullptr;
bool FloatOutput = false;
int OutputFrameBytes = 4;

// Under RenderLock: what the audio thread plays, and whether it still sounds.
std::mutex RenderLock;
fluid_player_t* Current = nullptr;
std::uint32_t CurrentGeneration = 0;
bool Sounding = false;
std::vector<std::uint8_t> Chunk;  // the audio thread's

// SDL_mixer's full music volume, as its FluidSynth music sets it.
constexpr float FullGain = 1.2f;

void DeleteSynthesizer()
{
    if (Synthesizer.Synth)
        Fluid.delete_fluid_synth(Synthesizer.Synth);
    if (Synthesizer.Settings)
        Fluid.delete_fluid_settings(Synthesizer.Settings);
    Synthesizer = TSynthesizer{};
}

// On the synthesizer thread: takes the tune that plays from the audio
// thread, and leaves the synthesizer silent and reset for the next one.
void StopSynthesizer()
{
    fluid_player_t* Player;
    {
        std::lock_guard Guard(RenderLock);
        Player = Current;
        Current = nullptr;
        Sounding = false;
    }
    if (!Player)
        return;
    Fluid.fluid_player_stop(Player);
    Fluid.delete_fluid_player(Player);
    // The synthesizer fades out the voices a reset turns off: rendered away
    // unheard, and the effects' echoes cleared by a second reset, nothing of
    // this tune sounds into the next one. Rendering also carries out the
    // queued resets, which could overflow the queue over many quick stops.
    float Scratch[2 * 64];
    auto Render = [&] { Fluid.fluid_synth_write_float(Synthesizer.Synth, 64, Scratch, 0, 2, Scratch, 1, 2); };
    Fluid.fluid_synth_system_reset(Synthesizer.Synth);
    auto Voices = [] { return Fluid.fluid_synth_get_active_voice_count(Synthesizer.Synth) > 0; };
    for (int Block = 0; Block < 256 && (Block == 0 || Voices()); ++Block)
        Render();
    Fluid.fluid_synth_system_reset(Synthesizer.Synth);
    Render();
}

// On the synthesizer thread, with nothing playing: the synthesizer with
// these sound fonts, the last one named on top as SDL_mixer stacks them;
// made on the first tune and again when the fonts change.
void LoadSynthesizer(const std::string& Fonts, const std::string& Library)
{
    if (Synthesizer.Synth && Synthesizer.Fonts == Fonts && FluidLibrary == Library)
        return;
    DeleteSynthesizer();
    LoadFluidSynth(Library);
    // The OpenMP runtime came with it.
    OneLoaderThread();
    Synthesizer.Settings = Fluid.new_fluid_settings();
    if (!Synthesizer.Settings)
        throw EMCIDeviceError("The MIDI synthesizer cannot be started");
    Fluid.fluid_settings_setnum(Synthesizer.Settings, "synth.sample-rate", double(Frequency));
    Fluid.fluid_settings_setint(Synthesizer.Settings, "synth.dynamic-sample-loading", 1);
    Synthesizer.Synth = Fluid.new_fluid_synth(Synthesizer.Settings);
    if (!Synthesizer.Synth) {
        DeleteSynthesizer();
        throw EMCIDeviceError("The MIDI synthesizer cannot be started");
    }
    Fluid.fluid_synth_set_gain(Synthesizer.Synth, FullGain);
    for (const std::string& Path : SoundFontList(Fonts))
        if (Fluid.fluid_synth_sfload(Synthesizer.Synth, Path.c_str(), 1) == FLUID_FAILED) {
            DeleteSynthesizer();
            throw EMCIDeviceError(Format("The sound font %s cannot be loaded", Path));
        }
    Synthesizer.Fonts = Fonts;

    double Rate = Frequency;
    Fluid.fluid_settings_getnum(Synthesizer.Settings, "synth.sample-rate", &Rate);
    FloatOutput = (Samples & 0x0020) != 0;  // 32-bit samples
    if (Output)
        SDL_FreeAudioStream(Output);
    Output = SDL_NewAudioStream(FloatOutput ? AUDIO_F32SYS : AUDIO_S16SYS, 2, int(Rate), Samples, Uint8(Channels),
                                Frequency);
    OutputFrameBytes = SDL_AUDIO_BITSIZE(Samples) / 8 * Channels;
    if (!Output) {
        DeleteSynthesizer();
        throw EMCIDeviceError(std::string("The MIDI synthesizer cannot be started: ") + SDL_GetError());
    }
    // The fonts were loaded in this thread's own heap, so what start-up freed
    // in the window thread's heap is not reused by them: hand it back.
    malloc_trim(0);
}

// The tune's end, or that it could not start: Mode() sees it stopped, and the
// notice of its Play goes out when Notice.
void EndGeneration(std::uint32_t Generation, bool Notice)
{
    Ended = Generation;
    std::uint64_t Token = TakeNotice(Generation);
    if (Notice && Token)
        PushNotice(Token);
}

// On the synthesizer thread: the tune of the request, handed over to the
// audio thread; a failure to load the sound fonts goes to the message loop.
void Start(const TRequest& Request)
{
    try {
        LoadSynthesizer(Request.Fonts, Request.Library);
    } catch (const EMCIDeviceError& E) {
        {
            std::lock_guard Guard(QueueLock);
            Failures[Request.Generation] = {std::uint32_t(Request.FailureToken), E.Message()};
        }
        if (TWindowSystem* Sink = NoticeSink.load())
            Sink->PostNotice(std::uint32_t(Request.FailureToken >> 32), std::uintptr_t(Request.Generation));
        return;
    }
    fluid_player_t* Player = Fluid.new_fluid_player(Synthesizer.Synth);
    if (!Player) {
        EndGeneration(Request.Generation, false);
        return;
    }
    // An error of the device itself: no tune plays, and no notice comes.
    if (Fluid.fluid_player_add_mem(Player, Request.Tune->data(), Request.Tune->size()) != FLUID_OK ||
        Fluid.fluid_player_set_loop(Player, 1) != FLUID_OK || Fluid.fluid_player_play(Player) != FLUID_OK) {
        Fluid.delete_fluid_player(Player);
        EndGeneration(Request.Generation, false);
        return;
    }
    std::lock_guard Guard(RenderLock);
    SDL_AudioStreamClear(Output);
    Current = Player;
    CurrentGeneration = Request.Generation;
    Sounding = true;
}

// The sound output, under DeviceLock while the synthesizer thread may open
// it anew; 0 while it could not be opened again.
std::mutex DeviceLock;
std::atomic<SDL_AudioDeviceID> Device{0};
// Set on SDL's audio thread when the output is lost (its sound server gone,
// say): the synthesizer thread opens it anew.
bool ReopenAsked = false;  // under QueueLock
bool ReopenOutput();

bool OutputGone()
{
    std::lock_guard Guard(DeviceLock);
    return Device == 0 || SDL_GetAudioDeviceStatus(Device) == SDL_AUDIO_STOPPED;
}

// The synthesizer thread: carries out the latest request, skipping those
// superseded while it was busy. The output, when lost, is opened anew here,
// and before a tune starts while it is gone, so that the window's thread
// never waits for a sound server; while that fails, tunes play to nobody.
void Synthesize()
{
    // Sound fonts and the reset after a tune load samples here.
    OneLoaderThread();
    for (;;) {
        TRequest Request;
        bool Reopen;
        {
            std::unique_lock Guard(QueueLock);
            // A request waits while background work is held (until the
            // window's first frame is shown, say).
            QueueChanged.wait(Guard,
                              [] { return Quitting || ReopenAsked || (Asked && !BackgroundWorkHeld()); });
            if (Quitting)
                break;
            Reopen = ReopenAsked;
            ReopenAsked = false;
            if (Asked && !BackgroundWorkHeld()) {
                Request = std::move(*Asked);
                Asked.reset();
            }
        }
        if (Reopen || (Request.Tune && OutputGone()))
            ReopenOutput();
        if (!Request.Generation)
            continue;
        StopSynthesizer();
        if (Request.Tune && Request.Generation == Latest)
            Start(Request);
    }
    StopSynthesizer();
}

void Ask(TRequest Request)
{
    {
        std::lock_guard Guard(QueueLock);
        Asked = std::move(Request);
    }
    QueueChanged.notify_one();
}

// Called on the message loop: what plays falls silent with the next buffer,
// and the synthesizer thread resets for the next tune.
void AskSilence()
{
    Latest = ++LastAsked;
    Ask(TRequest{LastAsked, {}, {}, nullptr, 0});
}

// On the audio thread, into each buffer of the output: fills it from the
// playing tune, rendering a buffer's worth of frames whenever the stream
// runs dry; once the player has finished, the tune ends. Anything but the
// latest generation asked for stays silent.
void SDLCALL RenderMusic(void*, Uint8* Stream, int Len)
{
    std::lock_guard Guard(RenderLock);
    if (!Current || !Sounding || CurrentGeneration != Latest)
        return;
    // Program changes load their instruments' samples here.
    OneLoaderThread();
    const int Frames = Len / OutputFrameBytes;
    bool Failed = false;
    while (Len > 0 && !Failed) {
        int Got = SDL_AudioStreamGet(Output, Stream, Len);
        if (Got > 0) {
            Stream += Got;
            Len -= Got;
            continue;
        }
        const std::size_t Bytes = std::size_t(Frames) * 2 * (FloatOutput ? 4 : 2);
        Chunk.resize(Bytes);
        auto Write = FloatOutput ? Fluid.fluid_synth_write_float : Fluid.fluid_synth_write_s16;
        Failed = Got < 0 || Write(Synthesizer.Synth, Frames, Chunk.data(), 0, 2, Chunk.data(), 1, 2) != FLUID_OK ||
                 SDL_AudioStreamPut(Output, Chunk.data(), int(Bytes)) != 0;
    }
    if (Failed || Fluid.fluid_player_get_status(Current) != FLUID_PLAYER_PLAYING) {
        Sounding = false;
        EndGeneration(CurrentGeneration, true);
    }
}

// What the output plays, buffer by buffer, on the audio thread.
std::atomic<TOutputTap> Tap{nullptr};

// The output's callback, as SDL_mixer's was with only a music hook set:
// silence, the music over it, then whoever listens.
void SDLCALL FillOutput(void*, Uint8* Stream, int Len)
{
    std::memset(Stream, 0, std::size_t(Len));
    RenderMusic(nullptr, Stream, Len);
    if (TOutputTap Listener = Tap.load())
        Listener(Stream, Len);
}

int BufferFrames = 1024;

// On SDL's thread that found it: the output lost, the synthesizer thread
// woken to open it anew.
int SDLCALL WatchOutput(void*, SDL_Event* E)
{
    if (E->type == SDL_AUDIODEVICEREMOVED && !E->adevice.iscapture && E->adevice.which == Device) {
        {
            std::lock_guard Guard(QueueLock);
            ReopenAsked = true;
        }
        QueueChanged.notify_one();
    }
    return 0;
}

// SDL's audio and the device, paused, filled by FillOutput: 44.1 kHz 16-bit
// stereo in buffers of 1024 frames, the rate and the layout as the device
// prefers them; sets the format the synthesizer renders in.
void OpenDevice()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw EMCIDeviceError(std::string("The sound output cannot be opened: ") + SDL_GetError());
    SDL_AudioSpec Wanted{}, Got{};
    Wanted.freq = 44100;
    Wanted.format = AUDIO_S16SYS;
    Wanted.channels = 2;
    Wanted.samples = 1024;
    Wanted.callback = FillOutput;
    Device = SDL_OpenAudioDevice(nullptr, 0, &Wanted, &Got,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (Device == 0) {
        std::string Text = SdlError("The sound output cannot be opened");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw EMCIDeviceError(Text);
    }
    Frequency = Got.freq;
    Channels = Got.channels;
    Samples = Got.format;
    BufferFrames = Got.samples ? Got.samples : 1024;
}

// On the synthesizer thread: the lost output closed and SDL's audio started
// afresh, since a driver whose server went away cannot open a device again,
// then the output opened in the format the synthesizer renders; false while
// that fails (the server still away). Nothing is reported: the music is
// silent until the output is back.
bool ReopenOutput()
{
    std::lock_guard Guard(DeviceLock);
    if (Device) {
        SDL_CloseAudioDevice(Device);
        Device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // The same format as before, converted by SDL if the device's differs.
    SDL_AudioSpec Wanted{};
    Wanted.freq = Frequency;
    Wanted.format = Samples;
    Wanted.channels = Uint8(Channels);
    Wanted.samples = Uint16(BufferFrames);
    Wanted.callback = FillOutput;
    const SDL_AudioDeviceID Opened = SDL_OpenAudioDevice(nullptr, 0, &Wanted, nullptr, 0);
    if (Opened == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The watch goes if SDL's events ended with the audio.
    SDL_DelEventWatch(WatchOutput, nullptr);
    SDL_AddEventWatch(WatchOutput, nullptr);
    Device = Opened;
    SDL_PauseAudioDevice(Opened, 0);
    return true;
}

// The audio output and the synthesizer thread stay while any player lives,
// so opening a tune costs only reading it.
void OpenOutput(const std::string& AppName)
{
    if (OutputUsers > 0) {
        ++OutputUsers;
        return;
    }
    NameSoundStream(AppName);
    OpenDevice();
    Quitting = false;
    static std::once_flag Listening;
    std::call_once(Listening, [] {
        WhenBackgroundWorkReleased([] {
            std::lock_guard Guard(QueueLock);
            QueueChanged.notify_one();
        });
    });
    SDL_AddEventWatch(WatchOutput, nullptr);
    ReopenAsked = false;
    Worker = new std::thread(Synthesize);
    SDL_PauseAudioDevice(Device, 0);
    ++OutputUsers;
}

void CloseOutput()
{
    if (--OutputUsers > 0)
        return;
    {
        std::lock_guard Guard(QueueLock);
        Quitting = true;
        Asked.reset();
        Failures.clear();
    }
    QueueChanged.notify_one();
    // It may be opening the output anew.
    Worker->join();
    delete Worker;
    Worker = nullptr;
    SDL_DelEventWatch(WatchOutput, nullptr);
    // Once closed, the audio thread renders no more.
    if (Device) {
        SDL_CloseAudioDevice(Device);
        Device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    DeleteSynthesizer();
    if (Output)
        SDL_FreeAudioStream(Output);
    Output = nullptr;
    Chunk = {};
}

std::vector<std::uint8_t> ReadTune(const std::string& Name)
{
    struct stat St;
    if (stat(Name.c_str(), &St) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw EMCIDeviceError(Format("The file %s was not found", Name));
        throw EMCIDeviceError(Format("The file %s cannot be opened: ", Name) + Reason(errno));
    }
    if (S_ISDIR(St.st_mode))
        throw EMCIDeviceError(Format("%s is a folder, not a MIDI file", Name));
    if (!S_ISREG(St.st_mode))
        throw EMCIDeviceError(Format("%s is not a MIDI file", Name));

    std::FILE* F = std::fopen(Name.c_str(), "rb");
    if (!F)
        throw EMCIDeviceError(Format("The file %s cannot be opened: ", Name) + Reason(errno));
    std::vector<std::uint8_t> Data;
    std::uint8_t Buffer[65536];
    std::size_t Got;
    while ((Got = std::fread(Buffer, 1, sizeof Buffer, F)) > 0)
        Data.insert(Data.end(), Buffer, Buffer + Got);
    int Error = std::ferror(F) ? errno : 0;
    std::fclose(F);
    if (Error)
        throw EMCIDeviceError(Format("The file %s cannot be read: ", Name) + Reason(Error));

    if (Data.empty())
        throw EMCIDeviceError(Format("The file %s is empty, not a MIDI file", Name));
    switch (CheckMidiFile(Data.data(), Data.size())) {
    case TMidiFault::None: return Data;
    case TMidiFault::NotMidi: throw EMCIDeviceError(Format("The file %s is not a MIDI file", Name));
    case TMidiFault::NoTracks: throw EMCIDeviceError(Format("The MIDI file %s has no tracks", Name));
    case TMidiFault::Unsupported:
        throw EMCIDeviceError(Format("The MIDI file %s is of a kind that cannot be played", Name));
    case TMidiFault::Truncated: throw EMCIDeviceError(Format("The MIDI file %s is cut short", Name));
    case TMidiFault::Damaged: throw EMCIDeviceError(Format("The MIDI file %s is damaged", Name));
    }
    throw EMCIDeviceError("Unknown error code");
}

} // namespace

// The tune's bytes, which each Play hands to the synthesizer thread, and the
// sound fonts they were checked with.
struct TMediaPlayer::TTune {
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes;
    std::string Fonts;
    std::string Library;
};

TMediaPlayer::TMediaPlayer(TComponent* AOwner) : TControl(AOwner), FId(NextId++)
{
    Players[FId] = this;
    RegisterNotices();
}

TMediaPlayer::~TMediaPlayer()
{
    Players.erase(FId);
    CloseDevice();
    if (FHoldsOutput)
        CloseOutput();
    // The window system may go before another player comes.
    if (Players.empty())
        NoticeSink = nullptr;
}

bool TMediaPlayer::TakeNotify()
{
    bool Wanted = Notify;
    Notify = false;
    return Wanted;
}

void TMediaPlayer::RegisterNotices()
{
    if (FEventType || !Application)
        return;
    FEventType = Application->RegisterEventType([](std::uintptr_t Data) { Deliver(std::uint32_t(Data)); });
    FFailureType = Application->RegisterEventType([](std::uintptr_t Data) { DeliverFailure(std::uint32_t(Data)); });
    NoticeSink = &Application->WindowSystem();
}

void TMediaPlayer::PostNotice()
{
    RegisterNotices();
    if (FEventType)
        PushNotice(std::uint64_t(FEventType) << 32 | FId);
}

void TMediaPlayer::Deliver(std::uint32_t Id)
{
    auto It = Players.find(Id);
    if (It == Players.end())
        return;
    TMediaPlayer* Player = It->second;
    // A handler that pumps the loop gets the next notice after it returns.
    if (Player->FInNotify) {
        ++Player->FDeferred;
        return;
    }
    Player->FInNotify = true;
    struct TDone {
        std::uint32_t Id;
        ~TDone()
        {
            // The handler may have destroyed the player.
            auto It = Players.find(Id);
            if (It == Players.end())
                return;
            TMediaPlayer* Player = It->second;
            Player->FInNotify = false;
            if (Player->FDeferred > 0) {
                --Player->FDeferred;
                Player->PostNotice();
            }
        }
    } Done{Id};
    if (Player->OnNotify)
        Player->OnNotify(Player);
}

// The synthesizer could not start the tune of Generation: when it is still
// the one asked for, the player closes and the error is raised in the loop,
// as an Open that failed would have raised it; no notice comes for its Play.
void TMediaPlayer::DeliverFailure(std::uint32_t Generation)
{
    TFailure Failure;
    {
        std::lock_guard Guard(QueueLock);
        auto It = Failures.find(Generation);
        if (It == Failures.end())
            return;
        Failure = std::move(It->second);
        Failures.erase(It);
    }
    auto It = Players.find(Failure.Player);
    if (It == Players.end())
        return;
    TMediaPlayer* Player = It->second;
    if (!Player->FOpen || Player->FGeneration != Generation || Latest != Generation)
        return;
    TakeNotice(Generation);
    Player->CloseDevice();
    throw EMCIDeviceError(Failure.Text);
}

void SetOutputTap(TOutputTap Listener)
{
    // Between two buffers: the old listener hears none after this returns.
    std::lock_guard Guard(DeviceLock);
    if (Device)
        SDL_LockAudioDevice(Device);
    Tap = Listener;
    if (Device)
        SDL_UnlockAudioDevice(Device);
}

bool OutputFormat(int& Rate, std::uint16_t& Format, int& Count)
{
    if (OutputUsers == 0)
        return false;
    Rate = Frequency;
    Format = Samples;
    Count = Channels;
    return true;
}

void TMediaPlayer::Loaded()
{
    if (AutoOpen)
        Open();
}

void TMediaPlayer::Open()
{
    bool WantNotice = TakeNotify();
    CloseDevice();

    std::vector<std::uint8_t> Tune;
    std::string Name;
    if (!FileName.empty()) {
        Name = NativeFileName(FileName);
        Tune = ReadTune(Name);
    }
    std::string Fonts = SoundFonts();
    CheckSoundFonts(Fonts);
    if (!FHoldsOutput) {
        OpenOutput(OwnerCaption(this));
        FHoldsOutput = true;
    }
    if (!Tune.empty()) {
        FTune = std::make_unique<TTune>();
        FTune->Bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(Tune));
        FTune->Fonts = std::move(Fonts);
        FTune->Library = SynthesizerLibrary;
    }
    FOpen = true;
    if (WantNotice)
        PostNotice();
}

bool TMediaPlayer::Sounds() const { return FGeneration && FGeneration == Latest; }

// The tune this player plays, if any, falls silent; its Play's notice goes out.
void TMediaPlayer::Halt()
{
    if (!Sounds())
        return;
    AskSilence();
    if (std::uint64_t Token = TakeNotice())
        PushNotice(Token);
}

void TMediaPlayer::CloseDevice()
{
    Halt();
    FTune.reset();
    FOpen = false;
}

void TMediaPlayer::Close()
{
    bool WantNotice = TakeNotify();
    if (!FOpen)
        return;
    CloseDevice();
    if (WantNotice)
        PostNotice();
}

void TMediaPlayer::Stop()
{
    bool WantNotice = TakeNotify();
    if (!FOpen)
        throw EMCIDeviceError(NoDeviceOpen);
    Halt();
    if (WantNotice)
        PostNotice();
}

void TMediaPlayer::Play()
{
    TakeNotify();
    if (!FOpen)
        throw EMCIDeviceError(NoDeviceOpen);
    // Opened without a tune: nothing plays and no notice comes.
    if (!FTune)
        return;
    RegisterNotices();
    // Whatever plays is superseded, and its notice goes out.
    const std::uint32_t Generation = ++LastAsked;
    Latest = Generation;
    std::uint64_t Superseded = TakeNotice();
    ExpectNotice(Generation, FEventType ? std::uint64_t(FEventType) << 32 | FId : 0);
    if (Superseded)
        PushNotice(Superseded);
    FGeneration = Generation;
    Ask(TRequest{Generation, FTune->Fonts, FTune->Library, FTune->Bytes, std::uint64_t(FFailureType) << 32 | FId});
}

TMidiFault TryTune(const std::uint8_t* Data, std::size_t Size, int Milliseconds)
{
    const TMidiFault Fault = CheckMidiFile(Data, Size);
    if (Fault != TMidiFault::None)
        return Fault;
    // Opened once and never started, so SDL's audio thread calls nobody.
    if (!Device)
        OpenDevice();
    LoadSynthesizer(TMediaPlayer::SoundFonts(), TMediaPlayer::SynthesizerLibrary);
    TRequest Request{++LastAsked, {}, {}, std::make_shared<const std::vector<std::uint8_t>>(Data, Data + Size), 0};
    Latest = Request.Generation;
    Start(Request);
    std::vector<Uint8> Buffer(std::size_t(BufferFrames) * OutputFrameBytes);
    auto StillSounds = [] {
        std::lock_guard Guard(RenderLock);
        return Sounding;
    };
    for (long Frames = 0; Frames < long(Frequency) * Milliseconds / 1000 && StillSounds(); Frames += BufferFrames)
        FillOutput(nullptr, Buffer.data(), int(Buffer.size()));
    StopSynthesizer();
    return TMidiFault::None;
}

std::string TMediaPlayer::SoundFonts()
{
    const char* Env = std::getenv("SDL_SOUNDFONTS");
    if (Env && *Env)
        return Env;
    if (DefaultSoundFonts.empty())
        return {};
    for (const std::string& Path : DefaultSoundFonts)
        if (access(Path.c_str(), F_OK) == 0)
            return Path;
    return DefaultSoundFonts.back();
}

TMPModes TMediaPlayer::Mode()
{
    if (!FOpen)
        return mpNotReady;
    // The latest Play counts as playing while its tune loads.
    return FTune && Sounds() && Ended != FGeneration ? mpPlaying : mpStopped;
}

#include "MediaPlayer.h"

#include "Application.h"
#include "Exceptions.h"
#include "Identity.h"
#include "Midi.h"
#include "SysUtils.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

const char* const NoDeviceOpen = "No MCI device open";

// The Play that waits for its tune to end, as (event type << 32 | player id);
// 0 when none. The audio thread takes it when the tune ends, so whichever of
// a natural end and a Stop comes first posts the one notice.
std::atomic<std::uint64_t> PendingNotice{0};
int OutputUsers = 0;
std::uint32_t NextId = 1;
std::unordered_map<std::uint32_t, TMediaPlayer*> Players;

// Where notices go: the application's window system, while a player
// registered with it lives. The audio thread reads it when a tune ends.
std::atomic<TWindowSystem*> NoticeSink{nullptr};

void PushNotice(std::uint64_t Token)
{
    if (TWindowSystem* Sink = NoticeSink.load())
        Sink->PostNotice(std::uint32_t(Token >> 32), std::uintptr_t(std::uint32_t(Token)));
}

// Hands the end of a tune over to the message loop; called on the audio
// thread or by a stop.
void TuneFinished()
{
    if (std::uint64_t Token = PendingNotice.exchange(0))
        PushNotice(Token);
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

std::string MixerError(const std::string& Lead)
{
    const char* Error = Mix_GetError();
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
// every tune into the mixer's music hook; a tune costs only a MIDI player.
// It renders as the mixer's own FluidSynth music did: at the output's rate,
// in chunks of the output's buffer, 16-bit (or float on a float output)
// stereo through an audio stream to the output's layout, at the gain the
// mixer sets at full music volume, and a tune ends after the chunk in which
// its player finished. Sound font samples are loaded as the tunes pick
// their instruments, so only the ones in use take memory.
struct TSynthesizer {
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    std::string Fonts;  // as loaded
};

// The audio thread renders under Lock; the message loop takes it to change
// what plays.
std::mutex Lock;
TSynthesizer Synthesizer;
SDL_AudioStream* Output = nullptr;
bool FloatOutput = false;
int OutputFrameBytes = 4;
std::vector<std::uint8_t> Chunk;
// What plays: the player of the tune handed over by Play, and whether it
// still sounds.
fluid_player_t* Current = nullptr;
const void* CurrentTune = nullptr;
std::atomic<bool> Sounding{false};

// The mixer's full music volume, as its FluidSynth music sets it.
constexpr float FullGain = 1.2f;

void DeleteSynthesizer()
{
    if (Synthesizer.Synth)
        delete_fluid_synth(Synthesizer.Synth);
    if (Synthesizer.Settings)
        delete_fluid_settings(Synthesizer.Settings);
    Synthesizer = TSynthesizer{};
}

// Under Lock: the tune that plays stops at once, its notice goes out, and
// the synthesizer is silent and reset for the next one.
void Halt()
{
    if (!Current)
        return;
    fluid_player_stop(Current);
    delete_fluid_player(Current);
    Current = nullptr;
    CurrentTune = nullptr;
    Sounding = false;
    // The synthesizer fades out the voices a reset turns off: rendered away
    // unheard, and the effects' echoes cleared by a second reset, nothing of
    // this tune sounds into the next one. Rendering also carries out the
    // queued resets, which could overflow the queue over many quick stops.
    float Scratch[2 * 64];
    auto Render = [&] { fluid_synth_write_float(Synthesizer.Synth, 64, Scratch, 0, 2, Scratch, 1, 2); };
    fluid_synth_system_reset(Synthesizer.Synth);
    for (int Block = 0; Block < 256 && (Block == 0 || fluid_synth_get_active_voice_count(Synthesizer.Synth) > 0); ++Block)
        Render();
    fluid_synth_system_reset(Synthesizer.Synth);
    Render();
    TuneFinished();
}

// The synthesizer with these sound fonts, the last one named on top as the
// mixer stacks them; made on the first tune and again when the fonts change.
void LoadSynthesizer(const std::string& Fonts)
{
    if (Synthesizer.Synth && Synthesizer.Fonts == Fonts)
        return;
    std::lock_guard Guard(Lock);
    Halt();
    DeleteSynthesizer();
    int Frequency = 44100, Channels = 2;
    Uint16 Samples = AUDIO_S16SYS;
    Mix_QuerySpec(&Frequency, &Samples, &Channels);
    Synthesizer.Settings = new_fluid_settings();
    if (!Synthesizer.Settings)
        throw EMCIDeviceError("The MIDI synthesizer cannot be started");
    fluid_settings_setnum(Synthesizer.Settings, "synth.sample-rate", double(Frequency));
    fluid_settings_setint(Synthesizer.Settings, "synth.dynamic-sample-loading", 1);
    Synthesizer.Synth = new_fluid_synth(Synthesizer.Settings);
    if (!Synthesizer.Synth) {
        DeleteSynthesizer();
        throw EMCIDeviceError("The MIDI synthesizer cannot be started");
    }
    fluid_synth_set_gain(Synthesizer.Synth, FullGain);
    OneLoaderThread();
    for (const std::string& Path : SoundFontList(Fonts))
        if (fluid_synth_sfload(Synthesizer.Synth, Path.c_str(), 1) == FLUID_FAILED) {
            DeleteSynthesizer();
            throw EMCIDeviceError(Format("The sound font %s cannot be loaded", Path));
        }
    Synthesizer.Fonts = Fonts;

    double Rate = Frequency;
    fluid_settings_getnum(Synthesizer.Settings, "synth.sample-rate", &Rate);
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
}

// The mixer's music hook, on the audio thread: fills the buffer from the
// playing tune, rendering a buffer's worth of frames whenever the stream
// runs dry; once the player has finished, the tune ends.
void SDLCALL RenderMusic(void*, Uint8* Stream, int Len)
{
    std::lock_guard Guard(Lock);
    if (!Current || !Sounding)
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
        auto Write = FloatOutput ? fluid_synth_write_float : fluid_synth_write_s16;
        Failed = Got < 0 || Write(Synthesizer.Synth, Frames, Chunk.data(), 0, 2, Chunk.data(), 1, 2) != FLUID_OK ||
                 SDL_AudioStreamPut(Output, Chunk.data(), int(Bytes)) != 0;
    }
    if (Failed || fluid_player_get_status(Current) != FLUID_PLAYER_PLAYING) {
        Sounding = false;
        TuneFinished();
    }
}

// The audio output stays open while any player lives, so opening a tune
// costs only reading it.
void OpenOutput(const std::string& AppName)
{
    if (OutputUsers > 0) {
        ++OutputUsers;
        return;
    }
    NameSoundStream(AppName);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw EMCIDeviceError(std::string("The sound output cannot be opened: ") + SDL_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        std::string Text = MixerError("The sound output cannot be opened");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw EMCIDeviceError(Text);
    }
    Mix_HookMusic(RenderMusic, nullptr);
    ++OutputUsers;
}

void CloseOutput()
{
    if (--OutputUsers > 0)
        return;
    Mix_HookMusic(nullptr, nullptr);
    {
        std::lock_guard Guard(Lock);
        Halt();
        DeleteSynthesizer();
        if (Output)
            SDL_FreeAudioStream(Output);
        Output = nullptr;
        Chunk = {};
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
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

// The tune's bytes, from which each Play makes a MIDI player.
struct TMediaPlayer::TTune {
    std::vector<std::uint8_t> Bytes;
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
        LoadSynthesizer(Fonts);
        FTune = std::make_unique<TTune>();
        FTune->Bytes = std::move(Tune);
    }
    FOpen = true;
    if (WantNotice)
        PostNotice();
}

void TMediaPlayer::CloseDevice()
{
    if (FTune) {
        std::lock_guard Guard(Lock);
        if (CurrentTune == FTune.get())
            Halt();
        FTune.reset();
    }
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
    if (FTune) {
        std::lock_guard Guard(Lock);
        if (CurrentTune == FTune.get())
            Halt();
    }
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
    std::lock_guard Guard(Lock);
    // Whatever plays is superseded, and its notice goes out.
    Halt();
    fluid_player_t* Player = new_fluid_player(Synthesizer.Synth);
    if (!Player)
        return;
    if (fluid_player_add_mem(Player, FTune->Bytes.data(), FTune->Bytes.size()) != FLUID_OK ||
        fluid_player_set_loop(Player, 1) != FLUID_OK || fluid_player_play(Player) != FLUID_OK) {
        delete_fluid_player(Player);
        return;
    }
    SDL_AudioStreamClear(Output);
    PendingNotice.store(FEventType ? std::uint64_t(FEventType) << 32 | FId : 0);
    Current = Player;
    CurrentTune = FTune.get();
    Sounding = true;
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
    return FTune && CurrentTune == FTune.get() && Sounding ? mpPlaying : mpStopped;
}

#include "MediaPlayer.h"

#include "Application.h"
#include "Exceptions.h"
#include "Identity.h"
#include "Midi.h"
#include "SysUtils.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

const char* const NoDeviceOpen = "No MCI device open";

// The Play that waits for its tune to end, as (event type << 32 | player id);
// 0 when none. The finished hook takes it on the audio thread, so whichever
// of a natural end and a Stop comes first posts the one notice.
std::atomic<std::uint64_t> PendingNotice{0};
// The tune last handed to the mixer; only the UI thread touches it.
Mix_Music* Started = nullptr;
int OutputUsers = 0;
std::uint32_t NextId = 1;
std::unordered_map<std::uint32_t, TMediaPlayer*> Players;

// Where notices go: the application's window system, while a player
// registered with it lives. The finished hook reads it on the audio thread.
std::atomic<TWindowSystem*> NoticeSink{nullptr};

void PushNotice(std::uint64_t Token)
{
    if (TWindowSystem* Sink = NoticeSink.load())
        Sink->PostNotice(std::uint32_t(Token >> 32), std::uintptr_t(std::uint32_t(Token)));
}

// Runs on the audio thread under its lock, or inside Mix_HaltMusic: it only
// hands the end over to the message loop.
void SDLCALL MusicFinished()
{
    if (std::uint64_t Token = PendingNotice.exchange(0))
        PushNotice(Token);
}

std::string Reason(int Error) { return std::strerror(Error); }

// FluidSynth would only log a missing or foreign sound font and then play
// silence, so it is checked here.
void CheckSoundFonts(const std::string& Paths)
{
    bool Any = false;
    std::size_t Start = 0;
    while (Start <= Paths.size()) {
        std::size_t Stop = Paths.find_first_of(":;", Start);
        if (Stop == std::string::npos)
            Stop = Paths.size();
        std::string Path = Paths.substr(Start, Stop - Start);
        Start = Stop + 1;
        if (Path.empty())
            continue;
        Any = true;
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
    if (!Any)
        throw EMCIDeviceError("No sound font is named for the MIDI synthesizer");
}

// FluidSynth loads sound fonts with an OpenMP team of a thread per core, and
// the team outlives the synthesizer. The OpenMP runtime comes with the
// program, or later with the synthesizer where the mixer loads it at run time,
// in either case long before OMP_NUM_THREADS could be set; so the loading
// thread asks for one thread itself, once the runtime is there, unless the
// user chose a number.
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

// Newer mixers load FluidSynth themselves and unload it with the output,
// to load it all over again for the next one; kept, it is loaded once for
// the run, and what it sets up when loaded stays its own (leak checkers
// cannot name a library that is gone).
void KeepSynthesizerLoaded()
{
    if (void* Synthesizer = dlopen("libfluidsynth.so.3", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(Synthesizer);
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

// The audio output stays open while any player lives, so opening a tune
// costs only loading it.
void OpenOutput(const std::string& AppName)
{
    if (OutputUsers > 0) {
        ++OutputUsers;
        return;
    }
    NameSoundStream(AppName);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw EMCIDeviceError(std::string("The sound output cannot be opened: ") + SDL_GetError());
    if (!(Mix_Init(MIX_INIT_MID) & MIX_INIT_MID)) {
        std::string Text = MixerError("MIDI music cannot be played");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw EMCIDeviceError(Text);
    }
    KeepSynthesizerLoaded();
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        std::string Text = MixerError("The sound output cannot be opened");
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw EMCIDeviceError(Text);
    }
    Mix_HookMusicFinished(MusicFinished);
    ++OutputUsers;
}

void CloseOutput()
{
    if (--OutputUsers > 0)
        return;
    Mix_HookMusicFinished(nullptr);
    Mix_HaltMusic();
    Started = nullptr;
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

// The mixer's music reads its bytes for as long as it plays.
struct TMediaPlayer::TTune {
    std::vector<std::uint8_t> Bytes;
    Mix_Music* Music = nullptr;
    ~TTune()
    {
        if (Music)
            Mix_FreeMusic(Music);
    }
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
    Mix_SetSoundFonts(Fonts.c_str());
    if (!FHoldsOutput) {
        OpenOutput(OwnerCaption(this));
        FHoldsOutput = true;
    }
    if (!Tune.empty()) {
        OneLoaderThread();
        auto Loaded = std::make_unique<TTune>();
        Loaded->Bytes = std::move(Tune);
        SDL_RWops* Source = SDL_RWFromConstMem(Loaded->Bytes.data(), int(Loaded->Bytes.size()));
        Loaded->Music = Source ? Mix_LoadMUSType_RW(Source, MUS_MID, 1) : nullptr;
        if (!Loaded->Music)
            throw EMCIDeviceError(MixerError(Format("The MIDI file %s cannot be played", Name)));
        FTune = std::move(Loaded);
    }
    FOpen = true;
    if (WantNotice)
        PostNotice();
}

void TMediaPlayer::CloseDevice()
{
    if (FTune) {
        if (FTune->Music == Started) {
            Mix_HaltMusic();
            Started = nullptr;
        }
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
    if (FTune && FTune->Music == Started)
        Mix_HaltMusic();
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
    // Whatever plays is superseded; its notice goes out from the hook.
    if (Mix_PlayingMusic())
        Mix_HaltMusic();
    std::uint64_t Token = FEventType ? std::uint64_t(FEventType) << 32 | FId : 0;
    PendingNotice.store(Token);
    Started = FTune->Music;
    if (Mix_PlayMusic(FTune->Music, 0) != 0) {
        PendingNotice.compare_exchange_strong(Token, 0);
        Started = nullptr;
    }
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
    return FTune && FTune->Music == Started && Mix_PlayingMusic() ? mpPlaying : mpStopped;
}

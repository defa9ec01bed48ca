#include "widgets/MediaPlayer.h"

#include "core/Exceptions.h"
#include "widgets/Forms.h"
#include "audio/SoundFonts.h"
#include "core/SysUtils.h"

namespace {

const char* const NoDeviceOpen = "No MCI device open";

// The engine of the application an owner belongs to, if any.
TMusicEngine* EngineOf(TComponent* Owner)
{
    for (TComponent* C = Owner; C; C = C->Owner())
        if (auto* Host = dynamic_cast<TFormHost*>(C))
            return &Host->Music();
    return nullptr;
}

// The caption of the form that owns the player: the sound server shows it.
std::string OwnerCaption(const TComponent* Player)
{
    for (TComponent* C = Player->Owner(); C; C = C->Owner())
        if (auto* Form = dynamic_cast<TForm*>(C))
            return Form->Caption;
    return {};
}

} // namespace

TMediaPlayer::TMediaPlayer(TComponent* AOwner) : TComponent(AOwner), FEngine(EngineOf(AOwner))
{
    if (!FEngine) {
        FOwnEngine = std::make_unique<TMusicEngine>(nullptr);
        FEngine = FOwnEngine.get();
    }
    FId = FEngine->Join(this);
}

TMediaPlayer::~TMediaPlayer()
{
    *FAlive = false;
    FEngine->Leave(FId);
    CloseDevice();
    if (FHoldsOutput)
        FEngine->Release();
}

bool TMediaPlayer::TakeNotify()
{
    bool Wanted = Notify;
    Notify = false;
    return Wanted;
}

void TMediaPlayer::Notice()
{
    // A handler that pumps the loop gets the next notice after it returns.
    if (FInNotify) {
        ++FDeferred;
        return;
    }
    FInNotify = true;
    struct TDone {
        TMediaPlayer* Player;
        std::shared_ptr<bool> Alive;
        ~TDone()
        {
            // The handler may have destroyed the player.
            if (!*Alive)
                return;
            Player->FInNotify = false;
            if (Player->FDeferred > 0) {
                --Player->FDeferred;
                Player->FEngine->PostNotice(Player->FId);
            }
        }
    } Done{this, FAlive};
    if (OnNotify)
        OnNotify(this);
}

// The synthesizer could not start the tune of Generation: when it is still
// the one asked for, the player closes and the error is raised in the loop,
// as an Open that failed would have raised it; no notice comes for its Play.
void TMediaPlayer::Failed(std::uint32_t Generation, const std::string& Text)
{
    if (!FOpen || FGeneration != Generation || !FEngine->Latest(Generation))
        return;
    FEngine->DropNotice(Generation);
    CloseDevice();
    throw EMCIDeviceError(Text);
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
    if (!FileName.empty())
        Tune = ReadTune(NativeFileName(FileName));
    std::string Fonts = SoundFonts();
    CheckSoundFonts(Fonts);
    if (!FHoldsOutput) {
        FEngine->Acquire(OwnerCaption(this));
        FHoldsOutput = true;
    }
    if (!Tune.empty())
        FTune = TTuneToPlay{std::make_shared<const std::vector<std::uint8_t>>(std::move(Tune)), std::move(Fonts),
                            SynthesizerLibrary};
    FOpen = true;
    if (WantNotice)
        FEngine->PostNotice(FId);
}

bool TMediaPlayer::Sounds() const { return FEngine->Latest(FGeneration); }

// The tune this player plays, if any, falls silent; its Play's notice goes out.
void TMediaPlayer::Halt()
{
    if (Sounds())
        FEngine->Silence();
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
        FEngine->PostNotice(FId);
}

void TMediaPlayer::Stop()
{
    bool WantNotice = TakeNotify();
    if (!FOpen)
        throw EMCIDeviceError(NoDeviceOpen);
    Halt();
    if (WantNotice)
        FEngine->PostNotice(FId);
}

void TMediaPlayer::Play()
{
    TakeNotify();
    if (!FOpen)
        throw EMCIDeviceError(NoDeviceOpen);
    // Opened without a tune: nothing plays and no notice comes.
    if (!FTune)
        return;
    FGeneration = FEngine->Play(FId, *FTune);
}

std::string TMediaPlayer::SoundFonts() { return ChosenSoundFonts(DefaultSoundFonts); }

TMPModes TMediaPlayer::Mode()
{
    if (!FOpen)
        return mpNotReady;
    // The latest Play counts as playing while its tune loads.
    return FTune && Sounds() && !FEngine->Ended(FGeneration) ? mpPlaying : mpStopped;
}

TMidiFault TryTune(const std::uint8_t* Data, std::size_t Size, int Milliseconds)
{
    // Never destroyed: a fuzzer ends the process at any point.
    static TMusicEngine& Engine = *new TMusicEngine(nullptr);
    return Engine.TryTune(Data, Size, Milliseconds, TMediaPlayer::SoundFonts(), TMediaPlayer::SynthesizerLibrary);
}

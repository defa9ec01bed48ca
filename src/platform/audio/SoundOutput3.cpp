// The sound output over SDL 3's audio: a stream bound to the default device,
// fed buffer by buffer as it asks. SDL converts the stream to whatever the
// device plays; it is opened at the device's own rate and layout, so that it
// has nothing to convert but the sample format.
#include "audio/SoundOutput.h"

#include "audio/SoundOutputSdl.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "windowsystem/Identity.h"

#include <vector>

namespace {

// Settings a user gave by SDL 2's names, which SDL 3 reads no more, under
// SDL 3's where those are not set; and the device's buffer of 1024 frames
// that SDL 2 was asked for.
void TakeSdl2Settings()
{
    if (const char* File = UserOwn("SDL_DISKAUDIOFILE"))
        SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, File);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "1024");
}

} // namespace

// What SDL calls back.
struct TOutputCalls {
    // On the device's thread, the stream locked: whole buffers until the
    // device has as much as it asks for.
    static void SDLCALL Feed(void* Self, SDL_AudioStream* Stream, int Needed, int)
    {
        auto* Output = static_cast<TSoundOutput*>(Self);
        const int Bytes = Output->FFormat.BufferFrames * Output->FFormat.FrameBytes();
        thread_local std::vector<std::uint8_t> Buffer;
        Buffer.resize(std::size_t(Bytes));
        for (int Given = 0; Given < Needed; Given += Bytes) {
            Output->FillBuffer(Buffer.data(), Bytes);
            if (!SDL_PutAudioStreamData(Stream, Buffer.data(), Bytes))
                break;
        }
    }
    // On SDL's thread that found a device gone. A stream on the default
    // device follows the next default and is never said removed itself;
    // only the physical device it played on is, and a sound server gone
    // names no next default, so a physical device's removal counts as its.
    static bool SDLCALL Watch(void* Self, SDL_Event* E)
    {
        auto* Output = static_cast<TSoundOutput*>(Self);
        if (E->type == SDL_EVENT_AUDIO_DEVICE_REMOVED && !E->adevice.recording && Output->FDevice != 0 &&
            (E->adevice.which == Output->FDevice || SDL_IsAudioDevicePhysical(E->adevice.which))) {
            Output->FRemoved = true;
            Output->FLost();
        }
        return true;
    }
    // A stream at the device's rate and layout (or Format's, when given) of
    // Format's samples, on the default device, paused; its device id, or 0.
    static SDL_AudioDeviceID OpenStream(TSoundOutput& Output, const TOutputFormat* Format)
    {
        SDL_AudioSpec Wanted{SDL_AUDIO_S16, 2, 44100};
        if (Format) {
            Wanted.format = SDL_AudioFormat(Format->SampleFormat);
            Wanted.channels = Format->Channels;
            Wanted.freq = Format->Frequency;
        } else {
            SDL_AudioSpec Device{};
            int Frames = 0;
            if (SDL_GetAudioDeviceFormat(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &Device, &Frames)) {
                Wanted.freq = Device.freq > 0 ? Device.freq : Wanted.freq;
                Wanted.channels = Device.channels > 0 ? Device.channels : Wanted.channels;
            }
            Output.FFormat.Frequency = Wanted.freq;
            Output.FFormat.Channels = Wanted.channels;
            Output.FFormat.SampleFormat = std::uint16_t(Wanted.format);
            Output.FFormat.BufferFrames = Frames > 0 ? Frames : 1024;
        }
        SDL_AudioStream* Stream =
            SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &Wanted, TOutputCalls::Feed, &Output);
        if (!Stream)
            return 0;
        Output.FStream = Stream;
        Output.FRemoved = false;
        return SDL_GetAudioStreamDevice(Stream);
    }
    // The stream and its device, and the audio with them.
    static void CloseStream(TSoundOutput& Output)
    {
        if (Output.FStream)
            SDL_DestroyAudioStream(static_cast<SDL_AudioStream*>(Output.FStream));
        Output.FStream = nullptr;
        Output.FDevice = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

void TSoundOutput::Open(const std::string& AppName)
{
    NameSoundStream(AppName);
    TakeSdl2Settings();
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO))
        throw EMCIDeviceError(std::string("The sound output cannot be opened: ") + SDL_GetError());
    TLock Guard(FDeviceLock);
    const SDL_AudioDeviceID Device = TOutputCalls::OpenStream(*this, nullptr);
    if (Device == 0) {
        std::string Text = SdlAudio::Error("The sound output cannot be opened");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw EMCIDeviceError(Text);
    }
    FDevice = Device;
    SDL_AddEventWatch(TOutputCalls::Watch, this);
}

void TSoundOutput::Start()
{
    TLock Guard(FDeviceLock);
    if (FStream)
        SDL_ResumeAudioStreamDevice(static_cast<SDL_AudioStream*>(FStream));
}

void TSoundOutput::Close()
{
    SDL_RemoveEventWatch(TOutputCalls::Watch, this);
    TLock Guard(FDeviceLock);
    if (FDevice)
        TOutputCalls::CloseStream(*this);
}

bool TSoundOutput::Gone() const
{
    TLock Guard(FDeviceLock);
    return FDevice == 0 || FRemoved;
}

bool TSoundOutput::Reopen()
{
    TLock Guard(FDeviceLock);
    if (FDevice)
        TOutputCalls::CloseStream(*this);
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO))
        return false;
    const SDL_AudioDeviceID Opened = TOutputCalls::OpenStream(*this, &FFormat);
    if (Opened == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The watch went if SDL's events ended with the audio.
    SDL_RemoveEventWatch(TOutputCalls::Watch, this);
    SDL_AddEventWatch(TOutputCalls::Watch, this);
    FDevice = Opened;
    SDL_ResumeAudioStreamDevice(static_cast<SDL_AudioStream*>(FStream));
    return true;
}

void TSoundOutput::SetTap(TOutputTap Tap)
{
    TLock Guard(FDeviceLock);
    // The stream's lock is held while its callback fills a buffer.
    auto* Stream = static_cast<SDL_AudioStream*>(FStream);
    if (Stream)
        SDL_LockAudioStream(Stream);
    FTap = Tap;
    if (Stream)
        SDL_UnlockAudioStream(Stream);
}

// ---- what the shared file needs, in SDL 3's terms

SDL_AudioStream* SdlAudio::NewStream(bool Float, int Rate, std::uint16_t Format, int Channels, int Frequency)
{
    const SDL_AudioSpec From{Float ? SDL_AUDIO_F32 : SDL_AUDIO_S16, 2, Rate};
    const SDL_AudioSpec Into{SDL_AudioFormat(Format), Channels, Frequency};
    return SDL_CreateAudioStream(&From, &Into);
}

void SdlAudio::FreeStream(SDL_AudioStream* Stream) { SDL_DestroyAudioStream(Stream); }

int SdlAudio::StreamGet(SDL_AudioStream* Stream, std::uint8_t* Buffer, int Bytes)
{
    return SDL_GetAudioStreamData(Stream, Buffer, Bytes);
}

bool SdlAudio::StreamPut(SDL_AudioStream* Stream, const void* Samples, int Bytes)
{
    return SDL_PutAudioStreamData(Stream, Samples, Bytes);
}

void SdlAudio::ClearStream(SDL_AudioStream* Stream) { SDL_ClearAudioStream(Stream); }

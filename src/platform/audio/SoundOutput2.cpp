// The sound output over SDL 2's audio device and its callback.
#include "audio/SoundOutput.h"

#include "audio/SoundOutputSdl.h"
#include "core/Exceptions.h"
#include "windowsystem/Identity.h"

// What SDL calls back.
struct TOutputCalls {
    static void SDLCALL Fill(void* Self, Uint8* Buffer, int Bytes)
    {
        static_cast<TSoundOutput*>(Self)->FillBuffer(Buffer, Bytes);
    }
    // On SDL's thread that found the device gone.
    static int SDLCALL Watch(void* Self, SDL_Event* E)
    {
        auto* Output = static_cast<TSoundOutput*>(Self);
        // Under SDL 3 (sdl2-compat) an output opened on the default device
        // waits for the next default and is never said removed; only its
        // physical device is, by an id SDL 2 does not know: 0. A sound server
        // gone names no next default, so that removal counts as this one's.
        if (E->type == SDL_AUDIODEVICEREMOVED && !E->adevice.iscapture &&
            (E->adevice.which == Output->FDevice || E->adevice.which == 0))
            Output->FLost();
        return 0;
    }
    // The device, and the audio with it; the device's lock held.
    static void CloseDevice(TSoundOutput& Output)
    {
        SDL_CloseAudioDevice(Output.FDevice);
        Output.FDevice = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

void TSoundOutput::Open(const std::string& AppName)
{
    NameSoundStream(AppName);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw EMCIDeviceError(std::string("The sound output cannot be opened: ") + SDL_GetError());
    SDL_AudioSpec Wanted{}, Got{};
    Wanted.freq = 44100;
    Wanted.format = AUDIO_S16SYS;
    Wanted.channels = 2;
    Wanted.samples = 1024;
    Wanted.callback = TOutputCalls::Fill;
    Wanted.userdata = this;
    const SDL_AudioDeviceID Device = SDL_OpenAudioDevice(
        nullptr, 0, &Wanted, &Got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (Device == 0) {
        std::string Text = SdlAudio::Error("The sound output cannot be opened");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw EMCIDeviceError(Text);
    }
    FFormat.Frequency = Got.freq;
    FFormat.Channels = Got.channels;
    FFormat.SampleFormat = Got.format;
    FFormat.BufferFrames = Got.samples ? Got.samples : 1024;
    {
        TLock Guard(FDeviceLock);
        FDevice = Device;
    }
    SDL_AddEventWatch(TOutputCalls::Watch, this);
}

void TSoundOutput::Start()
{
    if (SDL_AudioDeviceID Device = FDevice)
        SDL_PauseAudioDevice(Device, 0);
}

void TSoundOutput::Close()
{
    SDL_DelEventWatch(TOutputCalls::Watch, this);
    TLock Guard(FDeviceLock);
    if (FDevice)
        TOutputCalls::CloseDevice(*this);
}

bool TSoundOutput::Gone() const
{
    TLock Guard(FDeviceLock);
    return FDevice == 0 || SDL_GetAudioDeviceStatus(FDevice) == SDL_AUDIO_STOPPED;
}

bool TSoundOutput::Reopen()
{
    TLock Guard(FDeviceLock);
    if (FDevice)
        TOutputCalls::CloseDevice(*this);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec Wanted{};
    Wanted.freq = FFormat.Frequency;
    Wanted.format = FFormat.SampleFormat;
    Wanted.channels = Uint8(FFormat.Channels);
    Wanted.samples = Uint16(FFormat.BufferFrames);
    Wanted.callback = TOutputCalls::Fill;
    Wanted.userdata = this;
    const SDL_AudioDeviceID Opened = SDL_OpenAudioDevice(nullptr, 0, &Wanted, nullptr, 0);
    if (Opened == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The watch went if SDL's events ended with the audio.
    SDL_DelEventWatch(TOutputCalls::Watch, this);
    SDL_AddEventWatch(TOutputCalls::Watch, this);
    FDevice = Opened;
    SDL_PauseAudioDevice(Opened, 0);
    return true;
}

void TSoundOutput::SetTap(TOutputTap Tap)
{
    TLock Guard(FDeviceLock);
    // SDL's lock on the device is held while it fills a buffer.
    if (FDevice)
        SDL_LockAudioDevice(FDevice);
    FTap = Tap;
    if (FDevice)
        SDL_UnlockAudioDevice(FDevice);
}

// ---- what the shared file needs, in SDL 2's terms

SDL_AudioStream* SdlAudio::NewStream(bool Float, int Rate, std::uint16_t Format, int Channels, int Frequency)
{
    return SDL_NewAudioStream(Float ? AUDIO_F32SYS : AUDIO_S16SYS, 2, Rate, Format, Uint8(Channels), Frequency);
}

void SdlAudio::FreeStream(SDL_AudioStream* Stream) { SDL_FreeAudioStream(Stream); }

int SdlAudio::StreamGet(SDL_AudioStream* Stream, std::uint8_t* Buffer, int Bytes)
{
    return SDL_AudioStreamGet(Stream, Buffer, Bytes);
}

bool SdlAudio::StreamPut(SDL_AudioStream* Stream, const void* Samples, int Bytes)
{
    return SDL_AudioStreamPut(Stream, Samples, Bytes) == 0;
}

void SdlAudio::ClearStream(SDL_AudioStream* Stream) { SDL_AudioStreamClear(Stream); }

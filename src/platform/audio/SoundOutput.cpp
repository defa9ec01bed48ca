// The sound output's part that is the same under SDL 2 and 3: a buffer
// filled as the device asks, and the conversion of samples to the device's
// format. What each SDL spells its own way is in SoundOutputSdl.h.
#include "audio/SoundOutput.h"

#include "audio/SoundOutputSdl.h"

#include <cstring>

std::string SdlAudio::Error(const std::string& Lead)
{
    const char* Error = SDL_GetError();
    return Error && *Error ? Lead + ": " + Error : Lead;
}

TSoundOutput::TSoundOutput(TFill Fill, std::function<void()> Lost) : FFill(std::move(Fill)), FLost(std::move(Lost)) {}

TSoundOutput::~TSoundOutput() { Close(); }

void TSoundOutput::FillBuffer(std::uint8_t* Buffer, int Bytes)
{
    std::memset(Buffer, 0, std::size_t(Bytes));
    FFill(Buffer, Bytes);
    if (TOutputTap Listener = FTap.load())
        Listener(Buffer, Bytes);
}

TSoundConverter::~TSoundConverter() { Free(); }

bool TSoundConverter::Make(bool Float, int Rate, const TOutputFormat& To, std::string& Why)
{
    Free();
    FStream = SdlAudio::NewStream(Float, Rate, To.SampleFormat, To.Channels, To.Frequency);
    if (!FStream)
        Why = SDL_GetError();
    return FStream != nullptr;
}

void TSoundConverter::Free()
{
    if (FStream)
        SdlAudio::FreeStream(static_cast<SDL_AudioStream*>(FStream));
    FStream = nullptr;
}

int TSoundConverter::Get(std::uint8_t* Buffer, int Bytes)
{
    return SdlAudio::StreamGet(static_cast<SDL_AudioStream*>(FStream), Buffer, Bytes);
}

bool TSoundConverter::Put(const void* Samples, int Bytes)
{
    return SdlAudio::StreamPut(static_cast<SDL_AudioStream*>(FStream), Samples, Bytes);
}

void TSoundConverter::Clear()
{
    if (FStream)
        SdlAudio::ClearStream(static_cast<SDL_AudioStream*>(FStream));
}

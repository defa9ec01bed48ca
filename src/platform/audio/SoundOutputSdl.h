// The SDL of the build (CHESS_SDL, 2 or 3) for the sound output's files.
// What the two spell differently and the shared SoundOutput.cpp needs is
// said once here, and made in SoundOutput2.cpp or SoundOutput3.cpp.
#pragma once

#if CHESS_SDL == 3
#include <SDL3/SDL.h>
#else
#include <SDL.h>
#endif

#include <cstdint>
#include <string>

namespace SdlAudio {

// Lead, and SDL's reason after it where it gives one.
std::string Error(const std::string& Lead);

// A stream turning stereo 16-bit (or float) samples at Rate into a device's
// format (TOutputFormat's numbering), channels and rate; null with SDL's
// reason.
SDL_AudioStream* NewStream(bool Float, int Rate, std::uint16_t Format, int Channels, int Frequency);
void FreeStream(SDL_AudioStream* Stream);
// Converted bytes, at most Bytes; 0 when it needs more put in, below 0 on
// failure.
int StreamGet(SDL_AudioStream* Stream, std::uint8_t* Buffer, int Bytes);
bool StreamPut(SDL_AudioStream* Stream, const void* Samples, int Bytes);
void ClearStream(SDL_AudioStream* Stream);

} // namespace SdlAudio

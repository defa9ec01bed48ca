// The sound output: the system's audio device, filled buffer by buffer on
// its own thread, opened anew when it is lost; and the conversion of what
// the synthesizer renders into the device's format. Only its
// implementation names the audio library: SoundOutput.cpp, the same for
// both SDLs, and one file for each (SoundOutput2.cpp, SoundOutput3.cpp), so
// another backend replaces it alone.
#pragma once

#include "core/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// What the output plays, buffer by buffer, handed over on the audio
// thread (a level meter, a recording); nullptr for nobody.
using TOutputTap = void (*)(const std::uint8_t* Buffer, int Bytes);

// The device's format as opened: its rate, its sample format (in SDL's
// numbering: bits in the low byte, 0x8000 signed, 0x0100 float, 0x1000 big
// endian), its channels and the frames it asks for at a time.
struct TOutputFormat {
    int Frequency = 44100;
    std::uint16_t SampleFormat = 0;
    int Channels = 2;
    int BufferFrames = 1024;
    int FrameBytes() const { return (SampleFormat & 0xFF) / 8 * Channels; }
    // 32-bit samples are best fed floats; anything else 16-bit ones.
    bool WantsFloat() const { return (SampleFormat & 0xFF) == 32; }
};

class TSoundOutput {
public:
    // Fill puts sound into each buffer the device asks for, already silent,
    // on the device's thread; Lost is called, on a thread of the audio
    // library's, when the device goes away (its sound server gone, say).
    using TFill = std::function<void(std::uint8_t* Buffer, int Bytes)>;
    TSoundOutput(TFill Fill, std::function<void()> Lost);
    // Closes the device.
    ~TSoundOutput();
    TSoundOutput(const TSoundOutput&) = delete;
    TSoundOutput& operator=(const TSoundOutput&) = delete;

    // Names the stream for the sound server after AppName, then opens the
    // device, paused: 44.1 kHz 16-bit stereo in buffers of 1024 frames, the
    // rate and the layout as the device prefers them. EMCIDeviceError "The
    // sound output cannot be opened: " and why.
    void Open(const std::string& AppName);
    // The device starts asking for buffers.
    void Start();
    // Closes the device: once this returns, Fill is called no more.
    void Close() EXCLUDES(FDeviceLock);
    // Whether a device is open now: not before Open, after Close, or while a
    // lost one could not be opened again.
    bool IsOpen() const { return FDevice != 0; }
    // Whether the device was lost or could not be opened again.
    bool Gone() const EXCLUDES(FDeviceLock);
    // After a loss: the device closed and the audio library started afresh
    // (a driver whose server went away cannot open a device again), then
    // opened in the format it had, converted if the new device's differs,
    // and started; false while that fails. For one thread at a time.
    bool Reopen() EXCLUDES(FDeviceLock);
    // Set by Open; it stays while the output is open, through a Reopen.
    const TOutputFormat& Format() const { return FFormat; }
    // Between two buffers: once this returns, the one before hears no more.
    void SetTap(TOutputTap Tap) EXCLUDES(FDeviceLock);
    // One buffer as the device would have it filled, on the caller's thread:
    // for a device opened and never started.
    void FillBuffer(std::uint8_t* Buffer, int Bytes);

private:
    friend struct TOutputCalls;

    const TFill FFill;
    const std::function<void()> FLost;
    TOutputFormat FFormat;
    // Its SDL id; 0 while closed or not opened again. Read without the lock
    // by the audio library's threads, changed under it.
    mutable TMutex FDeviceLock;
    std::atomic<std::uint32_t> FDevice{0};
    std::atomic<TOutputTap> FTap{nullptr};
    // SDL 3's: the stream the device plays, and whether SDL said the device
    // gone, which it has no status call to tell.
    [[maybe_unused]] void* FStream = nullptr;
    [[maybe_unused]] std::atomic<bool> FRemoved{false};
};

// Stereo 16-bit or float samples at one rate turned into a device's format;
// bytes go in and come out at the pace the caller needs them.
class TSoundConverter {
public:
    TSoundConverter() = default;
    ~TSoundConverter();
    TSoundConverter(const TSoundConverter&) = delete;
    TSoundConverter& operator=(const TSoundConverter&) = delete;

    // From Rate (floats when Float) to To; false with the reason in Why.
    bool Make(bool Float, int Rate, const TOutputFormat& To, std::string& Why);
    // No conversion made, none to free.
    void Free();
    bool Made() const { return FStream != nullptr; }
    // Converted bytes, at most Bytes; 0 when it needs more put in, below 0 on failure.
    int Get(std::uint8_t* Buffer, int Bytes);
    bool Put(const void* Samples, int Bytes);
    // Whatever waits in it is dropped.
    void Clear();

private:
    void* FStream = nullptr;
};

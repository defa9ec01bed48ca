// The music: tunes played by one synthesizer on a thread of its own into the
// sound output, each Play superseding the one before, and the notices that
// tell a tune's player, in its window's loop, that the tune is over.
#pragma once

#include "audio/FluidSynth.h"
#include "audio/Midi.h"
#include "audio/SoundOutput.h"
#include "core/ThreadSafety.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// What the engine tells its loop: that a player's Play is over (Of is the
// player's id), or that the tune of a generation could not start (Of is the
// generation). It travels as one number.
struct TMusicNotice {
    enum TKind : std::uint8_t { Done, Failed };
    TKind Kind = Done;
    std::uint32_t Of = 0;

    std::uint64_t Packed() const { return std::uint64_t(Kind) << 32 | Of; }
    static TMusicNotice Unpacked(std::uint64_t Data) { return {TKind(Data >> 32), std::uint32_t(Data)}; }
};

// Carries a notice to the loop that owns the engine, which hands it back to
// TMusicEngine::Deliver; called on any of the engine's threads.
using TPostNotice = std::function<void(TMusicNotice)>;

// A player, as the engine tells it its notices, in the loop.
class TMusicListener {
public:
    virtual ~TMusicListener() = default;
    // Its Play is over, or a notice it posted for itself came.
    virtual void Notice() = 0;
    // The tune of Generation could not start: Text says why.
    virtual void Failed(std::uint32_t Generation, const std::string& Text) = 0;
};

// A tune as a player hands it over: its bytes, and the sound fonts and the
// synthesizer's library to play it with.
struct TTuneToPlay {
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes;
    std::string Fonts;
    std::string Library;
};

// Every member function is for the loop's thread (the one that made the
// engine), which never waits for the synthesizer or a sound server.
class TMusicEngine {
public:
    // Post carries the notices; without one they are dropped.
    explicit TMusicEngine(TPostNotice Post);
    // Closes the output if a user still holds it.
    ~TMusicEngine();
    TMusicEngine(const TMusicEngine&) = delete;
    TMusicEngine& operator=(const TMusicEngine&) = delete;

    // A listener's id, which its notices name: one that comes after it has
    // left finds nobody.
    std::uint32_t Join(TMusicListener* Listener);
    // The listener Id hears no more.
    void Leave(std::uint32_t Id);
    // A notice Post carried, now in the loop: to its listener, if still there.
    // A failure's handler may throw; the loop reports it.
    void Deliver(TMusicNotice Notice);
    // A notice for the listener Id, through the loop.
    void PostNotice(std::uint32_t Id);

    // The output and the synthesizer thread, held while any user holds them,
    // so that opening a tune costs only reading it; AppName names the stream
    // to the sound server when it opens. EMCIDeviceError from the output.
    void Acquire(const std::string& AppName);
    // The last user's release stops the synthesizer thread and closes the output.
    void Release();

    // Starts Tune for the listener Player on the synthesizer thread and
    // returns at once with the Play's generation; whatever played is
    // superseded and its notice goes out. The notice of this one comes when
    // it ends or is superseded; when its fonts or the synthesizer cannot be
    // loaded, the listener is told of it as Failed.
    std::uint32_t Play(std::uint32_t Player, const TTuneToPlay& Tune);
    // What plays falls silent with the next buffer; its Play's notice goes out.
    void Silence();
    // Whether Generation is the latest asked for, the one that sounds.
    bool Latest(std::uint32_t Generation) const { return Generation && Generation == FLatest; }
    // Whether the tune of Generation played to its end, or could not start.
    bool Ended(std::uint32_t Generation) const { return FEnded == Generation; }
    // The notice of Generation's Play will not go out: it could not start.
    void DropNotice(std::uint32_t Generation) EXCLUDES(FNoticeLock);

    // Who hears what the output plays (TSoundOutput::SetTap).
    void SetOutputTap(TOutputTap Tap) { FOutput.SetTap(Tap); }
    // The open output's rate, sample format (see TOutputFormat) and
    // channels; false while no user holds it.
    bool OutputFormat(int& Frequency, std::uint16_t& Format, int& Channels) const;

    // One tune as a player would play it, on the caller's thread: the check
    // Open makes, then, when it passes, the tune started in the synthesizer
    // on the output (opened once, never started) and its first Milliseconds
    // rendered as the output would ask for them. Only on an engine no player
    // uses. The check's fault; EMCIDeviceError when the output or the
    // synthesizer cannot be had.
    TMidiFault TryTune(const std::uint8_t* Data, std::size_t Size, int Milliseconds, const std::string& Fonts,
                       const std::string& Library);

private:
    // What the loop asks of the synthesizer thread: the tune of a
    // generation, or, with none, only that what plays stops.
    struct TRequest {
        std::uint32_t Generation = 0;
        std::uint32_t Player = 0;
        TTuneToPlay Tune;
    };
    struct TFailure {
        std::uint32_t Player;
        std::string Text;
    };

    void Ask(TRequest Request) EXCLUDES(FQueueLock);
    void Quit() EXCLUDES(FQueueLock);
    void OutputLost() EXCLUDES(FQueueLock);
    void Synthesize() EXCLUDES(FQueueLock, FRenderLock);
    void Start(const TRequest& Request) EXCLUDES(FRenderLock, FQueueLock);
    void LoadSynthesizer(const std::string& Fonts, const std::string& Library) EXCLUDES(FRenderLock);
    // The lost output opened anew, the converter to it made again.
    void ReopenOutput() EXCLUDES(FRenderLock);
    void StopSynthesizer() EXCLUDES(FRenderLock);
    void Render(std::uint8_t* Buffer, int Bytes) EXCLUDES(FRenderLock);
    void EndGeneration(std::uint32_t Generation, bool Notice) EXCLUDES(FNoticeLock);
    void Expect(std::uint32_t Generation, std::uint32_t Player) EXCLUDES(FNoticeLock);
    // The player whose notice is waited for, if it is that of Generation
    // (of any when 0), no longer waited for; 0 when none.
    std::uint32_t TakeNotice(std::uint32_t Generation = 0) EXCLUDES(FNoticeLock);
    void Post(TMusicNotice Notice) const;

    const TPostNotice FPost;

    // The loop's own.
    std::unordered_map<std::uint32_t, TMusicListener*> FListeners;
    std::uint32_t FNextId = 1;
    std::uint32_t FLastAsked = 0;  // every Play's generation, and every Silence's
    int FUsers = 0;
    std::thread FWorker;  // while a user holds the output

    // Only the latest generation asked for sounds; read on every thread.
    std::atomic<std::uint32_t> FLatest{0};
    // The last generation whose tune played to its end, or could not start.
    std::atomic<std::uint32_t> FEnded{0};

    // The notice the Play of FPendingGeneration waits for: whichever of its
    // tune's end on the audio thread and a stop, close or later Play comes
    // first takes it, so that one goes out. Taken after FRenderLock.
    TMutex FNoticeLock;
    std::uint32_t FPendingGeneration GUARDED_BY(FNoticeLock) = 0;
    std::uint32_t FPendingPlayer GUARDED_BY(FNoticeLock) = 0;

    // What the synthesizer thread is asked to do; only the latest request counts.
    TMutex FQueueLock;
    std::condition_variable FQueueChanged;
    std::optional<TRequest> FAsked GUARDED_BY(FQueueLock);
    bool FQuitting GUARDED_BY(FQueueLock) = false;
    // Set when the output is lost: the synthesizer thread opens it anew.
    bool FReopenAsked GUARDED_BY(FQueueLock) = false;
    // Why a generation could not start, until the loop takes it.
    std::unordered_map<std::uint32_t, TFailure> FFailures GUARDED_BY(FQueueLock);
    // Set with FQuitting or FReopenAsked, so that a wait while background
    // work is held ends at once.
    std::atomic<bool> FInterrupt{false};

    // The synthesizer thread loads it and starts and stops each tune; the
    // audio thread renders with it only while FCurrent is set, under
    // FRenderLock, which nobody holds while it loads.
    TSynthesizer FSynth;

    // What the audio thread plays, and whether it still sounds.
    TMutex FRenderLock;
    fluid_player_t* FCurrent GUARDED_BY(FRenderLock) = nullptr;
    std::uint32_t FCurrentGeneration GUARDED_BY(FRenderLock) = 0;
    bool FSounding GUARDED_BY(FRenderLock) = false;
    // The synthesizer's stereo at its rate, into the output's format.
    TSoundConverter FConverter GUARDED_BY(FRenderLock);
    bool FFloat GUARDED_BY(FRenderLock) = false;
    std::vector<std::uint8_t> FChunk GUARDED_BY(FRenderLock);

    // Last: its callback, which renders from the members above, ends
    // before they go.
    TSoundOutput FOutput;
};

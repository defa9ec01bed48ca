#include "audio/MusicEngine.h"

#include "core/Background.h"
#include "core/Exceptions.h"

TMusicEngine::TMusicEngine(TPostNotice Post)
    : FPost(std::move(Post)), FOutput([this](std::uint8_t* Buffer, int Bytes) { Render(Buffer, Bytes); },
                                      [this] { OutputLost(); })
{
}

TMusicEngine::~TMusicEngine()
{
    if (FUsers > 0) {
        FUsers = 1;
        Release();
    }
    FOutput.Close();
}

std::uint32_t TMusicEngine::Join(TMusicListener* Listener)
{
    const std::uint32_t Id = FNextId++;
    FListeners[Id] = Listener;
    return Id;
}

void TMusicEngine::Leave(std::uint32_t Id) { FListeners.erase(Id); }

void TMusicEngine::Post(TMusicNotice Notice) const
{
    if (FPost)
        FPost(Notice);
}

void TMusicEngine::PostNotice(std::uint32_t Id) { Post({TMusicNotice::Done, Id}); }

void TMusicEngine::Deliver(TMusicNotice Notice)
{
    if (Notice.Kind == TMusicNotice::Done) {
        auto It = FListeners.find(Notice.Of);
        if (It != FListeners.end())
            It->second->Notice();
        return;
    }
    TFailure Failure;
    {
        TLock Guard(FQueueLock);
        auto It = FFailures.find(Notice.Of);
        if (It == FFailures.end())
            return;
        Failure = std::move(It->second);
        FFailures.erase(It);
    }
    auto It = FListeners.find(Failure.Player);
    if (It != FListeners.end())
        It->second->Failed(Notice.Of, Failure.Text);
}

void TMusicEngine::Expect(std::uint32_t Generation, std::uint32_t Player)
{
    TLock Guard(FNoticeLock);
    FPendingGeneration = Generation;
    FPendingPlayer = Player;
}

std::uint32_t TMusicEngine::TakeNotice(std::uint32_t Generation)
{
    TLock Guard(FNoticeLock);
    if (!FPendingPlayer || (Generation && FPendingGeneration != Generation))
        return 0;
    const std::uint32_t Player = FPendingPlayer;
    FPendingPlayer = 0;
    FPendingGeneration = 0;
    return Player;
}

void TMusicEngine::DropNotice(std::uint32_t Generation) { TakeNotice(Generation); }

// The tune's end, or that it could not start: its player sees it stopped,
// and the notice of its Play goes out when Notice.
void TMusicEngine::EndGeneration(std::uint32_t Generation, bool Notice)
{
    FEnded = Generation;
    const std::uint32_t Player = TakeNotice(Generation);
    if (Notice && Player)
        PostNotice(Player);
}

void TMusicEngine::Acquire(const std::string& AppName)
{
    if (FUsers > 0) {
        ++FUsers;
        return;
    }
    FOutput.Open(AppName);
    {
        TLock Guard(FQueueLock);
        FQuitting = false;
        FReopenAsked = false;
    }
    FInterrupt = false;
    FWorker = std::thread([this] { Synthesize(); });
    FOutput.Start();
    ++FUsers;
}

void TMusicEngine::Quit()
{
    {
        TLock Guard(FQueueLock);
        FQuitting = true;
        FAsked.reset();
        FFailures.clear();
        FInterrupt = true;
    }
    FQueueChanged.notify_one();
    WakeBackgroundWaiters();
}

void TMusicEngine::Release()
{
    if (--FUsers > 0)
        return;
    Quit();
    // It may be opening the output anew.
    FWorker.join();
    // The converter before the output, whose end destroys it under SDL 3;
    // once closed, the audio thread renders no more.
    {
        TLock Guard(FRenderLock);
        FConverter.Free();
        FChunk = {};
    }
    FOutput.Close();
    FSynth.Unload();
}

bool TMusicEngine::OutputFormat(int& Frequency, std::uint16_t& Format, int& Channels) const
{
    if (FUsers == 0)
        return false;
    const TOutputFormat& F = FOutput.Format();
    Frequency = F.Frequency;
    Format = F.SampleFormat;
    Channels = F.Channels;
    return true;
}

void TMusicEngine::Ask(TRequest Request)
{
    {
        TLock Guard(FQueueLock);
        FAsked = std::move(Request);
    }
    FQueueChanged.notify_one();
}

std::uint32_t TMusicEngine::Play(std::uint32_t Player, const TTuneToPlay& Tune)
{
    const std::uint32_t Generation = ++FLastAsked;
    FLatest = Generation;
    const std::uint32_t Superseded = TakeNotice();
    Expect(Generation, Player);
    if (Superseded)
        PostNotice(Superseded);
    Ask(TRequest{Generation, Player, Tune});
    return Generation;
}

void TMusicEngine::Silence()
{
    FLatest = ++FLastAsked;
    Ask(TRequest{FLastAsked, 0, {}});
    if (const std::uint32_t Player = TakeNotice())
        PostNotice(Player);
}

// On the audio library's thread that found the output gone: the synthesizer
// thread opens it anew.
void TMusicEngine::OutputLost()
{
    {
        TLock Guard(FQueueLock);
        FReopenAsked = true;
        FInterrupt = true;
    }
    FQueueChanged.notify_one();
    WakeBackgroundWaiters();
}

// On the synthesizer thread: takes the tune that plays from the audio
// thread, and leaves the synthesizer silent and reset for the next one.
void TMusicEngine::StopSynthesizer()
{
    fluid_player_t* Player;
    {
        TLock Guard(FRenderLock);
        Player = FCurrent;
        FCurrent = nullptr;
        FSounding = false;
    }
    if (Player)
        FSynth.Stop(Player);
}

// On the synthesizer thread, with nothing playing: made on the first tune
// and again when the fonts change, at the output's rate.
void TMusicEngine::LoadSynthesizer(const std::string& Fonts, const std::string& Library)
{
    const TOutputFormat& To = FOutput.Format();
    FSynth.Load(Fonts, Library, To.Frequency);
    TLock Guard(FRenderLock);
    if (FConverter.Made())
        return;
    FFloat = To.WantsFloat();
    std::string Why;
    if (!FConverter.Make(FFloat, FSynth.Rate(), To, Why)) {
        FSynth.Unload();
        throw EMCIDeviceError("The MIDI synthesizer cannot be started: " + Why);
    }
}

// On the synthesizer thread. SDL 3 destroys every audio stream when its
// audio stops, so the converter goes before the output is closed and is made
// again once it is open; while that fails, nothing renders.
void TMusicEngine::ReopenOutput()
{
    {
        TLock Guard(FRenderLock);
        FConverter.Free();
    }
    if (!FOutput.Reopen() || !FSynth.Loaded())
        return;
    const TOutputFormat& To = FOutput.Format();
    TLock Guard(FRenderLock);
    FFloat = To.WantsFloat();
    std::string Why;
    FConverter.Make(FFloat, FSynth.Rate(), To, Why);
}

// On the synthesizer thread: the tune of the request, handed over to the
// audio thread; a failure to load the fonts or the synthesizer goes to the
// loop, and an error of the synthesizer with the tune itself ends it with
// no notice.
void TMusicEngine::Start(const TRequest& Request)
{
    try {
        LoadSynthesizer(Request.Tune.Fonts, Request.Tune.Library);
    } catch (const EMCIDeviceError& E) {
        {
            TLock Guard(FQueueLock);
            FFailures[Request.Generation] = {Request.Player, E.Message()};
        }
        Post({TMusicNotice::Failed, Request.Generation});
        return;
    }
    fluid_player_t* Player = FSynth.Start(*Request.Tune.Bytes);
    if (!Player) {
        EndGeneration(Request.Generation, false);
        return;
    }
    TLock Guard(FRenderLock);
    FConverter.Clear();
    FCurrent = Player;
    FCurrentGeneration = Request.Generation;
    FSounding = true;
}

// The synthesizer thread: carries out the latest request, skipping those
// superseded while it was busy; a request waits while background work is
// held (until the window's first frame is shown, say). The output, when
// lost, is opened anew here, and before a tune starts while it is gone, so
// that the loop never waits for a sound server; while that fails, tunes
// play to nobody.
void TMusicEngine::Synthesize()
{
    // Sound fonts and the reset after a tune load samples here.
    OneSampleLoaderThread();
    for (;;) {
        TRequest Request;
        bool Reopen, Held = false;
        {
            TLock Guard(FQueueLock);
            while (!FQuitting && !FReopenAsked && !FAsked)
                Guard.Wait(FQueueChanged);
            if (FQuitting)
                break;
            Reopen = FReopenAsked;
            FReopenAsked = false;
            FInterrupt = false;
            if (FAsked && BackgroundWorkHeld()) {
                Held = true;
            } else if (FAsked) {
                Request = std::move(*FAsked);
                FAsked.reset();
            }
        }
        if (Reopen || (Request.Tune.Bytes && FOutput.Gone()))
            ReopenOutput();
        if (Held && !Reopen) {
            WaitWhileBackgroundWorkHeld(FInterrupt);
            continue;
        }
        if (!Request.Generation)
            continue;
        StopSynthesizer();
        if (Request.Tune.Bytes && Request.Generation == FLatest)
            Start(Request);
    }
    StopSynthesizer();
}

// On the audio thread, into each buffer of the output: fills it from the
// playing tune, rendering a buffer's worth of frames whenever the converter
// runs dry; once the tune has finished, it ends. Anything but the latest
// generation asked for stays silent.
void TMusicEngine::Render(std::uint8_t* Buffer, int Bytes)
{
    TLock Guard(FRenderLock);
    if (!FCurrent || !FSounding || FCurrentGeneration != FLatest || !FConverter.Made())
        return;
    // Program changes load their instruments' samples here.
    OneSampleLoaderThread();
    const int Frames = Bytes / FOutput.Format().FrameBytes();
    bool Failed = false;
    while (Bytes > 0 && !Failed) {
        const int Got = FConverter.Get(Buffer, Bytes);
        if (Got > 0) {
            Buffer += Got;
            Bytes -= Got;
            continue;
        }
        const std::size_t Rendered = std::size_t(Frames) * 2 * (FFloat ? 4 : 2);
        FChunk.resize(Rendered);
        Failed = Got < 0 || !FSynth.Render(Frames, FFloat, FChunk.data()) ||
                 !FConverter.Put(FChunk.data(), int(Rendered));
    }
    if (Failed || !FSynth.Playing(FCurrent)) {
        FSounding = false;
        EndGeneration(FCurrentGeneration, true);
    }
}

TMidiFault TMusicEngine::TryTune(const std::uint8_t* Data, std::size_t Size, int Milliseconds,
                                 const std::string& Fonts, const std::string& Library)
{
    const TMidiFault Fault = CheckMidiFile(Data, Size);
    if (Fault != TMidiFault::None)
        return Fault;
    // Opened once and never started, so the device's thread calls nobody.
    if (!FOutput.IsOpen())
        FOutput.Open({});
    LoadSynthesizer(Fonts, Library);
    TRequest Request{++FLastAsked, 0, {std::make_shared<const std::vector<std::uint8_t>>(Data, Data + Size), Fonts, Library}};
    FLatest = Request.Generation;
    Start(Request);
    const TOutputFormat& Format = FOutput.Format();
    std::vector<std::uint8_t> Buffer(std::size_t(Format.BufferFrames) * Format.FrameBytes());
    auto StillSounds = [this] {
        TLock Guard(FRenderLock);
        return FSounding;
    };
    for (long Frames = 0; Frames < long(Format.Frequency) * Milliseconds / 1000 && StillSounds();
         Frames += Format.BufferFrames)
        FOutput.FillBuffer(Buffer.data(), int(Buffer.size()));
    StopSynthesizer();
    return TMidiFault::None;
}

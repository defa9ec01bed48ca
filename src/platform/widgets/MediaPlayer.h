// A media player over the music engine: opens a standard MIDI file, plays it
// with a completion notice, stops, closes and reports its mode.
#pragma once

#include "widgets/Controls.h"
#include "audio/Midi.h"
#include "audio/MusicEngine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum TMPDeviceTypes { dtAutoSelect, dtSequencer };
enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

// A component, not a control: it has no place on the screen. It plays on
// the music engine of the application its owner (or an owner of that)
// belongs to, whose loop its notices come through; a player of no
// application has an engine of its own, and its notices go nowhere.
class TMediaPlayer : public TComponent, private TMusicListener {
public:
    explicit TMediaPlayer(TComponent* AOwner);
    // Closes the device: the sound stops at once.
    ~TMediaPlayer() override;

    // The sequencer is the only device, whichever type is asked for.
    TMPDeviceTypes DeviceType = dtAutoSelect;
    bool AutoOpen = false;
    // Relative to the current directory; "\" stands for the separator.
    std::string FileName;
    // A completion notice is wanted for the next command, which clears it.
    // Open, Close and Stop post theirs as soon as they are done; Play always
    // asks for one, which comes when the tune ends, is stopped or closed, or
    // another Play supersedes it.
    bool Notify = false;
    // Raised in the message loop, once per notice, never inside another handler.
    TNotifyEvent OnNotify;

    // Called once the form description has set the properties: opens the
    // device when AutoOpen is on (errors propagate to whoever builds the window).
    void Loaded();
    // Opens the device with FileName (or none when empty), closing an open one
    // first. EMCIDeviceError with the device's error text on failure; the
    // player then stays closed.
    void Open();
    // Closes the open device; nothing when none is open.
    void Close();
    // EMCIDeviceError "No MCI device open" when closed; device errors are not reported.
    void Stop();
    // Starts the open tune and returns at once; a notice follows when it ends
    // or is stopped. "No MCI device open" when closed. The tune loads on the
    // synthesizer's own thread: when its sound fonts or the synthesizer
    // cannot be loaded there, the player closes and the error is raised in
    // the message loop, with no notice for this Play.
    void Play();
    // mpStopped or mpPlaying while open (playing from the Play on, while the
    // tune still loads), mpNotReady when no device is open.
    TMPModes Mode();

    // The engine it plays on (for its output's tap and format).
    TMusicEngine& Engine() { return *FEngine; }

    // Where the synthesizer looks for a sound font when SDL_SOUNDFONTS names
    // none: Debian's choice of General MIDI font, then TimGM6mb's own file.
    static inline std::vector<std::string> DefaultSoundFonts = {"/usr/share/sounds/sf2/default-GM.sf2",
                                                                "/usr/share/sounds/sf2/TimGM6mb.sf2"};
    // The module that brings the synthesizer's library, loaded on its thread
    // when a tune first plays; one that cannot be loaded fails that Play as
    // a sound font that cannot be loaded does.
    static inline std::string SynthesizerLibrary = FluidSynthModule();
    // The sound fonts a tune is played with: SDL_SOUNDFONTS when set and not
    // empty, else the first of DefaultSoundFonts that exists, else the last.
    static std::string SoundFonts();

private:
    void Notice() override;
    void Failed(std::uint32_t Generation, const std::string& Text) override;
    bool TakeNotify();
    void CloseDevice();
    bool Sounds() const;
    void Halt();

    std::unique_ptr<TMusicEngine> FOwnEngine;  // with no application
    TMusicEngine* FEngine;
    // Notices name the player by this id, so one that comes after the
    // player is gone finds nobody.
    std::uint32_t FId;
    bool FOpen = false;
    bool FHoldsOutput = false;
    // The open tune, read and checked; the synthesizer thread loads it.
    std::optional<TTuneToPlay> FTune;
    // That of this player's last Play; it sounds while it is the latest.
    std::uint32_t FGeneration = 0;
    bool FInNotify = false;
    int FDeferred = 0;
    // Cleared when the player goes, for a handler that destroys it.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// One tune as a player would play it, on the caller's thread and without a
// message loop, for trying the synthesizer on any bytes (TMusicEngine::TryTune,
// with the player's sound fonts and library, on an engine kept for the run).
TMidiFault TryTune(const std::uint8_t* Data, std::size_t Size, int Milliseconds);

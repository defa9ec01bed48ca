// The window system over SDL's video: X11, Wayland, or the offscreen driver
// where asked for. What one kind of window system needs beyond SDL comes from
// its quirks (Quirks.h).
#pragma once

#include "windowsystem/WindowSystem.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class TQuirks;

// How windows reach the screen: as the running driver needs (a renderer
// where it gives windows no framebuffer, else the framebuffer), or always
// through SDL's software renderer.
enum class TPresenting { AsTheDriverNeeds, SoftwareRenderer };

class TSdlWindowSystem : public TWindowSystem {
public:
    explicit TSdlWindowSystem(TPresenting Presenting = TPresenting::AsTheDriverNeeds);
    // Stops SDL when it was started here.
    ~TSdlWindowSystem() override;

    void SetEnvironment() override;
    bool Start(std::string& Reason) override;
    TScreenInfo Screen() const override;
    std::unique_ptr<TNativeWindow> CreateWindow() override;
    bool WaitEvent(TWindowEvent& Event) override;
    bool PollEvent(TWindowEvent& Event) override;
    std::uint32_t RegisterNotice() override;
    void PostNotice(std::uint32_t Notice, std::uintptr_t Data) override;
    // SDL's own box, or zenity, as SDL finds; SIGTERM ends the program while
    // it waits.
    void ShowMessageBox(const std::string& Caption, const std::string& Text, TNativeWindow* Parent) override;
    std::string ProgramPath() const override;

protected:
    // The offscreen and dummy drivers show nothing: SDL falls back to them
    // without a display, and only a user who asks for them by name gets them.
    virtual bool AcceptsDriver(const std::string& Driver, bool Asked) const;

private:
    TPresenting FPresenting;
    std::unique_ptr<TQuirks> FQuirks;
    bool FStarted = false;
    bool FEnvironmentSet = false;
    int FPixelsPerUnit = 1;
    std::set<std::uint32_t> FNotices;
};

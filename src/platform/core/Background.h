// Work on threads of our own that the window's first frame does not need
// (loading the synthesizer and its sound fonts, say) holds back while a hold
// is on: on a busy machine a thread that loads libraries or touches fresh
// memory slows the others, the window's own among them.
#pragma once

#include <atomic>

void HoldBackgroundWork();
void ReleaseBackgroundWork();
bool BackgroundWorkHeld();
// Returns once no hold is on, or once Now is set and WakeBackgroundWaiters
// called: work wanted at once after all.
void WaitWhileBackgroundWorkHeld(const std::atomic<bool>& Now);
void WakeBackgroundWaiters();

// Background work held for a scope.
class TBackgroundHold {
public:
    TBackgroundHold() { HoldBackgroundWork(); }
    ~TBackgroundHold() { ReleaseBackgroundWork(); }
    TBackgroundHold(const TBackgroundHold&) = delete;
    TBackgroundHold& operator=(const TBackgroundHold&) = delete;
};

#include "core/Background.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex Lock;  // over the changes of Holds
std::atomic<int> Holds{0};
std::condition_variable Released;

} // namespace

void HoldBackgroundWork()
{
    std::lock_guard Guard(Lock);
    ++Holds;
}

void ReleaseBackgroundWork()
{
    {
        std::lock_guard Guard(Lock);
        if (Holds == 0 || --Holds > 0)
            return;
    }
    Released.notify_all();
}

bool BackgroundWorkHeld() { return Holds > 0; }

void WaitWhileBackgroundWorkHeld(const std::atomic<bool>& Now)
{
    std::unique_lock Guard(Lock);
    Released.wait(Guard, [&] { return Holds == 0 || Now; });
}

void WakeBackgroundWaiters()
{
    // Under the lock, so that a waiter between its test and its wait hears it.
    std::lock_guard Guard(Lock);
    Released.notify_all();
}

#include "core/Background.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

std::mutex Lock;  // over the listeners and the changes of Holds
std::atomic<int> Holds{0};
std::condition_variable Released;
std::vector<std::function<void()>>& Listeners()
{
    static std::vector<std::function<void()>> Woken;
    return Woken;
}

} // namespace

void HoldBackgroundWork()
{
    std::lock_guard Guard(Lock);
    ++Holds;
}

void ReleaseBackgroundWork()
{
    std::vector<std::function<void()>> Woken;
    {
        std::lock_guard Guard(Lock);
        if (Holds == 0 || --Holds > 0)
            return;
        Woken = Listeners();
    }
    Released.notify_all();
    // Outside the lock: a listener takes locks of its own.
    for (const auto& Wake : Woken)
        Wake();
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

void WhenBackgroundWorkReleased(std::function<void()> Woken)
{
    std::lock_guard Guard(Lock);
    Listeners().push_back(std::move(Woken));
}

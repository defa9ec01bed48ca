// Waiting on other processes: a condition polled until it holds or the time is up.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

using TClock = std::chrono::steady_clock;

// Polls Ready every Step until it holds or Timeout passes; the last answer.
inline bool WaitFor(const std::function<bool()>& Ready, std::chrono::milliseconds Timeout,
                    std::chrono::milliseconds Step = std::chrono::milliseconds(20))
{
    auto End = TClock::now() + Timeout;
    for (;;) {
        if (Ready())
            return true;
        if (TClock::now() > End)
            return false;
        std::this_thread::sleep_for(Step);
    }
}

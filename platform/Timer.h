// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// The callback form of a periodic timer: window, message, timer id, system time.
using TimerProc = void (*)(void* window, std::uint32_t message, std::intptr_t timerId,
                           std::uint32_t systemTime);

// Runs periodic callbacks on the event thread; the program installs a Qt-backed one.
class TimerService {
public:
    virtual ~TimerService() = default;
    // Starts a periodic timer; returns its id (> 0), or 0 when no timer could be made.
    virtual std::int32_t start(std::uint32_t periodMs,
                               std::function<void(std::int32_t id)> tick) = 0;
    // Calls fire once, delayMs from now; returns its id (> 0), or 0 when refused. A fired
    // timer is gone, and kill of its id answers false. A service without one answers 0.
    virtual std::int32_t startOnce(std::uint32_t delayMs,
                                   std::function<void(std::int32_t id)> fire) {
        (void)delayMs;
        (void)fire;
        return 0;
    }
    // Stops the timer of that id; returns false for an unknown id, harmlessly.
    virtual bool kill(std::int32_t id) = 0;
};

// Starts a periodic timer that belongs to no window and calls proc every periodMs
// milliseconds; returns its id (> 0), or 0 when refused (no service installed).
std::int32_t SetTimer(void* window, std::intptr_t timerId, std::uint32_t periodMs, TimerProc proc);
// Calls proc once, delayMs milliseconds from now, as SetTimer's timer would; returns its id
// (> 0), or 0 when refused. KillTimer cancels it until it fires.
std::int32_t SetTimerOnce(void* window, std::uint32_t delayMs, TimerProc proc);
// Kills the timer of that id; returns false when no such timer runs.
bool KillTimer(void* window, std::intptr_t timerId);

// Installs a service that outlives its use; nullptr removes it.
void setTimerService(TimerService* service);

} // namespace platform

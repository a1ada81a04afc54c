// SPDX-License-Identifier: MIT
#include "Timer.h"

namespace platform {
namespace {
// Turns window-style timer calls into calls on the installed service, binding window and callback
// into a closure that receives the timer's id.
TimerService* installed = nullptr;
constexpr std::uint32_t kTimerMessage = 0x0113;
} // namespace

// The id passed in is ignored; KillTimer needs the returned one.
std::int32_t SetTimer(void* window, std::intptr_t, std::uint32_t periodMs, TimerProc proc) {
    if (!installed || !proc)
        return 0;
    return installed->start(
        periodMs, [window, proc](std::int32_t id) { proc(window, kTimerMessage, id, 0); });
}

std::int32_t SetTimerOnce(void* window, std::uint32_t delayMs, TimerProc proc) {
    if (!installed || !proc)
        return 0;
    return installed->startOnce(
        delayMs, [window, proc](std::int32_t id) { proc(window, kTimerMessage, id, 0); });
}

bool KillTimer(void*, std::intptr_t timerId) {
    // The 0 from a refused start gives false here without reaching the service.
    return installed && timerId > 0 && installed->kill(static_cast<std::int32_t>(timerId));
}

void setTimerService(TimerService* service) {
    installed = service;
}

} // namespace platform

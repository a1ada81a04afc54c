// SPDX-License-Identifier: MIT
#include "ClockChange.h"

#include "DescriptorWatch.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {
namespace {

int descriptor = -1;
std::int32_t watchId = 0;
std::function<void()> onChange;

// A timer on the wall clock that is never meant to expire: one set with CANCEL_ON_SET is
// cancelled, and its descriptor turns readable, whenever the wall clock jumps.
bool arm() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec far{};
    far.it_value.tv_sec = now.tv_sec + std::time_t{100} * 365 * 24 * 3600;
    return timerfd_settime(descriptor, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far,
                           nullptr) == 0;
}

void readable() {
    std::uint64_t expirations = 0;
    if (read(descriptor, &expirations, sizeof expirations) < 0) {
        if (errno == EAGAIN)
            return;
        if (errno == ECANCELED) {
            arm();
            if (onChange)
                onChange();
            return;
        }
    }
    // Expired, or unreadable: a clock that does either cannot tell its jumps, and watching
    // it on would wake the loop for ever.
    UnwatchClockChanges();
}

} // namespace

bool WatchClockChanges(std::function<void()> changed) {
    UnwatchClockChanges();
    if (!CanWatchDescriptors())
        return false;
    descriptor = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor < 0)
        return false;
    onChange = std::move(changed);
    if (!arm() || (watchId = WatchDescriptor(descriptor, readable)) == 0) {
        UnwatchClockChanges();
        return false;
    }
    return true;
}

void UnwatchClockChanges() {
    if (watchId > 0)
        UnwatchDescriptor(watchId);
    watchId = 0;
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
    onChange = nullptr;
}

} // namespace platform

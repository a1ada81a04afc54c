// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace platform {

// Calls `changed` on the event thread each time the system clock is set (by hand or by a
// time service) and after a resume from sleep, which moves it likewise: a wait planned for
// a moment on the clock is planned anew then. One watch at a time; a later call replaces
// it. False when the system or the installed services cannot tell (no descriptor watch).
bool WatchClockChanges(std::function<void()> changed);
// Ends the watch; harmless without one.
void UnwatchClockChanges();

} // namespace platform

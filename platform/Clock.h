// SPDX-License-Identifier: MIT
#pragma once

#include "DateTime.h"

#include <cstdint>
#include <ctime>

namespace platform {

// The source of the current local date and time; tests install a fake.
class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time, in the zone in force now.
    virtual DateTime now() const = 0;
    // The same with the zone's UTC offset at that instant. A clock that knows no zone
    // answers an offset of 0, which never changes.
    virtual LocalTime local() const { return {now(), 0}; }
    // The reading this clock will give that many seconds from now, as the zone has it then;
    // by default the same offset, the reading moved on.
    virtual LocalTime localIn(std::int64_t seconds) const;
};

// The installed clock: the system's local clock unless a test installed another.
const Clock& clock();
// Installs a clock that outlives its use; nullptr restores the system clock.
void setClock(const Clock* clock);

// The local date and time of an instant in the zone in force at the call (TZ, else the
// system's zone file), so a changed zone counts at once. An instant the C library cannot
// convert gives midnight without a date.
DateTime LocalDateTimeOf(std::time_t t);
// The same with the zone's UTC offset at that instant; offset 0 when it cannot convert.
LocalTime LocalTimeOf(std::time_t t);

} // namespace platform

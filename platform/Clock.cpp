// SPDX-License-Identifier: MIT
#include "Clock.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    DateTime now() const override { return local().time; }
    LocalTime local() const override { return LocalTimeOf(std::time(nullptr)); }
};

const SystemClock systemClock;
const Clock* installed = &systemClock;

} // namespace

const Clock& clock() {
    return *installed;
}

void setClock(const Clock* clock) {
    installed = clock ? clock : &systemClock;
}

DateTime LocalDateTimeOf(std::time_t t) {
    return LocalTimeOf(t).time;
}

LocalTime LocalTimeOf(std::time_t t) {
    // localtime_r reads the zone once, at its first call; tzset looks again, so a zone the
    // user changed since (TZ, or a relinked /etc/localtime, which costs a stat to notice)
    // counts from the next tick on, without a restart.
    tzset();
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return {};
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
             local.tm_sec},
            static_cast<int>(local.tm_gmtoff)};
}

} // namespace platform

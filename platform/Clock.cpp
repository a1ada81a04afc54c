// SPDX-License-Identifier: MIT
#include "Clock.h"

#include <chrono>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    DateTime now() const override { return LocalTimeOf(std::time(nullptr)).time; }
    LocalTime local() const override {
        timespec at{};
        clock_gettime(CLOCK_REALTIME, &at);
        LocalTime reading = LocalTimeOf(at.tv_sec);
        reading.millisecond = static_cast<int>(at.tv_nsec / 1'000'000);
        return reading;
    }
    LocalTime localIn(std::int64_t seconds) const override {
        return LocalTimeOf(std::time(nullptr) + static_cast<std::time_t>(seconds));
    }
};

const SystemClock systemClock;
const Clock* installed = &systemClock;

} // namespace

LocalTime Clock::localIn(std::int64_t seconds) const {
    using namespace std::chrono;
    LocalTime reading = local();
    const DateTime& t = reading.time;
    const sys_seconds moved = sys_days{year{t.year} / t.month / t.day} + hours{t.hour} +
                              minutes{t.minute} + std::chrono::seconds{t.second + seconds};
    const sys_days day = floor<days>(moved);
    const year_month_day date{day};
    const hh_mm_ss time{moved - day};
    reading.time = {static_cast<int>(date.year()),
                    static_cast<int>(unsigned(date.month())),
                    static_cast<int>(unsigned(date.day())),
                    static_cast<int>(time.hours().count()),
                    static_cast<int>(time.minutes().count()),
                    static_cast<int>(time.seconds().count())};
    reading.millisecond = 0;
    return reading;
}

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

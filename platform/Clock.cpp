// SPDX-License-Identifier: MIT
#include "Clock.h"

#include <ctime>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    DateTime now() const override
    {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour,        local.tm_min,     local.tm_sec};
    }
};

const SystemClock systemClock;
const Clock* installed = &systemClock;

} // namespace

const Clock& clock() { return *installed; }

void setClock(const Clock* clock) { installed = clock ? clock : &systemClock; }

} // namespace platform

// SPDX-License-Identifier: MIT
#include "TickCount.h"

#include <chrono>

namespace platform {
namespace {
TickCounter* installed = nullptr;
}

std::uint32_t GetTickCount() {
    if (installed)
        return installed->ticks();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Keeping the low 32 bits is the wrap-around.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void setTickCounter(TickCounter* counter) {
    installed = counter;
}

} // namespace platform

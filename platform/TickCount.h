// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace platform {

// A millisecond counter that never goes backwards; tests install one they drive.
class TickCounter {
public:
    virtual ~TickCounter() = default;
    // Milliseconds since an arbitrary start, wrapping to 0 after 2^32.
    virtual std::uint32_t ticks() = 0;
};

// Milliseconds since an arbitrary start (the system's steady clock unless a test installed
// another counter), as a 32-bit count that wraps to 0 after 2^32: take differences with
// unsigned arithmetic and the wrap does no harm.
std::uint32_t GetTickCount();

// Installs a counter that outlives its use; nullptr restores the steady clock.
void setTickCounter(TickCounter* counter);

} // namespace platform

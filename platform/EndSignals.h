// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Takes the signals that ask a program to end (SIGTERM from kill or a logout, SIGHUP from a
// closed terminal, SIGINT from Ctrl+C) on the event thread while it lives, so that they end
// the program by its own steps instead of killing it where it stands. The handler only
// writes the signal's number to a pipe that the descriptor watch reads; received then runs
// on the event thread with the number, once for the signals that came together. A signal
// ignored when the program started (nohup) stays ignored. Without a descriptor watch
// service nothing is taken.
class EndSignals {
public:
    explicit EndSignals(std::function<void(int signal)> received);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Whether the signals are being taken.
    bool taking() const { return watch_ != 0; }

private:
    std::function<void(int)> received_;
    std::int32_t watch_ = 0;
};

} // namespace platform

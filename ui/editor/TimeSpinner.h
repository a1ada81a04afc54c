// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

// The weekday a spinner pair steps, by its index 0 (Monday) to 6 (Sunday): the text of
// string resource 100 + index, which is also the name of that day's editor field. Empty
// for an index the resources do not hold.
QString DayName(int index);

// Waits at least ms milliseconds on the tick counter, pumping pending window events all
// the while and at least once, also for 0. A busy wait: the spinner wants the events
// handled between its steps, not a timer.
void Pause(std::uint32_t ms);

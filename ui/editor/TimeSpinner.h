// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DateTime.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The weekday a spinner pair steps, by its index 0 (Monday) to 6 (Sunday): the text of
// string resource 100 + index, which is also the name of that day's editor field. Empty
// for an index the resources do not hold.
QString DayName(int index);

// Waits at least ms milliseconds on the tick counter, pumping pending window events all
// the while and at least once, also for 0. A busy wait: the spinner wants the events
// handled between its steps, not a timer.
void Pause(std::uint32_t ms);

// A time field's text stepped by `seconds` from the keyboard: a time the text holds moves
// by that much, around midnight, its seconds as typed (a date is dropped, as a spinner's
// step drops it); an empty text steps from `now` rounded to the nearest minute. Nullopt
// for a text that holds no time: it is the user's, and stays as typed.
std::optional<std::string> KeyStepOf(const std::string& text, int seconds,
                                     const platform::DateTime& now);

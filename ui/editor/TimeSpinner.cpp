// SPDX-License-Identifier: MIT
#include "TimeSpinner.h"

#include "engine/DateTimeText.h"
#include "platform/Resources.h"
#include "platform/TickCount.h"

#include <QCoreApplication>

// Supports stepping a day's time field: looks up the day's name, waits between steps while events
// run, and works out a key step's text without touching a widget.
QString DayName(int index) {
    return platform::loadStringResource(100 + index);
}

// Event handlers run inside this call and may destroy the caller's widgets, so callers recheck
// them afterwards.
void Pause(std::uint32_t ms) {
    const std::uint32_t start = platform::GetTickCount();
    do {
        QCoreApplication::processEvents();
        // Unsigned difference: a counter that wrapped past 2^32 still counts forward.
    } while (platform::GetTickCount() - start < ms);
}

std::optional<std::string> KeyStepOf(const std::string& text, int seconds,
                                     const platform::DateTime& now) {
    std::string from = text;
    if (QString::fromStdString(text).trimmed().isEmpty()) {
        // At 10:15:42 this is +18, giving 10:16:00; at 10:15:29 it is -29, giving 10:15:00.
        const int toMinute = now.second >= 30 ? 60 - now.second : -now.second;
        from = FormatLongTime(AddSeconds(now, toMinute));
    }
    const auto stepped = AddSeconds(from, seconds);
    if (!stepped)
        return std::nullopt;
    return FormatLongTime(*stepped);
}

// SPDX-License-Identifier: MIT
#include "TimeSpinner.h"

#include "platform/Resources.h"
#include "platform/TickCount.h"

#include <QCoreApplication>

QString DayName(int index) {
    return platform::loadStringResource(100 + index);
}

void Pause(std::uint32_t ms) {
    const std::uint32_t start = platform::GetTickCount();
    do {
        QCoreApplication::processEvents();
        // Unsigned difference: a counter that wrapped past 2^32 still counts forward.
    } while (platform::GetTickCount() - start < ms);
}

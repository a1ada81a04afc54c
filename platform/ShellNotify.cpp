// SPDX-License-Identifier: MIT
#include "ShellNotify.h"

namespace platform {
namespace {
// Borrowed, not owned; null is a valid state, which both calls below test before they use it.
TrayService* installed = nullptr;
}

bool Shell_NotifyIcon(std::uint32_t message, const NotifyIconData& data) {
    return installed && installed->notify(message, data);
}

bool SystemTrayAvailable() {
    return installed && installed->available();
}

void setTrayService(TrayService* service) {
    installed = service;
}

} // namespace platform

// SPDX-License-Identifier: MIT
#include "modShellNotify.h"

#include <algorithm>
#include <cstring>

platform::NotifyIconData gTrayData;

namespace {

constexpr std::uint32_t kIconId = 1;

// Stores text in a NUL-terminated field of size bytes. Cuts at a byte boundary; a UTF-8
// character cut in half would show as garbage, so the cut moves back to its start.
void storeText(char* field, std::size_t size, const std::string& text) {
    std::size_t length = std::min(text.size(), size - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), length);
}

void storeTip(const std::string& text) {
    storeText(gTrayData.tip, sizeof gTrayData.tip, text);
}

} // namespace

void TrayAdd(platform::NotifyOwner* owner, int icon) {
    gTrayData.owner = owner;
    gTrayData.id = kIconId;
    gTrayData.flags = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
    gTrayData.callbackMessage = platform::WM_MOUSEMOVE;
    gTrayData.icon = icon;
    storeTip("Ticklane is running");
    platform::Shell_NotifyIcon(platform::NIM_ADD, gTrayData);
}

void TraySetIcon(int icon) {
    gTrayData.icon = icon;
    platform::Shell_NotifyIcon(platform::NIM_MODIFY, gTrayData);
}

void TraySetTip(const std::string& text) {
    storeTip(text);
    platform::Shell_NotifyIcon(platform::NIM_MODIFY, gTrayData);
}

bool TrayShowMessage(const std::string& title, const std::string& text, bool warning) {
    // A record of its own: the icon's tip and picture stay as they are.
    platform::NotifyIconData message = gTrayData;
    message.flags = platform::NIF_INFO;
    message.infoFlags = warning ? platform::NIIF_WARNING : platform::NIIF_INFO;
    storeText(message.infoTitle, sizeof message.infoTitle, title);
    storeText(message.info, sizeof message.info, text);
    return platform::Shell_NotifyIcon(platform::NIM_MODIFY, message);
}

void TrayRemove() {
    platform::Shell_NotifyIcon(platform::NIM_DELETE, gTrayData);
}

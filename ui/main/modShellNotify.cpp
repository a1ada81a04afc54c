// SPDX-License-Identifier: MIT
#include "modShellNotify.h"

#include <algorithm>
#include <cstring>

platform::NotifyIconData gTrayData;

namespace {

constexpr std::uint32_t kIconId = 1;

// Cuts at a byte boundary; a UTF-8 character cut in half would show as garbage, so the
// cut moves back to the start of that character.
void storeTip(const std::string& text) {
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(platform::kTipSize - 1));
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memset(gTrayData.tip, 0, sizeof gTrayData.tip);
    std::memcpy(gTrayData.tip, text.data(), length);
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

void TraySetTip(const std::string& text) {
    storeTip(text);
    platform::Shell_NotifyIcon(platform::NIM_MODIFY, gTrayData);
}

void TrayRemove() {
    platform::Shell_NotifyIcon(platform::NIM_DELETE, gTrayData);
}

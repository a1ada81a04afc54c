// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ShellNotify.h"

#include <string>

// The program's one notification icon, as last added or changed; zeroed until TrayAdd.
extern platform::NotifyIconData gTrayData;

// Adds the tray icon of owner with the given icon resource and the tip "Ticklane is
// running"; while the icon exists the add is refused and the icon stays as it is.
void TrayAdd(platform::NotifyOwner* owner, int icon);
// Sets the icon's picture to that icon resource; no effect before TrayAdd.
void TraySetIcon(int icon);
// Sets the icon's tip, cut to 63 bytes; no effect before TrayAdd.
void TraySetTip(const std::string& text);
// Shows a message from the icon, with a warning sign (else the information sign), that
// goes by itself and does not wait for the user; both texts cut as the record holds them.
// False, showing nothing, when there is no icon.
bool TrayShowMessage(const std::string& title, const std::string& text, bool warning = true);
// Removes the icon; no effect when there is none.
void TrayRemove();

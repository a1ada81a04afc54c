// SPDX-License-Identifier: MIT
#include "MessageBox.h"

#include <iostream>

namespace platform {
namespace {
// Settles the title first, so the installed service, borrowed and not owned, and the standard
// error fallback show the same one.
MessageBoxService* installed = nullptr;
}

MsgResult MsgBox(const std::string& text, const std::string& title, MsgIcon icon,
                 MsgButtons buttons) {
    const std::string shownTitle = title.empty() ? std::string("Ticklane") : title;
    if (installed)
        return installed->show(text, shownTitle, icon, buttons);
    std::cerr << shownTitle << ": " << text << '\n';
    // Nobody can press a button here, so a question never gets an unconfirmed Yes.
    return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
}

void setMessageBoxService(MessageBoxService* service) {
    installed = service;
}

} // namespace platform

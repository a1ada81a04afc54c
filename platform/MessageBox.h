// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

// Shows a modal message box; the program installs a windowed one, tests a recorder.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Returns the button the user pressed once the box has been closed.
    virtual MsgResult show(const std::string& text, const std::string& title, MsgIcon icon,
                           MsgButtons buttons) = 0;
};

// Shows a message box through the installed service; an empty title becomes "Ticklane".
// Without a service it writes the message to standard error and answers Ok (No for Yes/No).
MsgResult MsgBox(const std::string& text, const std::string& title, MsgIcon icon,
                 MsgButtons buttons = MsgButtons::Ok);

// Installs a service that outlives its use; nullptr removes it.
void setMessageBoxService(MessageBoxService* service);

} // namespace platform

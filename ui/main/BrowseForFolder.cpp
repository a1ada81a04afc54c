// SPDX-License-Identifier: MIT
#include "BrowseForFolder.h"

#include "platform/FolderPicker.h"

// Hands the choice to the platform's folder picker, which takes the owner before the prompt, the
// reverse of the parameters here.
std::string BrowseForFolder(const std::string& prompt, QWidget* owner) {
    return platform::PickFolder(owner, prompt);
}

std::string BrowseForFolder(const std::string& prompt, QWidget* owner,
                            const std::string& startFolder) {
    return platform::PickFolder(owner, prompt, startFolder);
}

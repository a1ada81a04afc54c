// SPDX-License-Identifier: MIT
#include "BrowseForFolder.h"

#include "platform/FolderPicker.h"

std::string BrowseForFolder(const std::string& prompt, QWidget* owner) {
    return platform::PickFolder(owner, prompt);
}

// SPDX-License-Identifier: MIT
#include "FolderPicker.h"

namespace platform {
namespace {
// Forwards each request to one shared pointer, not owned here and null until a picker is
// installed.
FolderPickerService* installed = nullptr;
}

std::string PickFolder(QWidget* owner, const std::string& prompt) {
    return installed ? installed->pickFolder(owner, prompt) : std::string();
}

std::string PickFolder(QWidget* owner, const std::string& prompt, const std::string& startFolder) {
    // A picker that overrides only pickFolder still answers, through the base pickFolderIn.
    return installed ? installed->pickFolderIn(owner, prompt, startFolder) : std::string();
}

void setFolderPickerService(FolderPickerService* service) {
    installed = service;
}

} // namespace platform

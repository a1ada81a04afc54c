// SPDX-License-Identifier: MIT
#pragma once

#include <string>

class QWidget;

namespace platform {

// The window system's folder picker; the program installs a dialog, tests a stand-in
// that answers for the user.
class FolderPickerService {
public:
    virtual ~FolderPickerService() = default;
    // Lets the user choose one file-system folder, modal to owner (may be nullptr), with
    // the prompt as its title; the folder's full path, or the empty text on cancel.
    virtual std::string pickFolder(QWidget* owner, const std::string& prompt) = 0;
    // As pickFolder, opened in startFolder; a picker that cannot be told where to open
    // opens where it likes.
    virtual std::string pickFolderIn(QWidget* owner, const std::string& prompt,
                                     const std::string& startFolder) {
        (void)startFolder;
        return pickFolder(owner, prompt);
    }
};

// Asks the installed picker; the empty text (a cancel) without one.
std::string PickFolder(QWidget* owner, const std::string& prompt);
// The same, opened in startFolder.
std::string PickFolder(QWidget* owner, const std::string& prompt, const std::string& startFolder);

// Installs a picker that outlives its use; nullptr removes it.
void setFolderPickerService(FolderPickerService* service);

} // namespace platform

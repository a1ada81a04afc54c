// SPDX-License-Identifier: MIT
#pragma once

#include <string>

class QWidget;

// Lets the user pick one file-system folder, modal to owner, with prompt as the picker's
// title. Returns the folder's full path, or the empty text when the user cancels.
std::string BrowseForFolder(const std::string& prompt, QWidget* owner);
// The same, with the picker opened in startFolder.
std::string BrowseForFolder(const std::string& prompt, QWidget* owner,
                            const std::string& startFolder);

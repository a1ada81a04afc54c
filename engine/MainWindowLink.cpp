// SPDX-License-Identifier: MIT
#include "MainWindowLink.h"

namespace {
// Keeps one unowned pointer for the engine; each registration replaces the last.
MainWindowLink* registered = nullptr;
}

MainWindowLink* mainWindow() {
    return registered;
}

void setMainWindow(MainWindowLink* window) {
    registered = window;
}

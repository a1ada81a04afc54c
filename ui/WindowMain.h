// SPDX-License-Identifier: MIT
#pragma once

// The entry of the window module, libticklane_window.so: the program opens it with dlopen
// for a window form only, so that its command-line forms load no Qt library. Plain C, so
// that the program finds it by name and needs none of the module's headers.

// The symbol the program looks up in the module.
#define TICKLANE_WINDOW_MAIN_SYMBOL "ticklane_window_main"
// The file name of the module, beside the program.
#define TICKLANE_WINDOW_MODULE "libticklane_window.so"

// The values of ticklane_window_main's form.
enum { kTicklaneWindowPlain = 0, kTicklaneWindowStarted = 1 };

extern "C" {
// Opens the window (form kTicklaneWindowPlain) or starts the timer at once
// (kTicklaneWindowStarted) for the program's argc and argv, and returns the program's
// exit code; 1 when there is no display to open it on.
int ticklane_window_main(int argc, char** argv, int form);
using TicklaneWindowMain = int (*)(int argc, char** argv, int form);
}

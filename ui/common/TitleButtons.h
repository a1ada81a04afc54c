// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// The buttons a window's title bar offers. Qt's window flags say it for some window
// managers only: for a window without any button Qt tells an X11 window manager that
// every function is allowed, and openbox then draws minimise, maximise and close.
enum class TitleButtons {
    Minimise, // minimise and close, never maximise (a window of fixed size)
    None,     // none at all: the window's own buttons are its way out
};

// Sets the window's flags for those buttons (type: Qt::Window, Qt::Dialog or Qt::Tool)
// and, on X11, the Motif hints that openbox, KWin and Mutter read, each time the window
// is shown. On Wayland the flags alone count: a compositor that draws the title bar
// (sway) offers no buttons there, and Qt's own title bar follows the flags.
void setTitleButtons(QWidget* window, int type, TitleButtons buttons);

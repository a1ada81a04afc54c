// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>

class QAbstractItemView;
class QWidget;

// What a screen reader is told of a control beyond what Qt tells by itself.

// Gives the widget the accessible role Qt gives it no way to set: a main window reports
// a frame (Window), a tool window a dialog (Dialog), a label that opens an address a link
// (Link, whose Press action calls the widget's invokable activate()). Call it before the
// widget is first shown, ideally first thing in its constructor: the reader's view of a
// widget is made once.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Tells a reader that the row's words changed (a row's name is its whole line), so that
// it says the focused row again. Nothing while no reader listens.
void tellRowChanged(QAbstractItemView* view, int row);

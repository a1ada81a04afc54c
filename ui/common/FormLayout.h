// SPDX-License-Identifier: MIT
#pragma once

#include <span>

class QFont;
class QWidget;

// One control of a form as the form's layout table gives it: the control's object name,
// its container's object name ("window" for the form itself) and its place in twips
// relative to that container.
struct FormRow {
    const char* name;
    const char* container;
    int left;
    int top;
    int width;
    int height;
};

// Pixels for a length in twips: 15 twips a pixel at 96 dpi (Qt's device-pixel scaling
// does the rest), times the font scale, rounded to the nearest pixel.
int twipsToPixels(int twips, double scale);

// How much taller the given font is than the 8-point font the forms were drawn for;
// never less than 1, so a small desktop font keeps the drawn sizes.
double fontScale(const QFont& font);

// A text that a control of the given width in twips must show whole beyond its caption
// (a field's widest value), with `padding` pixels of the control's own (frame, margins).
struct TextFit {
    const char* text;
    int width;
    int padding;
};

// The scale for placeForm: fontScale of the form's font, raised further where a caption
// in that font, or one of `contents`, would still be wider or taller than its control (a
// desktop font wider than the one the forms were drawn for). Call it once the captions
// are set.
double layoutScale(const QWidget* form, std::span<const FormRow> rows,
                   std::span<const TextFit> contents = {});

// Gives every control of the table its place inside its container and the form its fixed
// client size, all in twips times scale. A framed scroll area (a list, a text box) may be
// a pixel or two shorter or narrower, so that its far frame lines fall on whole device
// pixels of the form's screen and stay in sight. A row whose control is missing, or whose
// container is not the control's parent, is a programming error and aborts in debug builds.
void placeForm(QWidget* form, std::span<const FormRow> rows, int clientWidth, int clientHeight,
               double scale);

// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

// Declared apart from the fixtures, which moc cannot read.
class TimeSpinnerTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order they are declared. A slot whose name ends in
    // _data is not a test of its own: it supplies the rows for the slot of the same name.
    void dayNamesAreTheFieldNames();
    void shortClickStepsOneSecond_data();
    void shortClickStepsOneSecond();
    void fieldWithoutATimeShowsTheCurrentTimeOnThePress_data();
    void fieldWithoutATimeShowsTheCurrentTimeOnThePress();
    void holdingStepsSlowlyThenFreelyUntilTheCountOverflows();
    void pauseWaitsAcrossTheCounterWrapAndPumpsAtLeastOnce();
    void keysStepTheDayFields_data();
    void keysStepTheDayFields();
    void spinnerStepsOnceFromTheKeyboardAndAReader_data();
    void spinnerStepsOnceFromTheKeyboardAndAReader();
};

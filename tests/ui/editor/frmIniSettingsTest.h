// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

// Declared apart from the fixtures, which moc cannot read.
class frmIniSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order they stand here. None is named init or cleanup,
    // so it calls no hook between two tests.
    void windowFocusAndTabOrder();
    void captionsFitTheirControls();
    // Qt Test ties a slot ending in _data to the slot of the same name without that ending. It
    // runs first and fills a table, and the test then runs once per row. The name alone makes the
    // pair, so rename both together.
    void states_data();
    void states();
    void movesSaveTheShownJobFirst_data();
    void movesSaveTheShownJobFirst();
    // Without a _data partner a test runs once and has no rows to fetch.
    void letterCaseAloneRenamesAndMovesTheJobLast();
    void renameCarriesTheJobsResultsAndKeptOutput();
    void lowerCaseTrueShowsUntickedAndSavesFalse();
    void nextStartFollowsTheFieldsAsTheyChange();
    void jobLackingAKeyShowsAndSavesItsOwnValues_data();
    void jobLackingAKeyShowsAndSavesItsOwnValues();
    void addWritesTheJobLastWithKeysInFieldOrder();
    void addKeepsSpacesAroundTheDescription();
    void keepOutputWritesOnlyWhatTheBoxChanged_data();
    void keepOutputWritesOnlyWhatTheBoxChanged();
    void addKeepsOutputOnlyWhenTicked_data();
    void addKeepsOutputOnlyWhenTicked();
    void addRefusesADescription_data();
    void addRefusesADescription();
    void renameRefusesADescription_data();
    void renameRefusesADescription();
    void pastedLineBreakIsRefusedBeforeAnythingIsWritten_data();
    void pastedLineBreakIsRefusedBeforeAnythingIsWritten();
    void failedWriteIsToldAndTheDiskShown_data();
    void failedWriteIsToldAndTheDiskShown();
    void weekdayThatIsNotATimeIsRefused_data();
    void weekdayThatIsNotATimeIsRefused();
    void catchUpIsWrittenOnlyWhereSet_data();
    void catchUpIsWrittenOnlyWhereSet();
    void catchUpThatDoesNotReadIsRefused();
    void runControlFieldsAreShownWrittenAndChecked();
    void everyRefusalIsACheckFinding_data();
    void everyRefusalIsACheckFinding();
    void deletingTheOnlyJobGivesTheEmptyState();
    void okInTheEmptyStateWritesNothing();
    void deleteRemovesTheShownJobWhateverTheDescription();
    void deleteAnsweredNoChangesNothing();
    void closingByTheWindowSystemSavesNothing();
    void reloadInsideTheConfirmationIsHarmless();
    void editorWriteLeavesNoWayToMakeAMovedTaskFileAnew_data();
    // moc generates a call to each slot declared here, so a declaration left without its
    // definition fails at link time.
    void editorWriteLeavesNoWayToMakeAMovedTaskFileAnew();
};

// SPDX-License-Identifier: MIT
#pragma once

#include "ui/common/FormLayout.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class iniSection;

// The task editor: browses, changes, adds and deletes the jobs of gTaskFile, one at a
// time, writing every change to the task file at once. Modeless; when it closes, however
// it closes, it shows the main window again and refills its job list. It always works on
// the gTaskFile of the moment: ticks and reloads run inside its message boxes and its
// spinner loops, and every save replaces the object.
class frmIniSettings final : public QWidget {
    Q_OBJECT
public:
    // mainWindow is shown again when the editor closes; it must outlive the editor.
    explicit frmIniSettings(QWidget* mainWindow);
    ~frmIniSettings() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Unload: the main window comes back with its job list refilled; nothing is saved.
    void closeEvent(QCloseEvent* event) override;
    // Presses and releases of the spinner buttons, with any mouse button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Why a job cannot be saved as shown: the character at fault for Character, the field
    // for LineBreak.
    struct Refusal {
        enum Kind { Blank, Character, Taken, LineBreak } kind;
        char character = 0;
        bool atStart = false;
        QString field = {};
    };

    void buildControls();
    // Shows when the tick would next start the job as the fields hold it now.
    void showNextStart();
    // The font scale of the layout, raised so that the widest times and weekdays fit.
    double layoutScale(std::span<const FormRow> rows) const;
    // Re-initialises the window: the first job shown, or the Empty state with its message.
    void loadStep();
    // Fills the fields from the job at mCurrent and updates the counter; a failure other
    // than "no job there" is reported under "ShowSection".
    void ShowSection();
    // Writes the fields back to the job at mCurrent (a rename when Description changed),
    // saves the task file and reads it again; a failure is reported and ends the save.
    // Returns false only when the description was refused: nothing is written then, and
    // the caller must not go on.
    bool SaveSection();
    // True when gTaskFile has no section of that name, in any letter case.
    bool IsNewSectionName(const std::string& name) const;
    // Empties every text field, Description and the counter included; unticks the box.
    void ClearFields();
    // Adds the job named by Description with one entry per key field, in field order,
    // and saves the task file. Throws the model's failure.
    void AddNewSection();
    void cmdMoveClick(int index);
    void cmdOKClick(int index);
    // The spin loop of spinner pair `index` stepping by `direction` seconds; runs while the
    // mouse button is held, pumping events.
    void spin(int index, int direction);

    // Steps 1 to 4 of SaveSection; returns the refusal instead of writing anything.
    std::optional<Refusal> writeShownJob(const std::string& description);
    // What stops the shown job being saved under that description, a line break in any
    // field included; `renaming` is the job's own section, whose name may change in
    // letter case alone.
    std::optional<Refusal> refusalOf(const std::string& description,
                                     const iniSection* renaming) const;
    // The first field, Description included, holding a line break, which no line of the
    // task file can keep (a pasted text may bring one).
    std::optional<Refusal> lineBreakRefusal() const;
    // Tells the user why the job was refused (a blank description silently).
    void reportRefusal(const Refusal& refusal) const;
    std::string valueOf(const QWidget* field) const;

    QWidget* mainWindow_;
    std::int16_t mCurrent = 0;
    std::int16_t mTotal = 0;
    bool mAdding = false;
    bool mReleased = true;
    bool loaded_ = false;

    QLineEdit* description_ = nullptr;
    QLineEdit* txtNum_ = nullptr;
    QLabel* lblTotal_ = nullptr;
    QCheckBox* hasRunToday_ = nullptr;
    QLabel* lblNextStart_ = nullptr;
    std::vector<QWidget*> keyFields_; // in field order
    std::array<QPushButton*, 5> cmdMove_{};
    std::array<QPushButton*, 3> cmdOK_{};
    std::array<QPushButton*, 7> cmdUp_{};
    std::array<QPushButton*, 7> cmdDown_{};
};

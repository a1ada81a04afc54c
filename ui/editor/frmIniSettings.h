// SPDX-License-Identifier: MIT
#pragma once

#include "engine/TaskEdit.h"
#include "ui/common/FormLayout.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QCheckBox;
class QKeyEvent;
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
    // Presses and releases of the spinner buttons, with any mouse button, and Enter on
    // them; the keys that step a weekday's field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Why a job cannot be saved as shown: the character at fault for Character, the field
    // for LineBreak, Weekday, WindowMode, CommandLine and Control (a run-control field whose
    // value does not read); CatchUp for a limit that does not read as H:MM.
    struct Refusal {
        enum Kind {
            Blank,
            Character,
            Taken,
            LineBreak,
            Weekday,
            WindowMode,
            CommandLine,
            CatchUp,
            Control
        } kind;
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
    // Writes the fields back to the job at mCurrent (a rename when Description changed) in
    // one write of the task file and reads it again; a failure is reported, the file read
    // again as it is on disk, and the save ends. Returns false only when the job was
    // refused: nothing is written then, and the caller must not go on.
    bool SaveSection();
    // Empties every text field, Description and the counter included; unticks the box.
    void ClearFields();
    // Adds the job named by Description with one entry per key field, in the order of the
    // fields on screen, and reads the task file again. Throws the write's failure.
    void AddNewSection();
    // The indices of the indexed button groups, as their click handlers receive them.
    enum MoveIndex { kMoveFirst, kMovePrevious, kMoveNext, kMoveLast, kMoveNew, kMoveCount };
    enum OkIndex { kOK, kCancel, kDelete, kOkCount };
    void cmdMoveClick(int index);
    void cmdOKClick(int index);
    // The spin loop of spinner pair `index` stepping by `direction` seconds; runs while the
    // mouse button is held, pumping events.
    void spin(int index, int direction);
    // One step of spinner pair `index`, as a short click makes it: from the keyboard or a
    // screen reader's Press.
    void stepOnce(int index, int direction);
    // A field that holds no time shows the current time, as a spinner's press makes it.
    void fillWithNow(QLineEdit* field);
    // Moves the field's time by `direction` seconds; false when it holds none.
    bool stepSeconds(QLineEdit* field, int direction);
    // Up/Down a minute, Page Up/Page Down an hour on a weekday's field; false for any other
    // key, which the field handles.
    bool stepByKey(QLineEdit* field, const QKeyEvent& key);

    // Runs a write of the task file; a failure is told in the message form of SaveSection
    // and the file read again as it is on disk. Returns whether the write went through.
    bool reportedWrite(const std::function<void()>& write) const;
    // Steps 1 to 5 of SaveSection; returns the refusal instead of writing anything.
    // Throws the write's failure.
    std::optional<Refusal> writeShownJob(const std::string& description);
    // What stops the shown job being saved under that description, the fields' own
    // refusals included; `renaming` is the job's own section, whose name may change in
    // letter case alone.
    std::optional<Refusal> refusalOf(const std::string& description,
                                     const iniSection* renaming) const;
    // The first key field holding a line break, which no line of the task file can keep (a
    // pasted text may bring one); then the first fault of the values (JobFaultsOf) that
    // the editor refuses.
    std::optional<Refusal> fieldRefusal() const;
    // The key fields' values in the order of the fields on screen.
    JobEntries shownEntries() const;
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
    QCheckBox* keepOutput_ = nullptr;
    // Whether the job shown has a KeepOutput entry at all.
    bool keepOutputKey_ = false;
    QLabel* lblNextStart_ = nullptr;
    std::vector<QWidget*> keyFields_; // in the order of the fields on screen
    std::array<QPushButton*, kMoveCount> cmdMove_{};
    std::array<QPushButton*, kOkCount> cmdOK_{};
    std::array<QPushButton*, 7> cmdUp_{};
    std::array<QPushButton*, 7> cmdDown_{};
    QLineEdit* catchUp_ = nullptr;
    bool catchUpKey_ = false; // the job shown has a CatchUp entry, empty or not
    // TimeLimit, IfRunning, Retry and RetryAfter, and whether the job shown has each entry.
    static constexpr std::size_t kControlFieldCount = 4;
    std::array<QLineEdit*, kControlFieldCount> controlFields_{};
    std::array<bool, kControlFieldCount> controlKeys_{};
};

// SPDX-License-Identifier: MIT
// The main window driven through its controls and its tray icon, offscreen, on a task
// file and a settings file of its own, with the timer, tray, picker and message box faked.
// moc cannot read the standard library's concepts, which the profile model uses.
#ifndef Q_MOC_RUN
#include "engine/FailureNotices.h"
#include "engine/JobResults.h"
#include "engine/NextStart.h"
#include "engine/RunControl.h"
#include "engine/RunHistory.h"
#include "engine/TaskCheck.h"
#include "engine/modmain.h"
#endif
#include "engine/modTime.h"
#include "platform/FileWatcher.h"
#include "platform/ProcessLauncher.h"
#include "platform/ProgramFolder.h"
#include "platform/QtServices.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"
#include "ui/about/frmAbout.h"
#include "ui/editor/frmIniSettings.h"
#include "ui/history/frmHistory.h"
#include "ui/main/OutputWindow.h"
#include "ui/main/frmMain.h"
// As above: moc cannot read the standard library headers this one reaches.
#ifndef Q_MOC_RUN
#include "ui/main/JobListModel.h"
#endif

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// The task file a test gets unless it writes its own: one job flagged as run and one still due,
// both on Mondays. Tests count on these two rows in this order, and those with a fake clock use 21
// December 2026, a Monday, so that both times fall on that day.
const std::string kTasks = "[Morning note]\n"
                           "CommandLine=true\n"
                           "WindowMode=1\n"
                           "Monday=8:30:00 AM\n"
                           "HasRunToday=True\n"
                           "[Backup]\n"
                           "CommandLine=true\n"
                           "WindowMode=0\n"
                           "Monday=5:00:00 PM\n"
                           "HasRunToday=False\n";

// What the job list shows in that row.
QVariant rowData(const QListView* jobs, int row, int role = Qt::DisplayRole) {
    // Asks the model, not the view, so a row can be read while the window is hidden in the tray.
    // The default role gives the job's name; the next start, the last result, the mark and the
    // tool tip come through other roles.
    return jobs->model()->index(row, 0).data(role);
}

// Gives the whole settings file, not a part of it: tests compare it byte for byte with what the
// window has written. The order of the keys, the spelling of True and False and the closing line
// break therefore all matter.
std::string settings(const std::string& createLog, const std::string& folder) {
    return "[Application Settings]\nCreateLog=" + createLog + "\nFolderPath=" + folder + "\n";
}

// A program folder with the files and every service the window reaches faked; the window
// itself is made by each test, once the files are as it wants them.
struct Program {
    Program() {
        // A burst is told once the moment's events are handled, and no message waits for
        // the last one's time; the test of that pacing sets its own times.
        messageTimes() = {0, 0};
        platform::setProgramFolder(folder.path());
        folder.write("Ticklane.ini", kTasks);
        folder.write("AppSettings.ini", settings("False", "/old/logs"));
    }
    ~Program() {
        window.reset();
        ClearJobResults();
        ClearRunHistory();
        gTaskFile.reset();
        platform::setProgramFolder({});
        messageTimes() = {};
    }

    // Makes, loads and shows the window as the program's start does.
    frmMain& start() {
        // A second call makes a second window: the new one is built before the assignment destroys
        // the old one. deletingTheLastJobStopsTheTimer uses this to play a later start of the
        // program on the same folder.
        window = std::make_unique<frmMain>();
        // When load() returns false the window is not shown, yet the caller still gets it and can
        // ask isVisible() and isUnloaded(). Waiting until it is exposed matters to the tests that
        // click, measure or activate it straight afterwards.
        if (window->load()) {
            window->show();
            (void)QTest::qWaitForWindowExposed(window.get());
        }
        return *window;
    }
    // Searches all descendants by object name and type, and gives null when either does not match.
    // run() depends on that null to tell a button from a menu action, so an object renamed in the
    // window has to be renamed in the tests too.
    template <class T> T* control(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }
    std::string settingsText() const { return readFile(folder.file("AppSettings.ini")); }
    // The icon resource the one tray icon shows; 0 when there is none.
    int trayPicture() const { return tray.pictures.empty() ? 0 : tray.pictures.begin()->second; }
    // The tip of the one tray icon, or nullopt when there is none.
    std::optional<std::string> trayTip() const {
        // Looks at the first icon alone, which is enough while there is at most one;
        // neverMoreThanOneIcon holds the window to that. The nullopt keeps "no icon" apart from an
        // icon whose tip is empty.
        if (tray.icons.empty())
            return std::nullopt;
        return tray.icons.begin()->second;
    }

    TempDir folder;
    // The window is the folder's Ticklane, as the program's start makes it.
    std::optional<TicklaneLock> lock{std::in_place, folder.path()};
    RecordingMessageBox messages;
    FakeTimerService timers;
    FakeTray tray;
    FakeFolderPicker picker;
    RecordingProcessLauncher launcher;
    std::unique_ptr<frmMain> window;
};

// Runs one step the way a user does: a button is clicked, a tray menu item chosen.
void run(Program& program, const QString& step) {
    // The step is the object name of a control. Buttons are tried first and get a real mouse
    // click, so a disabled one ignores it, as the "End Timer cannot be pressed right after Load"
    // row of stateTable needs; a name that is no button is looked up as an action.
    if (auto* button = program.control<QPushButton>(step.toLatin1().constData())) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    auto* item = program.control<QAction>(step.toLatin1().constData());
    // Guards the use of item below against a misspelt step. A failed QVERIFY2 leaves just this
    // helper: the failure is recorded for the running test, but the caller goes on with its next
    // line.
    QVERIFY2(item, qPrintable(step));
    if (item->isEnabled())
        item->trigger();
}

} // namespace

class frmMainTest : public QObject {
    Q_OBJECT
private slots:
    void init() { program = std::make_unique<Program>(); }
    // The old Program must be gone before init() makes the next one. Were it replaced there
    // instead, its destructor would run after the new constructor and clear the program folder
    // just set, along with the global task file.
    void cleanup() { program.reset(); }

    void loadShowsTheJobsAndTheLogSettings();
    void rowKeepsItsStartAndWords_data();
    void rowKeepsItsStartAndWords();
    void missingTaskFileEndsBeforeTheWindowShows();
    void taskFileOfMoreJobsThanTheListHoldsIsRefused_data();
    void taskFileOfMoreJobsThanTheListHoldsIsRefused();
    void stateTable_data();
    void stateTable();
    void neverMoreThanOneIcon();
    void exitEndsEverything_data();
    void exitEndsEverything();
    void reloadThatCannotLoadKeepsTheScheduler_data();
    void reloadThatCannotLoadKeepsTheScheduler();
    void taskFileWithoutJobsOpensTheWindow_data();
    void taskFileWithoutJobsOpensTheWindow();
    void deletingTheLastJobStopsTheTimer();
    void endTimerWithoutSectionsChangesNothing();
    void endTimerDropsAPendingRetry();
    void logSwitch_data();
    void logSwitch();
    void folderChoice_data();
    void folderChoice();
    void logSettingsThatCannotBeSavedShowTheFile_data();
    void logSettingsThatCannotBeSavedShowTheFile();
    void trayDecoding_data();
    void trayDecoding();
    void traylessDesktopKeepsTheWindowMinimised();
    void minimisingWhileStoppedOnlyMinimises();
    void startFromTheTrayHidesAMinimisedWindow_data();
    void startFromTheTrayHidesAMinimisedWindow();
    void accessKeys_data();
    void accessKeys();
    void tickShowsTheNextItemOnTwoLines();
    void popupMenuItems();
    void modifyIniHidesTheWindowUntilTheEditorCloses();
    void aboutLeavesTheWindowUsable();
    void laterStartBringsTheProgramForward();
    void captionsFitAtLargerFonts_data();
    void captionsFitAtLargerFonts();
    void nextStartBesideEachJob();
    void tickReadsTheClockOnceAndSparesAHiddenList();
    void shownTicksKeepEveryRowAsAFreshLookWouldShowIt();
    void bigListIsBroughtUpInSlices();
    void runNow_data();
    void runNow();
    void runNowStartsTheRealProgram();
    void failedStartIsMarkedAndTold_data();
    void failedStartIsMarkedAndTold();
    void lastResultInTheRow_data();
    void lastResultInTheRow();
    void everySurfaceTellsAJobAlike_data();
    void everySurfaceTellsAJobAlike();
    void jobListByKeyboard();
    void badEndIsToldOncePerRun_data();
    void badEndIsToldOncePerRun();
    void resultOfAHiddenWindowTouchesOneRow();
    void showLastOutputWantsKeptOutput();
    void showLastOutputOpensTheNewestRun();
    void aRefusedOutputFolderIsToldOnceAndInTheTip();
    void historyOpensFromTheListsMenuForItsJob();
    void outputWindowShowsTheFileReadOnly_data();
    void outputWindowShowsTheFileReadOnly();
    void outputWindowOpensAtTheEndAndOffersTheOtherRuns();
    void failuresOfOneBurstAreOneMessage_data();
    void failuresOfOneBurstAreOneMessage();
    void missedStartsAreToldOnceFromTheTray();
    void oneTickIsOneMessageAndTheNextWaitsItsTurn();
    void resultsThatCannotBeWrittenAreToldOnce();
    void outsideEditIsLoaded_data();
    void outsideEditIsLoaded();
    void ownWritesAreNotLoadedAgain_data();
    void ownWritesAreNotLoadedAgain();
    void taskFileThatNoLongerLoadsKeepsTheJobs_data();
    void taskFileThatNoLongerLoadsKeepsTheJobs();

private:
    std::unique_ptr<Program> program;
};

// Loading fills the list and the log controls and stops there: no timer, no tray icon and no
// message box. The settings file is compared as a whole at the end, because setting the check box
// from code could otherwise count as a user's click and write the file.
void frmMainTest::loadShowsTheJobsAndTheLogSettings() {
    program->folder.write("AppSettings.ini", settings("True", "/var/log/ticklane"));
    frmMain& window = program->start();
    auto* jobs = program->control<QListView>("lstSections");
    QCOMPARE(jobs->model()->rowCount(), 2);
    QCOMPARE(rowData(jobs, 0).toString(), QStringLiteral("Morning note"));
    QCOMPARE(rowData(jobs, 1).toString(), QStringLiteral("Backup"));
    QVERIFY(program->control<QCheckBox>("chkCreateLog")->isChecked());
    QVERIFY(program->control<QPushButton>("cmdSelectFolder")->isEnabled());
    QCOMPARE(program->control<QLabel>("lblFolderPath")->text(),
             QStringLiteral("/var/log/ticklane"));
    QVERIFY(!window.isRunning());
    QVERIFY(program->tray.calls.empty());
    QVERIFY(program->timers.runningCount() == 0);
    QVERIFY(program->messages.shown.empty());
    // Ticking the box at load saves nothing and asks for no folder.
    QCOMPARE(program->settingsText(), settings("True", "/var/log/ticklane"));
    QVERIFY(program->picker.prompts.empty());
}

// A row keeps its start packed small; what it shows must be the start it was given.
void frmMainTest::rowKeepsItsStartAndWords_data() {
    // Each row is a start and the words expected for it, as seen from a Monday chosen in the test.
    // The three cover the last minute of a day, a change of year and 29 February, where a packed
    // date would most easily come back wrong.
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("words");
    QTest::newRow("later today") << 2026 << 12 << 21 << 23 << 59 << "today 11:59 PM";
    // Seen from Monday 28 December 2026 this Friday is four days ahead, so the bare weekday is
    // enough. The hour 0 must read as 12 AM.
    QTest::newRow("new year") << 2027 << 1 << 1 << 0 << 0 << "Fri 12:00 AM";
    // Seen from Monday 21 February 2028 this Tuesday is eight days ahead, more than a week, hence
    // "next Tue". Minute 30 of hour 12 must read as PM.
    QTest::newRow("leap day") << 2028 << 2 << 29 << 12 << 30 << "next Tue 12:30 PM";
}

void frmMainTest::rowKeepsItsStartAndWords() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QString, words);
    JobListModel rows{QIcon()};
    rows.append("Backup");
    struct CountedTips final : JobRowSource {
        void bringUpToDate(std::size_t) override {}
        QString tipOf(std::size_t) const override {
            ++tips;
            return QStringLiteral("why");
        }
        mutable int tips = 0;
    } source;
    rows.setSource(&source);
    const int& tips = source.tips;
    const platform::DateTime when{year, month, day, hour, minute, 0};
    // Said from a Monday on or before the start.
    const platform::DateTime from = year == 2026   ? platform::DateTime{2026, 12, 21, 0, 0, 0}
                                    : year == 2027 ? platform::DateTime{2026, 12, 28, 0, 0, 0}
                                                   : platform::DateTime{2028, 2, 21, 0, 0, 0};
    QVERIFY(rows.setNextWords(0, when, from));
    QVERIFY(rows.sameNextWords(0, when, from));
    QVERIFY(rows.row(0).when() == when);
    QCOMPARE(rows.data(rows.index(0), JobListModel::NextStartRole).toString(), words);
    QCOMPARE(tips, 0); // the tool tip is made only when it is asked for
    QCOMPARE(rows.data(rows.index(0), Qt::ToolTipRole).toString(), QStringLiteral("why"));
    QVERIFY(!rows.setNextWords(0, when, from));
    QVERIFY(rows.setNextWords(0, std::nullopt, from));
    QVERIFY(!rows.row(0).when());
    QCOMPARE(rows.data(rows.index(0), JobListModel::NextStartRole).toString(),
             QStringLiteral("never"));
}

// The file is removed after the fixture wrote it and before start(). load() then returns false, so
// the window is never shown, and one message box is all the user gets. A task file that is there
// but holds no jobs is treated differently, as taskFileWithoutJobsOpensTheWindow shows.
void frmMainTest::missingTaskFileEndsBeforeTheWindowShows() {
    std::filesystem::remove(program->folder.file("Ticklane.ini"));
    frmMain& window = program->start();
    QVERIFY(!window.isVisible());
    QVERIFY(window.isUnloaded());
    QCOMPARE(program->messages.shown.size(), std::size_t{1});
    QCOMPARE(program->messages.shown[0].title, std::string("File not found"));
}

// The rows stand on the two sides of the limit: 32,767 is 2 to the 15th less 1, the largest signed
// 16-bit number, and 32,768 is the first that does not fit.
void frmMainTest::taskFileOfMoreJobsThanTheListHoldsIsRefused_data() {
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("loads");
    QTest::newRow("32,767 jobs load") << 32767 << true;
    QTest::newRow("32,768 are refused") << 32768 << false;
}

// The section names of one file are counted with 16 bits while loading.
void frmMainTest::taskFileOfMoreJobsThanTheListHoldsIsRefused() {
    QFETCH(int, jobs);
    QFETCH(bool, loads);
    std::string tasks;
    // Gives sections J1, J2 and so on, so no two names are alike and the number of sections equals
    // the number of jobs. In the refused row J32768 is the one too many.
    for (int i = 1; i <= jobs; ++i)
        tasks += "[J" + std::to_string(i) + "]\nHasRunToday=False\n";
    program->folder.write("Ticklane.ini", tasks);
    frmMain& window = program->start();
    QCOMPARE(window.isVisible(), loads);
    if (loads) {
        QCOMPARE(program->control<QListView>("lstSections")->model()->rowCount(), jobs);
        QVERIFY(program->messages.shown.empty());
        return;
    }
    // A refusal is complete: the window counts as unloaded and one message box gives the reason.
    // No shortened list of the first 32,767 jobs is shown.
    QVERIFY(window.isUnloaded());
    QCOMPARE(program->messages.shown.size(), std::size_t{1});
    QCOMPARE(program->messages.shown[0].title, std::string("Unknown error"));
    // The text is compared in full, with its carriage returns and the full path of the task file,
    // so a change of wording in the program has to be made here as well.
    QCOMPARE(program->messages.shown[0].text,
             "An unknown error (#6) with the error description \r\n\"More than 32,767 section "
             "names in file '" +
                 program->folder.file("Ticklane.ini") + "'\"\r\noccurred.");
}

// Each row gives the steps to take from a freshly loaded window and the whole state expected
// afterwards. Values are matched to columns by position, so a new column needs a value at the same
// place in every row.
void frmMainTest::stateTable_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<bool>("endEnabled");
    QTest::addColumn<bool>("runningTicked");
    QTest::addColumn<bool>("runningEnabled");
    QTest::addColumn<QString>("runningCaption");
    QTest::addColumn<bool>("endItemEnabled");
    QTest::addColumn<QString>("tip"); // empty: no icon
    QTest::addColumn<int>("picture"); // the tray icon's resource; 0: no icon
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("timers");

    const QString running = QStringLiteral("Ticklane is running");
    const QString stopped = QStringLiteral("Ticklane is stopped");
    // A start hides the window into the tray without minimising it: a hidden window left
    // minimised comes back minimised again from the next restore.
    // clang-format off
    // No timer runs after Load: End Timer is not offered until one does.
    QTest::newRow("Load") << QStringList{}
        << true << false << false << true << "Start" << false << QString() << 0 << false << false << true << 0;
    // The button is disabled after loading, so the click must do nothing: the values are those of
    // the "Load" row, with no icon and no timer.
    QTest::newRow("End Timer cannot be pressed right after Load") << QStringList{"cmdEnd"}
        << true << false << false << true << "Start" << false << QString() << 0 << false << false << true << 0;
    // Starting changes everything at once: Start is disabled and End enabled, the menu item is
    // ticked and reads "Running", icon 101 appears with its tip, one timer runs, and the window is
    // hidden without being minimised.
    QTest::newRow("Start Timer") << QStringList{"cmdStart"}
        << false << true << true << false << "Running" << true << running << 101 << true << false << false << 1;
    // Ending puts the buttons and the menu back as they were after loading and shows the window
    // again. What stays is the tray icon, now with the stopped tip and picture 104 in place of
    // 101.
    QTest::newRow("End Timer from the tray") << QStringList{"cmdStart", "mpopEnd"}
        << true << false << false << true << "Start" << false << stopped << 104 << false << false << true << 0;
    // Reloading also starts the timer, even when it was stopped before, so the values equal those
    // of "Start Timer".
    QTest::newRow("Reload while stopped") << QStringList{"cmdReloadINI"}
        << false << true << true << false << "Running" << true << running << 101 << true << false << false << 1;
    // Reloading while the timer runs must leave one timer, not a second beside the first.
    QTest::newRow("Reload from the tray while running") << QStringList{"cmdStart", "mpopReloadINI"}
        << false << true << true << false << "Running" << true << running << 101 << true << false << false << 1;
    QTest::newRow("Start again from the tray") << QStringList{"cmdStart", "mpopEnd", "mpopRunning"}
        << false << true << true << false << "Running" << true << running << 101 << true << false << false << 1;
    QTest::newRow("Reload after End Timer") << QStringList{"cmdStart", "mpopEnd", "cmdReloadINI"}
        << false << true << true << false << "Running" << true << running << 101 << true << false << false << 1;
    // clang-format on
}

void frmMainTest::stateTable() {
    QFETCH(QStringList, steps);
    frmMain& window = program->start();
    for (const QString& step : steps)
        run(*program, step);

    // QTEST compares the value with the column of that name in the current row. That spares a
    // QFETCH for each column, but the name is a string checked at run time, not by the compiler.
    QTEST(program->control<QPushButton>("cmdStart")->isEnabled(), "startEnabled");
    QTEST(program->control<QPushButton>("cmdEnd")->isEnabled(), "endEnabled");
    const auto* runningItem = program->control<QAction>("mpopRunning");
    QTEST(runningItem->isChecked(), "runningTicked");
    QTEST(runningItem->isEnabled(), "runningEnabled");
    QTEST(runningItem->text(), "runningCaption");
    QTEST(program->control<QAction>("mpopEnd")->isEnabled(), "endItemEnabled");
    QTEST(QString::fromStdString(program->trayTip().value_or("")), "tip");
    QTEST(program->trayPicture(), "picture");
    QTEST(window.isRunning(), "running");
    QTEST(window.isMinimized(), "minimised");
    QTEST(window.isVisible(), "visible");
    QTEST(static_cast<int>(program->timers.runningCount()), "timers");
    // None of these steps has anything to complain of, so a message box here means a step took an
    // error path even if the state came out right.
    QVERIFY(program->messages.shown.empty());
}

// Walks through start, end and reload in mixed order, from running and from stopped. The icon
// appears with the first start and must then be changed in place: after each step there is exactly
// one. The timer may be absent after End Timer, hence at most one.
void frmMainTest::neverMoreThanOneIcon() {
    program->start();
    for (const char* step : {"cmdStart", "mpopEnd", "cmdStart", "mpopReloadINI", "mpopEnd",
                             "cmdReloadINI", "mpopReloadINI"}) {
        run(*program, QLatin1String(step));
        QCOMPARE(program->tray.icons.size(), std::size_t{1});
        QVERIFY(program->timers.runningCount() <= 1);
    }
}

// The steps are control names for run(), except "close", which is no control: the test turns it
// into a call of close(), as the window's close box would make.
void frmMainTest::exitEndsEverything_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("Exit button") << QStringList{"cmdExit"};
    QTest::newRow("Exit from the tray while running") << QStringList{"cmdStart", "mPopExit"};
    QTest::newRow("close box while running") << QStringList{"cmdStart", "close"};
    QTest::newRow("close box while stopped") << QStringList{"cmdStart", "mpopEnd", "close"};
}

void frmMainTest::exitEndsEverything() {
    QFETCH(QStringList, steps);
    frmMain& window = program->start();
    // Connected before the steps, because the signal comes while the last of them runs. It is
    // required at least once, not exactly once.
    QSignalSpy unloaded(&window, &frmMain::unloaded);
    for (const QString& step : steps) {
        if (step == QLatin1String("close"))
            window.close();
        else
            run(*program, step);
    }
    QVERIFY(window.isUnloaded());
    QVERIFY(!window.isVisible());
    QVERIFY(!unloaded.isEmpty());
    // An icon left in the tray would outlive the window it belongs to, and a timer left running
    // would go on starting jobs. Both must be gone whether the program ended by button, menu or
    // close box.
    QVERIFY(program->tray.icons.empty());
    QCOMPARE(program->timers.runningCount(), std::size_t{0});
}

// End Timer looks at the task file first. Without a section it gives a warning and changes nothing
// else: the timer goes on, and the window stays hidden in the tray.
void frmMainTest::endTimerWithoutSectionsChangesNothing() {
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    // Replaces the global task file behind the window's back, so the window still believes that it
    // runs with jobs. Its own handling of the last job being deleted is tested in
    // deletingTheLastJobStopsTheTimer.
    gTaskFile = std::make_unique<IniFile>(); // the editor took away the last job
    run(*program, QStringLiteral("mpopEnd"));
    QCOMPARE(program->messages.shown.size(), std::size_t{1});
    const auto& shown = program->messages.shown[0];
    QCOMPARE(shown.title, std::string("Missing data in INI file"));
    QCOMPARE(
        shown.text,
        std::string("No Sections are defined in the INI file.\r\nTicklane cannot start a timer."));
    QVERIFY(shown.icon == platform::MsgIcon::Warning);
    QVERIFY(window.isRunning());
    QVERIFY(!window.isVisible());
    QCOMPARE(program->timers.runningCount(), std::size_t{1});
}

// End Timer means no start comes: a retry pending goes, and the row no longer promises it.
void frmMainTest::endTimerDropsAPendingRetry() {
    program->start();
    run(*program, QStringLiteral("cmdStart"));
    const platform::DateTime now = platform::clock().now();
    RecordJobStarted("Backup", now);
    RecordJobEnded("Backup", now, now, JobResult::Kind::Exited, 23, {}, 1, 3, AddSeconds(now, 60));
    AddPendingRetry({"Backup", AddSeconds(now, 60), {"retry", std::nullopt, 2}, 3});
    run(*program, QStringLiteral("mpopEnd"));
    QVERIFY(PendingRetryOf("Backup") == nullptr);
    QVERIFY(!LastResultOf("Backup")->retryAt);
    auto* jobs = program->control<QListView>("lstSections");
    int row = 0;
    while (row < jobs->model()->rowCount() && rowData(jobs, row).toString() != "Backup")
        ++row;
    QCOMPARE(rowData(jobs, row, frmMain::ResultRole).toString(), QStringLiteral("exit code 23"));
    ClearRunControl();
}

namespace {
// "@logs" stands for an existing log folder, "@home" for the home folder.
QString expanded(QString text, const TempDir& logs) {
    // Works on its own copy of the text. The marks are needed because the data functions fill
    // their tables before the test has made its temporary log folder, whose path is not known
    // until then. Text without a mark comes back unchanged.
    return text.replace(QLatin1String("@logs"), QString::fromStdString(logs.path()))
        .replace(QLatin1String("@home"), QDir::homePath());
}
} // namespace

// Each row goes from the settings file before the click, through the picker's answer, to the
// controls and the file afterwards. The folders the picker opened in are part of the result, so a
// picker that opens when it should not, or in the wrong place, is noticed.
void frmMainTest::logSwitch_data() {
    QTest::addColumn<QString>("before"); // AppSettings.ini
    QTest::addColumn<QString>("answer"); // the picker's; empty: a cancel
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("folderButton");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("openedIn"); // every folder the picker opened in

    const auto text = [](const char* createLog, const char* folder) {
        return QString::fromStdString(settings(createLog, folder));
    };
    QTest::newRow("ticking asks for the folder, opened in the saved one; a pick logs there")
        << text("False", "@logs") << "/home/me/ticklane logs" << true << true
        << "/home/me/ticklane logs" << text("True", "/home/me/ticklane logs")
        << QStringList{"@logs"};
    QTest::newRow("ticking and cancelling leaves it unticked and saves nothing")
        << text("False", "@logs") << "" << false << false << "(none specified)"
        << text("False", "@logs") << QStringList{"@logs"};
    // The saved folder "/old/logs" does not exist, so the picker cannot open there and falls back
    // to the home folder. The cancel must leave even this stale path in the file as it was.
    QTest::newRow("a saved folder that is gone: opened in the home folder")
        << text("False", "/old/logs") << "" << false << false << "(none specified)"
        << text("False", "/old/logs") << QStringList{"@home"};
    // Unticking rewrites CreateLog alone: the folder stays in the file, though the label no longer
    // shows it. The next tick can then open the picker in that folder, as the first row does.
    QTest::newRow("unticking saves False and asks nothing")
        << text("True", "@logs") << "" << false << false << "(none specified)"
        << text("False", "@logs") << QStringList{};
}

void frmMainTest::logSwitch() {
    QFETCH(QString, before);
    QFETCH(QString, answer);
    const TempDir logs;
    // Written before start(), so that the box has the row's state by the time it is clicked; the
    // click then turns it the other way.
    program->folder.write("AppSettings.ini", expanded(before, logs).toStdString());
    program->start();
    // Queued before the click, because the picker is asked while the click is being handled. An
    // empty answer stands for a cancel. In the row that unticks the box the answer stays unused.
    program->picker.answers.push_back(answer.toStdString());
    auto* box = program->control<QCheckBox>("chkCreateLog");
    QTest::mouseClick(box, Qt::LeftButton);

    QTEST(box->isChecked(), "ticked");
    QTEST(program->control<QPushButton>("cmdSelectFolder")->isEnabled(), "folderButton");
    QTEST(program->control<QLabel>("lblFolderPath")->text(), "shown");
    QFETCH(QString, saved);
    QCOMPARE(QString::fromStdString(program->settingsText()), expanded(saved, logs));
    QFETCH(QStringList, openedIn);
    std::vector<std::string> expected;
    for (const QString& folder : openedIn)
        expected.push_back(expanded(folder, logs).toStdString());
    // Holds one entry for each time the picker opened. For the row that unticks the box the
    // expected list is empty, which shows that no folder was asked for.
    QCOMPARE(program->picker.startFolders, expected);
    QVERIFY(program->messages.shown.empty());
}

// Logging is on to begin with in both rows. A cancel here does more than keep the old folder: it
// unticks the box, disables the button and saves CreateLog=False, while FolderPath stays in the
// file.
void frmMainTest::folderChoice_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("folderButton");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");

    QTest::newRow("a folder") << "/home/me/ticklane logs" << true << true
                              << "/home/me/ticklane logs"
                              << QString::fromStdString(settings("True", "/home/me/ticklane logs"));
    QTest::newRow("a cancel switches logging off")
        << "" << false << false << "(none specified)"
        << QString::fromStdString(settings("False", "@logs"));
}

void frmMainTest::folderChoice() {
    QFETCH(QString, answer);
    const TempDir logs;
    program->folder.write("AppSettings.ini", settings("True", logs.path()));
    frmMain& window = program->start();
    program->picker.answers.push_back(answer.toStdString());
    QTest::mouseClick(program->control<QPushButton>("cmdSelectFolder"), Qt::LeftButton);

    // The prompt is compared as it stands, with its two spaces before "the log files". The list
    // must hold this one entry, so one click opens the picker once.
    QCOMPARE(program->picker.prompts,
             std::vector<std::string>{"Please select a new location for  the log files."});
    // The picker must be given the main window as its owner, so that the dialog belongs to it and
    // not to the desktop.
    QCOMPARE(program->picker.owners, std::vector<QWidget*>{&window});
    // In the folder shown.
    QCOMPARE(program->picker.startFolders, std::vector<std::string>{logs.path()});
    QTEST(program->control<QCheckBox>("chkCreateLog")->isChecked(), "ticked");
    QTEST(program->control<QPushButton>("cmdSelectFolder")->isEnabled(), "folderButton");
    QTEST(program->control<QLabel>("lblFolderPath")->text(), "shown");
    QFETCH(QString, saved);
    QCOMPARE(QString::fromStdString(program->settingsText()), expanded(saved, logs));
}

// A change of the log settings that the file refuses (read-only here) leaves the window
// showing the file, not the change, and says why once.
void frmMainTest::logSettingsThatCannotBeSavedShowTheFile_data() {
    QTest::addColumn<QString>("before"); // AppSettings.ini, made read-only
    QTest::addColumn<QString>("click");  // chkCreateLog or cmdSelectFolder
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("shown");

    const auto text = [](const char* createLog) {
        return QString::fromStdString(settings(createLog, "@logs"));
    };
    QTest::newRow("a new folder: the folder on disk stays")
        << text("True") << "cmdSelectFolder" << true << "@logs";
    QTest::newRow("a tick and a folder: logging stays off")
        << text("False") << "chkCreateLog" << false << "(none specified)";
    QTest::newRow("an untick: logging stays on") << text("True") << "chkCreateLog" << true << "@logs";
}

void frmMainTest::logSettingsThatCannotBeSavedShowTheFile() {
    QFETCH(QString, before);
    QFETCH(QString, click);
    const TempDir logs;
    const std::string path =
        program->folder.write("AppSettings.ini", expanded(before, logs).toStdString());
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    program->start();
    program->picker.answers.push_back("/home/me/new logs");
    QTest::mouseClick(program->control<QWidget>(click.toLatin1().constData()), Qt::LeftButton);

    QTEST(program->control<QCheckBox>("chkCreateLog")->isChecked(), "ticked");
    QTEST(program->control<QPushButton>("cmdSelectFolder")->isEnabled(), "ticked");
    QFETCH(QString, shown);
    QCOMPARE(program->control<QLabel>("lblFolderPath")->text(), expanded(shown, logs));
    QCOMPARE(QString::fromStdString(program->settingsText()), expanded(before, logs));
    QCOMPARE(program->messages.shown.size(), std::size_t{1});
    QCOMPARE(program->messages.shown[0].title, std::string("Log settings not saved"));
    QCOMPARE(program->messages.shown[0].text,
             std::string("AppSettings.ini cannot be written (Permission denied).\r\n\r\n"
                         "The log settings stay as AppSettings.ini holds them."));
}

// The numbers are the mouse messages an icon in the tray passes on. Those for the left button's
// release and double click bring the window back, the context click opens the menu, and the rest
// of the rows must do nothing.
void frmMainTest::trayDecoding_data() {
    QTest::addColumn<uint>("mouseMessage");
    QTest::addColumn<bool>("restores");
    QTest::addColumn<bool>("opensMenu");
    QTest::newRow("512 mouse moving over the icon") << 512u << false << false;
    QTest::newRow("513 left button pressed") << 513u << false << false;
    QTest::newRow("514 left click") << 514u << true << false;
    QTest::newRow("515 double click") << 515u << true << false;
    QTest::newRow("516 right button pressed") << 516u << false << false;
    QTest::newRow("517 context click") << 517u << false << true;
    QTest::newRow("518 right double click") << 518u << false << false;
    QTest::newRow("520 middle click") << 520u << false << false;
}

void frmMainTest::trayDecoding() {
    QFETCH(uint, mouseMessage);
    QFETCH(bool, restores);
    QFETCH(bool, opensMenu);
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    // Starting hid the window. If it is visible further on, the mouse message brought it back.
    QVERIFY(!window.isVisible());

    program->tray.mouse(mouseMessage);
    auto* menu = program->control<QMenu>("mPopupSys");
    // The menu may open a moment after the message, so it is waited for in the row that expects
    // it. The comparison that follows then covers the other rows, where it must be closed.
    if (opensMenu)
        QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->isVisible(), opensMenu);
    QCOMPARE(window.isVisible(), restores);
    QVERIFY(!window.isMinimized());
    // An open popup menu takes the mouse and the keyboard, so it is closed before the test goes
    // on.
    menu->close();
    // A click on a shown window leaves it shown.
    if (restores) {
        // The window is already shown at this point. The same message again must not work as a
        // switch that hides or minimises it.
        program->tray.mouse(mouseMessage);
        QVERIFY(window.isVisible() && !window.isMinimized());
    }
}

void frmMainTest::traylessDesktopKeepsTheWindowMinimised() {
    // Without a tray there would be no icon to click, and a hidden window could not be brought
    // back. Starting then minimises the window, which Qt still counts as visible.
    program->tray.hasTray = false;
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    QVERIFY(window.isRunning());
    QVERIFY(window.isMinimized());
    QVERIFY(window.isVisible());
    QCOMPARE(program->timers.runningCount(), std::size_t{1});
}

// What minimising does depends on the timer: while it is stopped the window stays reachable as a
// minimised window, and while it runs the window goes into the tray. isVisible() tells the two
// apart, since Qt counts a minimised window as visible.
void frmMainTest::minimisingWhileStoppedOnlyMinimises() {
    frmMain& window = program->start();
    window.showMinimized();
    QVERIFY(window.isMinimized());
    QVERIFY(window.isVisible());
    // While running, minimising hides it again after a restore.
    run(*program, QStringLiteral("cmdStart"));
    // The start has already hidden the window, so it is brought back first; otherwise the last
    // check would pass without the minimising having done anything.
    window.restore();
    QVERIFY(window.isVisible());
    window.setWindowState(Qt::WindowMinimized); // as the minimise button does
    QVERIFY(!window.isVisible());
}

void frmMainTest::startFromTheTrayHidesAMinimisedWindow_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Start") << "mpopRunning";
    QTest::newRow("Reload") << "mpopReloadINI";
}

// The window already minimised when the timer starts goes into the tray all the same,
// and one click on the icon brings it back.
void frmMainTest::startFromTheTrayHidesAMinimisedWindow() {
    QFETCH(QString, command);
    frmMain& window = program->start();
    // The tray icon first appears when the timer starts. Starting and ending once gives a stopped
    // program with an icon and a menu, which is where this case can arise.
    run(*program, QStringLiteral("cmdStart"));
    run(*program, QStringLiteral("mpopEnd"));
    window.showMinimized();
    run(*program, command);
    QVERIFY(window.isRunning());
    QVERIFY(!window.isVisible());
    program->tray.mouse(platform::WM_LBUTTONUP);
    // One click must bring the window back in its normal state. Had the start left the minimised
    // state on the hidden window, it would come back minimised.
    QVERIFY(window.isVisible() && !window.isMinimized());
}

// The keys are capital letters because Qt's key codes for the letters equal their capital ASCII
// codes, which makes the cast in the test valid.
void frmMainTest::accessKeys_data() {
    QTest::addColumn<char>("key");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("unloaded");
    QTest::newRow("Alt+T starts the timer") << 'T' << true << false;
    QTest::newRow("Alt+L reloads") << 'L' << true << false;
    QTest::newRow("Alt+X exits") << 'X' << false << true;
}

void frmMainTest::accessKeys() {
    QFETCH(char, key);
    frmMain& window = program->start();
    // Access keys are matched in the active window alone, so the test waits until this one is
    // active before it sends a key.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Through the window system, where access keys are looked up.
    QTest::keyClick(window.windowHandle(), static_cast<Qt::Key>(key), Qt::AltModifier);
    // An access key presses its button visibly, and clicks it a moment later.
    QFETCH(bool, running);
    QFETCH(bool, unloaded);
    QTRY_COMPARE(window.isRunning(), running);
    // For T and L this is false from the start and must stay so after the timer has begun to run.
    // For X the wait matters, because the unloading comes with the delayed click.
    QTRY_COMPARE(window.isUnloaded(), unloaded);
}

void frmMainTest::tickShowsTheNextItemOnTwoLines() {
    // Made before start(), since loading already works out the next starts from the clock. 8:27 is
    // near enough to 8:30 for a tick to announce the job.
    FakeClock clock({2026, 12, 21, 8, 27, 0}); // a Monday, three minutes before the job
    frmMain& window = program->start();
    auto* next = program->control<QLabel>("lblNextExecute");
    auto* soonest = program->control<QLabel>("lblSoonest");
    // While no job is near, the soonest job stands in its place.
    QCOMPARE(soonest->text(), QStringLiteral("Morning note,\ntoday 8:30 AM"));
    QVERIFY(soonest->isVisible());
    run(*program, QStringLiteral("cmdStart"));
    program->timers.fireAll();
    // 8:30 less 8:27 gives the 3 minutes. The job's flag in the file says that it has run, yet its
    // start is still ahead today, so it is announced and later started.
    QCOMPARE(next->text(), QStringLiteral("\"Morning note\"\n  in about 3 minutes."));
    window.restore();
    // The label has two lines of text, so the height it needs is compared with the height it has.
    // The two labels share one place: while a job is near, the soonest job is hidden.
    QVERIFY(next->sizeHint().height() <= next->height());
    QVERIFY(next->isVisible() && soonest->isHidden());

    clock.set({2026, 12, 21, 8, 30, 5});
    program->timers.fireAll();
    // Five seconds past 8:30 the tick has started the job. The announcement empties, and the
    // soonest job comes back with the next one in time, Backup at 5 PM.
    QCOMPARE(next->text(), QString());
    QCOMPARE(soonest->text(), QStringLiteral("Backup,\ntoday 5:00 PM"));
    QVERIFY(soonest->isVisible());
    QVERIFY(soonest->sizeHint().width() <= soonest->width());
    QCOMPARE(program->launcher.started.size(), std::size_t{1});
    QVERIFY(readFile(program->folder.file("Ticklane.ini")).find("HasRunToday=True") !=
            std::string::npos);
}

void frmMainTest::popupMenuItems() {
    program->start();
    const auto* menu = program->control<QMenu>("mPopupSys");
    QCOMPARE(menu->title(), QStringLiteral("&Systray"));
    QStringList captions;
    for (const QAction* item : menu->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    // The timer is stopped after load.
    QCOMPARE(captions, (QStringList{"Start", "-", "Re&load Ticklane.ini", "&Restore Window",
                                    "&History...", "-", "&End Timer", "E&xit Ticklane"}));
}

namespace {
// The open top-level window of that class, or nullptr.
template <class Window> Window* openWindow() {
    // Goes through all top-level windows of the application, as the editor and the about box are
    // not held by the test. The cast gives null for windows of another class, and the visibility
    // check passes over one that was closed but is not yet deleted.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Window*>(window); found && found->isVisible())
            return found;
    return nullptr;
}
} // namespace

void frmMainTest::modifyIniHidesTheWindowUntilTheEditorCloses() {
    frmMain& window = program->start();
    QTest::mouseClick(program->control<QPushButton>("cmdModifyINI"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    auto* editor = openWindow<frmIniSettings>();
    QVERIFY(editor);
    // The list emptied as a load of no jobs would leave it: the editor's close fills it.
    TellObservers([](EngineObserver& observer) { observer.jobsLoaded({}); });
    QCOMPARE(program->control<QListView>("lstSections")->model()->rowCount(), 0);
    editor->close();
    QVERIFY(window.isVisible());
    QCOMPARE(program->control<QListView>("lstSections")->model()->rowCount(), 2);
}

// The click returns while the about box is still open, and the main window stays visible with its
// buttons enabled. That is what sets it apart from the editor, which hides the main window.
void frmMainTest::aboutLeavesTheWindowUsable() {
    frmMain& window = program->start();
    QTest::mouseClick(program->control<QPushButton>("cmdAbout"), Qt::LeftButton);
    auto* about = openWindow<frmAbout>();
    QVERIFY(about);
    QVERIFY(window.isVisible());
    QVERIFY(program->control<QPushButton>("cmdStart")->isEnabled());
    about->close();
}

void frmMainTest::laterStartBringsTheProgramForward() {
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    // A later start of the program while this one sits in the tray must show the window without
    // touching the timer.
    window.bringForward();
    QVERIFY(window.isVisible() && !window.isMinimized());
    QVERIFY(window.isRunning());
    // With the editor open, the editor comes forward and the main window stays hidden.
    QTest::mouseClick(program->control<QPushButton>("cmdModifyINI"), Qt::LeftButton);
    window.bringForward();
    QVERIFY(!window.isVisible());
    auto* editor = openWindow<frmIniSettings>();
    QVERIFY(editor);
    // Closed by the test itself, so that no editor is left open when cleanup() destroys the main
    // window.
    editor->close();
}

void frmMainTest::captionsFitAtLargerFonts_data() {
    QTest::addColumn<double>("points");
    QTest::newRow("8 point") << 8.0;
    QTest::newRow("11 point") << 11.0;
    QTest::newRow("20 point") << 20.0;
}

void frmMainTest::captionsFitAtLargerFonts() {
    QFETCH(double, points);
    // The font belongs to the application and not to the window, so it is kept here and set again
    // at the end. Otherwise the tests that follow would run at the last size tried.
    const QFont previous = QApplication::font();
    QFont font = previous;
    font.setPointSizeF(points);
    // Set before start(), so that the window is built and laid out with this font and does not
    // meet it as a later change.
    QApplication::setFont(font);
    program->start();
    const QFontMetrics metrics(font);
    for (auto* button : program->window->findChildren<QPushButton*>()) {
        QString text = button->text();
        if (text.isEmpty())
            continue;
        // The & marks the access key and is not drawn: "E&xit" is as wide as "Exit". Measuring it
        // would ask for more room than the button needs.
        text.remove(QLatin1Char('&'));
        QVERIFY2(metrics.horizontalAdvance(text) < button->width(), qPrintable(text));
        QVERIFY2(metrics.height() < button->height(), qPrintable(text));
    }
    for (const char* name : {"Label1", "lblFolderPath"}) {
        const auto* label = program->control<QLabel>(name);
        QVERIFY2(label->sizeHint().width() <= label->width(), name);
        QVERIFY2(label->sizeHint().height() <= label->height(), name);
    }
    QApplication::setFont(previous);
}

namespace {

// The shown next start of each row, and its tool tip.
QStringList nextStarts(const Program& program) {
    // One entry for each row, in the order of the list. Tests compare the whole list, so an extra
    // or a missing row shows as well as a wrong start.
    QStringList shown;
    const auto* jobs = program.control<QListView>("lstSections");
    for (int i = 0; i < jobs->model()->rowCount(); ++i)
        shown << rowData(jobs, i, frmMain::NextStartRole).toString();
    return shown;
}

QStringList jobNames(const Program& program) {
    QStringList names;
    const auto* jobs = program.control<QListView>("lstSections");
    for (int i = 0; i < jobs->model()->rowCount(); ++i)
        names << rowData(jobs, i).toString();
    return names;
}

// Opens the job list's context menu on that row, as a right click does.
QMenu* openJobMenu(Program& program, int row) {
    // Sends the event straight to the list's viewport at the middle of the row, in both the
    // viewport's and the screen's coordinates. The row must be laid out for this, so the window
    // has to be shown. Callers wait for the returned menu to become visible before they use it.
    auto* jobs = program.control<QListView>("lstSections");
    const QPoint at = jobs->visualRect(jobs->model()->index(row, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, jobs->viewport()->mapToGlobal(at));
    QApplication::sendEvent(jobs->viewport(), &click);
    return program.control<QMenu>("mPopupJob");
}

// Replaces the task file as a careful editor saves: a new file renamed over the old.
void renameOver(const TempDir& folder, const std::string& text) {
    // The new file is written in the same folder, which makes the rename a plain replacement with
    // no moment at which the name is missing. Afterwards the name stands for another file than
    // before, so a watch on the old file alone would see no later change.
    const std::string fresh = folder.write("Ticklane.ini.new", text);
    std::filesystem::rename(fresh, folder.file("Ticklane.ini"));
}

// Built from kTasks, which is defined above it: constants in one file are initialised in the order
// in which they stand, so this one must stay below. The extra third job shows whether an edit was
// loaded.
const std::string kThreeJobs = kTasks + "[Added]\nCommandLine=true\nTuesday=9:00 AM\n"
                                        "HasRunToday=False\n";

// A task file of COUNT jobs, "Job 1" on, each due on Mondays at 5:00 PM and not yet run.
std::string alikeJobs(int count) {
    // The job numbered n stands in row n - 1 of the list, so "Job 150" is row 149. Since all are
    // due at the same time, all rows must show the same words.
    std::string tasks;
    for (int i = 1; i <= count; ++i)
        tasks += "[Job " + std::to_string(i) + "]\nCommandLine=true\nMonday=5:00 PM\n" +
                 "HasRunToday=False\n";
    return tasks;
}

// The model behind the job list, null when it is not the window's own.
const JobListModel* jobListModel(const Program& program) {
    return dynamic_cast<const JobListModel*>(program.control<QListView>("lstSections")->model());
}

} // namespace

namespace {

// A clock that counts how often it is read.
class CountingClock final : public platform::Clock {
public:
    // Puts itself in as the program's clock and takes itself out when destroyed. The clock is a
    // local of the test, and the window lives on until cleanup(), so without the second step the
    // window would be left with a pointer to a clock that is gone.
    explicit CountingClock(platform::DateTime start) : now_(start) { platform::setClock(this); }
    ~CountingClock() override { platform::setClock(nullptr); }
    platform::DateTime now() const override {
        ++readings;
        return now_;
    }
    // Goes through now(), so a reading of the local time is counted too and cannot slip past the
    // test.
    platform::LocalTime local() const override { return {now(), 0}; }
    void set(platform::DateTime value) { now_ = value; }
    // Mutable because now() is const and still has to count.
    mutable int readings = 0;

private:
    platform::DateTime now_;
};

} // namespace

void frmMainTest::tickReadsTheClockOnceAndSparesAHiddenList() {
    CountingClock clock({2026, 12, 21, 12, 0, 0}); // a Monday
    program->folder.write("Ticklane.ini", alikeJobs(20));
    frmMain& window = program->start();
    const auto* rows = jobListModel(*program);
    QVERIFY(rows);
    // Watches what the model tells its view. Together with the model's own count of calls it
    // separates work done on a row from a change announced to the view.
    QSignalSpy rowChanges(rows, &QAbstractItemModel::dataChanged);

    // Shown: one reading serves the tick and every row, no row that reads the same is
    // told to the view again, and with no start come and no flag written no row is even
    // looked at.
    StartTickTimer();
    // Loading has read the clock as well, so the count starts again from 0 just before the tick.
    // The model's calls are noted for the same reason and compared with the count after the tick.
    clock.readings = 0;
    const std::size_t shownCalls = rows->calls();
    program->timers.fireAll();
    QCOMPARE(clock.readings, 1);
    QCOMPARE(rowChanges.count(), 0);
    QCOMPARE(rows->calls(), shownCalls);
    QCOMPARE(nextStarts(*program), QStringList(20, QStringLiteral("today 5:00 PM")));

    // Hidden: a tick touches no row; they are brought up to date once shown.
    run(*program, QStringLiteral("cmdStart"));
    QVERIFY(!window.isVisible());
    const std::size_t calls = rows->calls();
    // An hour past the 5 PM start of all twenty jobs, so the words in every row are out of date
    // while the window is hidden.
    clock.set({2026, 12, 21, 18, 0, 0});
    program->timers.fireAll();
    QCOMPARE(rows->calls(), calls);
    window.restore();
    QVERIFY(window.isVisible());
    // Restoring brings the rows up to date: today's start has gone by, and the next is the Monday
    // a week later.
    QCOMPARE(nextStarts(*program), QStringList(20, QStringLiteral("next Mon 5:00 PM")));
}

// A shown window works out again only the rows whose start went by or whose flag the tick
// wrote: tick by tick across a re-arm, two starts and the next day, every row and the
// soonest job read as they would worked out from scratch.
void frmMainTest::shownTicksKeepEveryRowAsAFreshLookWouldShowIt() {
    // The jobs cover the cases a tick has to tell apart: a flag that must be cleared before the
    // start, one that is ready, none at all, a start after midnight, and a day not reached here.
    FakeClock clock({2026, 12, 21, 23, 50, 0}); // a Monday, ten minutes before midnight
    program->folder.write("Ticklane.ini",
                          "[Ran already]\nCommandLine=true\nMonday=11:53 PM\n"
                          "Tuesday=11:53 PM\nHasRunToday=True\n"
                          "[Ready]\nCommandLine=true\nMonday=11:53 PM\nHasRunToday=False\n"
                          "[No flag]\nCommandLine=true\nMonday=11:55 PM\n"
                          "[After midnight]\nCommandLine=true\nTuesday=12:01 AM\n"
                          "HasRunToday=True\n"
                          "[Wednesdays]\nCommandLine=true\nWednesday=9:00 AM\n"
                          "HasRunToday=False\n");
    frmMain& window = program->start();
    // Starts the timer without the Start button, which would hide the window. The ticks must meet
    // a shown list, as a hidden one is not touched.
    StartTickTimer();
    const auto* soonest = program->control<QLabel>("lblSoonest");
    QSignalSpy rowChanges(program->control<QListView>("lstSections")->model(),
                          &QAbstractItemModel::dataChanged);
    for (int tick = 0; tick < 30; ++tick) { // 12.5 minutes, past midnight
        // Tick 8 comes 200 seconds after 11:50 PM, at 11:53:20, and is the first past 11:53. The
        // last, tick 29, comes after 725 seconds, at 12:02:05 AM on the 22nd, so the 12:01 AM
        // start falls within the run.
        clock.set(AddSeconds(platform::DateTime{2026, 12, 21, 23, 50, 0}, 25 * tick));
        rowChanges.clear();
        program->timers.fireAll();
        // Until the day turns, the view hears of each changed row alone.
        if (LastTickTime().day == 21)
            for (const QList<QVariant>& change : rowChanges)
                QCOMPARE(change[0].toModelIndex(), change[1].toModelIndex());
        QVERIFY(window.isVisible());
        // The time the tick itself worked with. The expected words must be made from the same
        // moment, or they could differ from the rows near a minute or at midnight.
        const platform::DateTime now = LastTickTime();
        QStringList fresh;
        std::optional<std::pair<platform::DateTime, QString>> first;
        // The task file counts its jobs from 1, unlike the rows of the list. Each next start is
        // worked out here from the job as it now stands in memory, with nothing taken from the
        // model, so a row that was wrongly left alone would differ.
        for (std::int32_t i = 1; i <= gTaskFile->Count(); ++i) {
            iniSection& job = gTaskFile->Item(i);
            const NextStart next = NextStartOf(JobTimesOf(job), now);
            fresh << QString::fromStdString(NextStartWords(next, now));
            // With the plain "less than" the first job in the file wins when two are due at once:
            // at 11:50 PM both "Ran already" and "Ready" are due at 11:53, and "Ran already" is
            // the one expected.
            if (next.when && (!first || *next.when < first->first))
                first = {{*next.when, QString::fromStdString(job.Name) + ",\n" + fresh.back()}};
        }
        const QString when = QString::fromStdString(DefaultDateTimeText(now));
        QCOMPARE(nextStarts(*program), fresh);
        // The label is hidden while an announced job stands in its place, so its text is compared
        // just when it is visible.
        if (soonest->isVisible())
            QVERIFY2(first && soonest->text() == first->second, qPrintable(when));
    }
    // The three jobs due in those minutes started, each once.
    QCOMPARE(program->launcher.started.size(), std::size_t{3});
}

// A big list is brought up to date in slices, one event each, so that the window shows
// before its last row is looked at: a row read meanwhile reads as it will, a tick in the
// middle starts over, and the soonest job (the last one here) is told once all are seen.
void frmMainTest::bigListIsBroughtUpInSlices() {
    FakeClock clock({2026, 12, 21, 12, 0, 0}); // a Monday
    constexpr int kJobs = 3 * 4096 + 2;
    program->folder.write("Ticklane.ini", alikeJobs(kJobs - 1) +
                                              "[Soonest]\nCommandLine=true\nMonday=1:00 PM\n"
                                              "HasRunToday=False\n");
    program->window = std::make_unique<frmMain>();
    QVERIFY(program->window->load());
    program->window->show();
    const auto* soonest = program->control<QLabel>("lblSoonest");
    const auto* jobs = program->control<QListView>("lstSections");
    QVERIFY(!soonest->isVisible());
    QCOMPARE(rowData(jobs, kJobs - 1, frmMain::NextStartRole).toString(),
             QStringLiteral("today 1:00 PM"));
    QCOMPARE(rowData(jobs, kJobs - 2, frmMain::NextStartRole).toString(),
             QStringLiteral("today 5:00 PM"));

    StartTickTimer();
    QCoreApplication::processEvents(); // one slice or a few, not all
    clock.set({2026, 12, 21, 12, 0, 25});
    program->timers.fireAll();
    QTRY_VERIFY(soonest->isVisible());
    QCOMPARE(soonest->text(), QStringLiteral("Soonest,\ntoday 1:00 PM"));
    QStringList expected(kJobs - 1, QStringLiteral("today 5:00 PM"));
    expected << QStringLiteral("today 1:00 PM");
    QCOMPARE(nextStarts(*program), expected);

    // The soonest start comes and goes (an hour on: all rows again, in slices): the next
    // soonest, the first in file order, follows.
    clock.set({2026, 12, 21, 13, 0, 5});
    program->timers.fireAll();
    QCOMPARE(program->launcher.started.size(), std::size_t{1});
    QTRY_COMPARE(soonest->text(), QStringLiteral("Job 1,\ntoday 5:00 PM"));
    QCOMPARE(rowData(jobs, kJobs - 1, frmMain::NextStartRole).toString(),
             QStringLiteral("next Mon 1:00 PM"));
}

void frmMainTest::nextStartBesideEachJob() {
    FakeClock clock({2026, 12, 21, 12, 0, 0}); // a Monday
    program->folder.write(
        "Ticklane.ini", "[Morning note]\nCommandLine=true\n"
                        "Monday=8:30:00 AM\nHasRunToday=True\n"
                        "[Backup]\nCommandLine=true\nMonday=5:00 PM\n"
                        "Tuesday=5:00 PM\nHasRunToday=False\n"
                        "[Paused]\nCommandLine=true\nMonday=\n"
                        "HasRunToday=False\n"
                        "[No flag]\nCommandLine=true\nMonday=9:00 AM\n"
                        "[A job whose description is longer than the list can show in its width]\n"
                        "CommandLine=true\nMonday=9:00 AM\nHasRunToday=False\n");
    program->start();
    // It is Monday noon. 8:30 and 9:00 AM have gone by, which gives next Monday; 5 PM is still
    // ahead today. "Paused" has an empty Monday and "No flag" lacks HasRunToday, so both read
    // "never".
    QCOMPARE(nextStarts(*program), (QStringList{"next Mon 8:30 AM", "today 5:00 PM", "never",
                                                "never", "next Mon 9:00 AM"}));
    const auto* jobs = program->control<QListView>("lstSections");
    // A long description gives way: every row, and so its next start, fits the list.
    QVERIFY(jobs->fontMetrics().horizontalAdvance(rowData(jobs, 4).toString()) >
            jobs->viewport()->width());
    // The row with the overlong name is the one that could be too wide. If it were, the list would
    // scroll sideways and the next starts at the right edge would be out of sight.
    for (int i = 0; i < jobs->model()->rowCount(); ++i)
        QVERIFY(jobs->visualRect(jobs->model()->index(i, 0)).right() <= jobs->viewport()->width());
    QCOMPARE(rowData(jobs, 0, Qt::ToolTipRole).toString(), QString());
    // A job that never starts has to say why, and the two reasons differ: here no weekday has a
    // time, while the row after it lacks the flag. An ordinary row has no tool tip.
    QCOMPARE(rowData(jobs, 2, Qt::ToolTipRole).toString(), QStringLiteral("no weekday has a time"));
    QVERIFY(rowData(jobs, 3, Qt::ToolTipRole).toString().contains(QLatin1String("HasRunToday")));
    QCOMPARE(rowData(jobs, 1).toString(), QStringLiteral("Backup")); // the caption stays the name

    // A tick that starts a job moves its next start on, with no refresh of its own.
    run(*program, QStringLiteral("cmdStart"));
    // Five seconds past Backup's start. Its Monday time is used up, and its next one is Tuesday at
    // 5 PM, so the row changes from today to tomorrow.
    clock.set({2026, 12, 21, 17, 0, 5});
    program->timers.fireAll();
    QCOMPARE(program->launcher.started.size(), std::size_t{1});
    QCOMPARE(nextStarts(*program)[1], QStringLiteral("tomorrow 5:00 PM"));
}

void frmMainTest::runNow_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("from the job list's menu") << true;
    QTest::newRow("by Enter on the selected job") << false;
}

// The same job is run by menu and by key, and both ways must end alike: one start with the command
// line as written, one line in the log, and no change to the task file.
void frmMainTest::runNow() {
    QFETCH(bool, byMenu);
    FakeClock clock({2026, 12, 21, 12, 0, 0});
    const TempDir logs;
    // Logging is switched on with a folder of its own, so the log line can be read back at the
    // end.
    program->folder.write("AppSettings.ini", settings("True", logs.path()));
    program->folder.write("Ticklane.ini", "[Morning note]\nCommandLine=true\nMonday=8:30 AM\n"
                                          "HasRunToday=True\n"
                                          "[Backup]\nCommandLine=rsync -a /home /mnt\n"
                                          "Monday=5:00 PM\nHasRunToday=False\n");
    // Read back from the disk before the window starts. Comparing it afterwards shows that running
    // a job by hand writes nothing to the task file, neither a flag nor a new layout.
    const std::string before = readFile(program->folder.file("Ticklane.ini"));
    program->start();
    auto* jobs = program->control<QListView>("lstSections");
    if (byMenu) {
        QMenu* menu = openJobMenu(*program, 1);
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_R); // its access key
    } else {
        // The key acts on the current row, so one must be chosen first; row 1 is Backup, the same
        // job that the menu is opened on.
        jobs->setCurrentIndex(jobs->model()->index(1, 0));
        QTest::keyClick(jobs, Qt::Key_Return);
    }
    QCOMPARE(program->launcher.started.size(), std::size_t{1});
    QCOMPARE(program->launcher.started[0].commandLine, std::string("rsync -a /home /mnt"));
    // The flag stays, so the job's own time still comes.
    QCOMPARE(readFile(program->folder.file("Ticklane.ini")), before);
    QCOMPARE(gTaskFile->Item("Backup").Item("HasRunToday").Value, std::string("False"));
    // The file name has the day before the month, 21-12-2026, while the stamp inside has the month
    // first, 12/21/26. The clock stands at noon, which must read as 12 PM.
    QCOMPARE(readFile(logs.file("log-21-12-2026.txt")),
             std::string("[12/21/26 12:00:00 PM]\nBackup=\"Backup\" was executed successfully.\n"));
    QVERIFY(program->messages.shown.empty());
}

void frmMainTest::runNowStartsTheRealProgram() {
    platform::setProcessLauncher(nullptr); // the system's own start
    // The job's program makes this file, so its presence shows that a real process ran. The path
    // is put in quotes in the command line, which keeps it one argument if it holds a space.
    const std::string ran = program->folder.file("ran.txt");
    program->folder.write("Ticklane.ini",
                          "[Touch]\nCommandLine=touch \"" + ran + "\"\nHasRunToday=False\n");
    program->start();
    auto* jobs = program->control<QListView>("lstSections");
    jobs->setCurrentIndex(jobs->model()->index(0, 0));
    // This is the Enter key of the number pad, which Qt keeps apart from the main Return key used
    // in runNow. Both must run the job.
    QTest::keyClick(jobs, Qt::Key_Enter);
    // The process runs on its own and may end after the key press has been handled, so the file is
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(ran), 5000);
}

void frmMainTest::missedStartsAreToldOnceFromTheTray() {
    ForgetTickHistory(); // as a new start of the program
    FakeClock clock({2026, 12, 21, 9, 1, 50});
    program->folder.write("Ticklane.ini", "[Backup]\nCommandLine=true\nMonday=8:30 AM\n"
                                          "CatchUp=2:00\nHasRunToday=False\n");
    program->start();
    run(*program, QStringLiteral("cmdStart"));
    clock.advance(25);
    program->timers.fireAll();
    clock.advance(25);
    program->timers.fireAll();
    QCoreApplication::processEvents();
    QCOMPARE(program->launcher.started.size(), std::size_t{1});
    QCOMPARE(program->tray.messages.size(), std::size_t{1});
    QCOMPARE(program->tray.messages[0].title, std::string("Ticklane: missed starts"));
    QCOMPARE(program->tray.messages[0].text, std::string("Made up: Backup (missed 8:30 AM)."));
    // Nothing failed: the information sign, not the warning.
    QCOMPARE(program->tray.messages[0].icon, platform::NIIF_INFO);
    // The row's tool tip says what was made up, though the window is hidden.
    QVERIFY(rowData(program->control<QListView>("lstSections"), 0, Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("missed 8:30 AM, started 9:02 AM")));
    ForgetTickHistory();
}

// What one tick finds (a failed start, a catch-up) and the bad end of a run it started that
// follows at once are one message; a later bad end is collected, then waits until that
// message has shown for its time, since on most desktops it would replace it unread.
void frmMainTest::oneTickIsOneMessageAndTheNextWaitsItsTurn() {
    messageTimes() = {300, 1500};
    platform::setProcessLauncher(nullptr); // the system's start, followed to its end
    platform::QtDescriptorWatchService watches;
    platform::setDescriptorWatchService(&watches);
    const auto unwatch = qScopeGuard([] {
        platform::setDescriptorWatchService(nullptr);
        ForgetTickHistory();
    });
    ForgetTickHistory(); // as a new start of the program
    FakeClock clock({2026, 12, 21, 16, 59, 50});
    program->folder.write(
        "Ticklane.ini",
        "[Missing]\nCommandLine=/nonexistent/rsync\nMonday=5:00 PM\nHasRunToday=False\n"
        "[Fails]\nCommandLine=sh -c \"exit 23\"\nMonday=5:00 PM\nHasRunToday=False\n"
        "[Late]\nCommandLine=true\nMonday=4:30 PM\nCatchUp=2:00\nHasRunToday=False\n");
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    clock.set({2026, 12, 21, 17, 0, 5});
    program->timers.fireAll();
    QTRY_COMPARE_WITH_TIMEOUT(program->tray.messages.size(), std::size_t{1}, 5000);
    QElapsedTimer sinceShown;
    sinceShown.start();
    QCOMPARE(program->tray.messages[0].title, std::string("2 Ticklane jobs failed"));
    QCOMPARE(program->tray.messages[0].text,
             std::string("Missing: /nonexistent/rsync: No such file or directory\n"
                         "Fails: ended with exit code 23 at 5:00 PM\n"
                         "Made up: Late (missed 4:30 PM)."));
    QCOMPARE(program->tray.messages[0].icon, platform::NIIF_WARNING);

    clock.advance(61);
    auto* list = program->control<QListView>("lstSections");
    list->setCurrentIndex(list->model()->index(1, 0));
    window.runSelectedJob();
    QTRY_COMPARE_WITH_TIMEOUT(rowData(list, 1, frmMain::ResultRole).toString(),
                              QStringLiteral("exit code 23"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(program->tray.messages.size(), std::size_t{2}, 5000);
    QVERIFY2(sinceShown.elapsed() >= 1400, qPrintable(QString::number(sinceShown.elapsed())));
    QCOMPARE(program->tray.messages[1].title, std::string("\"Fails\" failed"));
    QCOMPARE(program->tray.messages[1].text, std::string("ended with exit code 23 at 5:01 PM"));
}

// Ticklane.results left root's by a run with sudo: the tray tells it once, when its icon
// comes, the tip keeps saying it, and the missed start is not made up.
void frmMainTest::resultsThatCannotBeWrittenAreToldOnce() {
    ForgetTickHistory(); // as a new start of the program
    FakeClock clock({2026, 12, 21, 9, 1, 50});
    JobRecord yesterday{"Backup", {}, DateTime{2026, 12, 20, 8, 30, 5}};
    yesterday.result.kind = JobResult::Kind::Exited;
    yesterday.result.started = *yesterday.lastStart;
    yesterday.result.ended = {2026, 12, 20, 8, 31, 0};
    const std::string results =
        program->folder.write("Ticklane.results", FormatJobRecords({yesterday}));
    QCOMPARE(::chmod(results.c_str(), 0444), 0);
    program->folder.write("Ticklane.ini", "[Backup]\nCommandLine=true\nMonday=8:30 AM\n"
                                          "Sunday=8:30 AM\nCatchUp=2:00\nHasRunToday=True\n");
    program->start();
    run(*program, QStringLiteral("cmdStart"));
    const std::string failure = "Ticklane.results cannot be written (Permission denied)";
    QCOMPARE(program->trayTip(),
             std::optional<std::string>("Ticklane is running\nTicklane.results cannot be written"));
    for (int tick = 0; tick < 2; ++tick) {
        clock.advance(25);
        program->timers.fireAll();
    }
    QVERIFY(program->launcher.started.empty());
    // The catch-up's message comes once the burst is collected, after the first.
    QTRY_COMPARE(program->tray.messages.size(), std::size_t{2});
    QCOMPARE(program->tray.messages[0].title, std::string("Ticklane: results not kept"));
    QCOMPARE(program->tray.messages[0].text,
             failure + ": job results are not kept and missed starts are not made up.");
    QCOMPARE(program->tray.messages[1].text,
             std::string("Not made up, as Ticklane.results cannot be written: Backup (missed "
                         "8:30 AM)."));
    QCOMPARE(program->trayTip(),
             std::optional<std::string>("Ticklane is running\nTicklane.results cannot be written"));
    ::chmod(results.c_str(), 0644);
    ForgetTickHistory();
}

void frmMainTest::failedStartIsMarkedAndTold_data() {
    QTest::addColumn<QString>("notifySetting"); // empty: no such key
    QTest::addColumn<bool>("withTray");
    // With telling on and a tray icon the count is 2. The tick's failure is told, Run now within
    // the same minute is not, and Run now 61 seconds later is told again.
    QTest::addColumn<int>("messages"); // after a failed tick, Run now at once, Run now later
    QTest::newRow("told once a minute") << QString() << true << 2;
    QTest::newRow("NotifyFailures=True") << "True" << true << 2;
    QTest::newRow("NotifyFailures=False keeps quiet") << "False" << true << 0;
    QTest::newRow("without a tray icon only the mark") << QString() << false << 0;
}

void frmMainTest::failedStartIsMarkedAndTold() {
    QFETCH(QString, notifySetting);
    QFETCH(bool, withTray);
    QFETCH(int, messages);
    platform::setProcessLauncher(nullptr); // the system's start, with its own reason
    FakeClock clock({2026, 12, 21, 16, 59, 50});
    std::string settingsText = settings("False", "/old/logs");
    if (!notifySetting.isEmpty())
        settingsText += "NotifyFailures=" + notifySetting.toStdString() + "\n";
    program->folder.write("AppSettings.ini", settingsText);
    program->folder.write("Ticklane.ini", "[Backup]\nCommandLine=/nonexistent/rsync -a\n"
                                          "Monday=5:00 PM\nHasRunToday=False\n");
    frmMain& window = program->start();
    auto* jobs = program->control<QListView>("lstSections");
    const int rowHeight = jobs->visualRect(jobs->model()->index(0, 0)).height();
    if (withTray)
        run(*program, QStringLiteral("cmdStart"));
    else
        StartTickTimer(); // the timer runs, but no icon was ever added

    clock.set({2026, 12, 21, 17, 0, 5});
    program->timers.fireAll();
    QCoreApplication::processEvents(); // the tick's burst is told
    window.runSelectedJob();           // nothing selected: nothing runs
    jobs->setCurrentIndex(jobs->model()->index(0, 0));
    window.runSelectedJob(); // within the minute: not told again
    clock.advance(61);
    window.runSelectedJob();

    const std::string reason = "/nonexistent/rsync: No such file or directory";
    // Run now's message goes out once the events of the moment are handled.
    QCoreApplication::processEvents();
    QCOMPARE(static_cast<int>(program->tray.messages.size()), messages);
    for (const auto& shown : program->tray.messages) {
        QVERIFY(shown.title.find("\"Backup\"") != std::string::npos);
        QCOMPARE(shown.text, reason);
    }
    QVERIFY(!qvariant_cast<QIcon>(rowData(jobs, 0, Qt::DecorationRole)).isNull());
    QCOMPARE(jobs->visualRect(jobs->model()->index(0, 0)).height(),
             rowHeight); // the mark fits the row
    QCOMPARE(rowData(jobs, 0, Qt::ToolTipRole).toString(),
             QString::fromStdString("Last run: could not start: " + reason));
    QCOMPARE(program->settingsText(), settingsText); // read, never written
    QVERIFY(program->messages.shown.empty());

    // The mark stays until the job starts; then the tip tells of that run.
    gTaskFile->Item("Backup").Item("CommandLine").Value = "true";
    window.runSelectedJob();
    QVERIFY(qvariant_cast<QIcon>(rowData(jobs, 0, Qt::DecorationRole)).isNull());
    QCOMPARE(rowData(jobs, 0, Qt::ToolTipRole).toString(),
             QStringLiteral("Last run: running since 5:01 PM"));
}

void frmMainTest::failuresOfOneBurstAreOneMessage_data() {
    QTest::addColumn<bool>("byTick"); // else by Run now of each job at the same moment
    QTest::newRow("a tick's failures") << true;
    QTest::newRow("Run now of several jobs in one moment") << false;
}

// Each message replaces the one before it on the desktop, so one burst makes one.
void frmMainTest::failuresOfOneBurstAreOneMessage() {
    QFETCH(bool, byTick);
    platform::setProcessLauncher(nullptr); // the system's start, with its own reason
    FakeClock clock({2026, 12, 21, 16, 59, 50});
    std::string jobs;
    for (const char* name : {"One", "Two", "Three", "Four", "Five"})
        jobs += std::string("[") + name + "]\nCommandLine=/nonexistent/" + name +
                "\nMonday=5:00 PM\nHasRunToday=False\n";
    program->folder.write("Ticklane.ini", jobs);
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    auto* list = program->control<QListView>("lstSections");
    const auto runNow = [&](int row) {
        list->setCurrentIndex(list->model()->index(row, 0));
        window.runSelectedJob();
    };
    clock.set({2026, 12, 21, 17, 0, 5});
    if (byTick) {
        program->timers.fireAll();
    } else {
        for (int row = 0; row < 5; ++row)
            runNow(row);
    }
    QVERIFY(program->tray.messages.empty()); // not one by one
    QCoreApplication::processEvents();
    QCOMPARE(program->tray.messages.size(), std::size_t{1});
    QCOMPARE(program->tray.messages[0].title, std::string("Ticklane could not start 5 jobs"));
    QCOMPARE(program->tray.messages[0].text,
             std::string("One: /nonexistent/One: No such file or directory\n"
                         "Two: /nonexistent/Two: No such file or directory\n"
                         "Three: /nonexistent/Three: No such file or directory\nand 2 more"));
    // A job only counted in it keeps its minute too.
    clock.advance(30);
    runNow(4);
    QCoreApplication::processEvents();
    QCOMPARE(program->tray.messages.size(), std::size_t{1});
    QVERIFY(!qvariant_cast<QIcon>(rowData(list, 4, Qt::DecorationRole)).isNull());
}

// Programs save a file in different ways, and a watch can lose it with some of them. The rows
// cover writing into the same file, putting a new one in its place, and removing it first.
void frmMainTest::outsideEditIsLoaded_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("running");
    QTest::newRow("written in place while stopped") << "in place" << false;
    QTest::newRow("renamed over while running") << "rename" << true;
    QTest::newRow("removed, then written anew, while running") << "anew" << true;
}

void frmMainTest::outsideEditIsLoaded() {
    QFETCH(QString, how);
    QFETCH(bool, running);
    frmMain& window = program->start();
    if (running)
        run(*program, QStringLiteral("cmdStart"));
    if (how == QLatin1String("in place")) {
        program->folder.write("Ticklane.ini", kThreeJobs);
    } else if (how == QLatin1String("rename")) {
        renameOver(program->folder, kThreeJobs);
    } else {
        std::filesystem::remove(program->folder.file("Ticklane.ini"));
        program->folder.write("Ticklane.ini", kThreeJobs);
    }
    // The change arrives through the event loop, so the list is waited for. The file is complete
    // by then, and the list must end with all three jobs.
    QTRY_COMPARE_WITH_TIMEOUT(jobNames(*program), (QStringList{"Morning note", "Backup", "Added"}),
                              5000);
    // A write in place is seen only by a watch on the file the first change left.
    program->folder.write("Ticklane.ini", kTasks + "[Other]\nHasRunToday=False\n");
    // "Other" takes the place of "Added", so this result cannot be left over from the first
    // change. It shows that the watch moved on to the new file.
    QTRY_COMPARE_WITH_TIMEOUT(jobNames(*program), (QStringList{"Morning note", "Backup", "Other"}),
                              5000);
    QVERIFY(program->control<QLabel>("lblStatus")->isHidden());
    QCOMPARE(window.isRunning(), running);
    QCOMPARE(static_cast<int>(program->timers.runningCount()), running ? 1 : 0);
    // Loading an outside edit keeps the state as it was: a running program stays hidden with its
    // one timer, and a stopped one stays visible and stopped.
    QCOMPARE(window.isVisible(), !running);
    QCOMPARE(program->control<QPushButton>("cmdStart")->isEnabled(), !running);
    QVERIFY(program->messages.shown.empty());
}

void frmMainTest::ownWritesAreNotLoadedAgain_data() {
    QTest::addColumn<bool>("outsideEditFirst");
    QTest::newRow("a flag written by the tick") << false;
    QTest::newRow("an outside edit just before the tick's flag write") << true;
}

// The program writes HasRunToday into the very file it watches. It must know that write as its own
// and not load the file again, but an edit from outside that falls together with it must not be
// lost.
void frmMainTest::ownWritesAreNotLoadedAgain() {
    QFETCH(bool, outsideEditFirst);
    FakeClock clock({2026, 12, 21, 17, 0, 5}); // Backup's minute
    program->start();
    run(*program, QStringLiteral("cmdStart"));
    // The watch is a child of the window and has no name the test could ask for, so it is found by
    // its type.
    auto* watch = program->window->findChild<platform::FileWatcher*>();
    QVERIFY(watch);
    QSignalSpy looked(watch, &platform::FileWatcher::changed);
    // Kept to compare the address alone: if the window loaded the file again, the global would
    // hold another object.
    const IniFile* loaded = gTaskFile.get();

    // No events are handled between this write and the tick, so the window has not yet heard of
    // the edit when it writes its flag into the edited file.
    if (outsideEditFirst)
        program->folder.write("Ticklane.ini", kThreeJobs);
    program->timers.fireAll(); // starts Backup and writes its flag
    QCOMPARE(program->launcher.started.size(), std::size_t{1});
    QVERIFY(readFile(program->folder.file("Ticklane.ini")).find("HasRunToday=True") !=
            std::string::npos);
    // The window has looked at the file once the watch has told it.
    QVERIFY(looked.wait(5000));
    if (outsideEditFirst) {
        // The third job is there, so the edit was loaded and the flag was not written from the old
        // contents over it.
        QCOMPARE(jobNames(*program), (QStringList{"Morning note", "Backup", "Added"}));
    } else {
        // The same object as before: the tick's own write caused no reload.
        QVERIFY(gTaskFile.get() == loaded);
        QCOMPARE(jobNames(*program), (QStringList{"Morning note", "Backup"}));
    }
}

// The last column tells whether the tick's flag reaches the disk. A file without sections takes
// the write, a folder in its place cannot, and for a file that was moved away none is made.
void frmMainTest::taskFileThatNoLongerLoadsKeepsTheJobs_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("flagWriteChangesIt");
    // clang-format off
    QTest::newRow("moved away") << "move" << "the file is gone" << false;
    QTest::newRow("no section left") << "empty" << "no sections are defined" << true;
    QTest::newRow("cannot be read") << "folder" << "Is a directory" << false;
    // clang-format on
}

void frmMainTest::taskFileThatNoLongerLoadsKeepsTheJobs() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QFETCH(bool, flagWriteChangesIt);
    FakeClock clock({2026, 12, 21, 12, 0, 0});
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    const std::string path = program->folder.file("Ticklane.ini");
    const std::string movedTo = program->folder.file("Ticklane.ini.moved");
    const std::string before = readFile(path);
    if (how == QLatin1String("move"))
        std::filesystem::rename(path, movedTo);
    else
        std::filesystem::remove(path);
    // An empty section list is made with a comment and a blank line, so the file exists and can be
    // read but holds no job. Any file must be gone before a folder can take its name.
    if (how == QLatin1String("empty"))
        program->folder.write("Ticklane.ini", "; every job taken out\n\n");
    else if (how == QLatin1String("folder"))
        std::filesystem::create_directory(path);

    auto* status = program->control<QLabel>("lblStatus");
    // The watch finds the change through the event loop. From here on the status label replaces
    // the two labels that tell of the next job.
    QTRY_VERIFY_WITH_TIMEOUT(!status->isHidden(), 5000);
    QVERIFY2(status->toolTip().contains(reason), qPrintable(status->toolTip()));
    QVERIFY(program->control<QLabel>("lblNextExecute")->isHidden());
    QVERIFY(program->control<QLabel>("lblSoonest")->isHidden()); // the status comes first
    // The list and the task file in memory keep both jobs, and the timer goes on. Losing the file
    // must not stop a schedule that was already loaded, nor open a window on a program in the
    // tray.
    QCOMPARE(jobNames(*program), (QStringList{"Morning note", "Backup"}));
    QCOMPARE(gTaskFile->Count(), 2);
    QVERIFY(window.isRunning() && !window.isVisible() && !window.isUnloaded());
    QCOMPARE(program->timers.runningCount(), std::size_t{1});
    QVERIFY(program->messages.shown.empty());
    QVERIFY(status->sizeHint().width() <= status->width());

    // The jobs in memory go on; the flag the tick writes (into whatever stands there now)
    // is our own and loads nothing.
    QSignalSpy looked(program->window->findChild<platform::FileWatcher*>(),
                      &platform::FileWatcher::changed);
    // Backup's minute. Its start shows that the jobs held in memory are really used and not just
    // displayed.
    clock.set({2026, 12, 21, 17, 0, 5});
    program->timers.fireAll();
    QCOMPARE(program->launcher.started.size(), std::size_t{1});
    // Waited for just where the write changes the file; elsewhere no signal would come and the
    // wait would run out.
    if (flagWriteChangesIt)
        QVERIFY(looked.wait(5000));
    if (how == QLatin1String("move")) {
        // The flag stays in memory: no stub task file in the place of the one moved away.
        QVERIFY(!std::filesystem::exists(path));
        QCOMPARE(readFile(movedTo), before);
        QVERIFY(gTaskFile->Item("Backup").Item("HasRunToday").Value == "True");
        QVERIFY(!status->isHidden());
    }
    QCOMPARE(jobNames(*program), (QStringList{"Morning note", "Backup"}));
    QCOMPARE(gTaskFile->Count(), 2);

    // Mended, it loads again and the status goes.
    std::filesystem::remove(path);
    // What stood at the path has been removed first, so the new file can be written also where
    // there was a folder. Removing a name that does not exist is no error.
    program->folder.write("Ticklane.ini", kThreeJobs);
    QTRY_COMPARE_WITH_TIMEOUT(jobNames(*program), (QStringList{"Morning note", "Backup", "Added"}),
                              5000);
    QVERIFY(status->isHidden());
    QVERIFY(!program->control<QLabel>("lblNextExecute")->isHidden());
}

// Here the reload is asked for by the user, not found by the watch. Each way of asking meets a
// file that cannot be loaded, from stopped and from running.
void frmMainTest::reloadThatCannotLoadKeepsTheScheduler_data() {
    QTest::addColumn<bool>("running"); // the timer before the step
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::newRow("Start Timer, file removed") << false << "cmdStart" << "remove" << "the file is gone";
    QTest::newRow("Reload INI, no section left") << false << "cmdReloadINI" << "empty" << "no sections are defined";
    QTest::newRow("tray reload while running, file removed") << true << "mpopReloadINI" << "remove" << "the file is gone";
    QTest::newRow("tray reload while running, no section left") << true << "mpopReloadINI" << "empty" << "no sections are defined";
    QTest::newRow("Reload INI while running, cannot be read") << true << "cmdReloadINI" << "folder" << "Is a directory";
    // clang-format on
}

void frmMainTest::reloadThatCannotLoadKeepsTheScheduler() {
    QFETCH(bool, running);
    QFETCH(QString, step);
    QFETCH(QString, how);
    QFETCH(QString, reason);
    frmMain& window = program->start();
    if (running) {
        run(*program, QStringLiteral("cmdStart"));
        // Starting hid the window into the tray, and a button on it can be clicked just when it is
        // shown.
        window.restore(); // where Reload INI can be pressed
    }
    const IniFile* held = gTaskFile.get();
    const std::string path = program->folder.file("Ticklane.ini");
    // Removed in all rows: a folder cannot be made while a file has the name, and where the file
    // is to be missing this is all that is needed.
    std::filesystem::remove(path);
    if (how == QLatin1String("empty"))
        program->folder.write("Ticklane.ini", "; every job taken out\n\n");
    else if (how == QLatin1String("folder"))
        std::filesystem::create_directory(path);
    run(*program, step);

    // Said at once by the step itself, not by the watch a moment later.
    QVERIFY(program->messages.shown.empty());
    QVERIFY(!window.isUnloaded());
    // The same object as before, so the failed load did not replace the jobs with a half-read or
    // empty set.
    QVERIFY(gTaskFile.get() == held);
    QCOMPARE(jobNames(*program), (QStringList{"Morning note", "Backup"}));
    auto* status = program->control<QLabel>("lblStatus");
    QVERIFY(!status->isHidden());
    QVERIFY(status->text().startsWith(QLatin1String("Ticklane.ini not loaded:")));
    QVERIFY2(status->toolTip().contains(reason), qPrintable(status->toolTip()));
    QCOMPARE(window.isRunning(), running);
    QCOMPARE(static_cast<int>(program->timers.runningCount()), running ? 1 : 0);
    // A reload that succeeds hides the window; one that fails must leave it shown, so that the
    // status can be read.
    QVERIFY(window.isVisible() && !window.isMinimized());
    QCOMPARE(program->control<QPushButton>("cmdStart")->isEnabled(), !running);
    QCOMPARE(program->control<QPushButton>("cmdEnd")->isEnabled(), running);
    // An icon is expected in every row, even where the timer was stopped and none had been added
    // before the step. There it must show the stopped state, since the start did not come about.
    QCOMPARE(program->trayTip(),
             std::optional<std::string>(running ? "Ticklane is running" : "Ticklane is stopped"));
    QCOMPARE(program->trayPicture(), running ? 101 : 104);

    // Mended, the same step loads it and starts the timer.
    std::filesystem::remove_all(path);
    program->folder.write("Ticklane.ini", kThreeJobs);
    run(*program, step);
    QCOMPARE(jobNames(*program), (QStringList{"Morning note", "Backup", "Added"}));
    QVERIFY(status->isHidden());
    // True for the rows that began stopped as well, because a reload that succeeds starts the
    // timer. Where it ran already there must still be one timer.
    QVERIFY(window.isRunning());
    QCOMPARE(program->timers.runningCount(), std::size_t{1});
    QCOMPARE(program->trayPicture(), 101);
}

void frmMainTest::taskFileWithoutJobsOpensTheWindow_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("an empty file") << QString();
    QTest::newRow("comments and blank lines only") << "; no job yet\n\n; none\n";
}

// A task file without jobs is no error, unlike a missing one: the window opens without a message
// box, so that a first job can be added. Start stays disabled until there is something to start.
void frmMainTest::taskFileWithoutJobsOpensTheWindow() {
    QFETCH(QString, text);
    program->folder.write("Ticklane.ini", text.toStdString());
    frmMain& window = program->start();
    QVERIFY(window.isVisible() && !window.isUnloaded());
    QVERIFY(program->messages.shown.empty());
    QCOMPARE(jobNames(*program), QStringList{});
    QVERIFY(!program->control<QPushButton>("cmdStart")->isEnabled());
    QVERIFY(!program->control<QPushButton>("cmdEnd")->isEnabled());
    QVERIFY(!program->control<QAction>("mpopRunning")->isEnabled());
    QVERIFY(program->control<QPushButton>("cmdModifyINI")->isEnabled());
    auto* soonest = program->control<QLabel>("lblSoonest");
    QVERIFY(soonest->isVisible());
    // With no job to name, the label for the soonest job points to the button that adds one. The
    // text is longer than usual, so its width is checked too.
    QVERIFY(soonest->text().contains(QLatin1String("Modify INI")));
    QVERIFY(soonest->sizeHint().width() <= soonest->width());

    // Reload INI on the file still without jobs starts nothing and ends nothing.
    run(*program, QStringLiteral("cmdReloadINI"));
    // Reloading starts the timer when there are jobs. Without them it must leave the window open
    // and stopped, and an empty file that stays empty is not reported as a failed load.
    QVERIFY(window.isVisible() && !window.isUnloaded() && !window.isRunning());
    QVERIFY(program->messages.shown.empty());
    QCOMPARE(program->timers.runningCount(), std::size_t{0});
    QVERIFY(program->control<QLabel>("lblStatus")->isHidden());

    // A first job, written from outside, can be started.
    program->folder.write("Ticklane.ini", kTasks);
    QTRY_COMPARE_WITH_TIMEOUT(jobNames(*program), (QStringList{"Morning note", "Backup"}), 5000);
    // The job came through the watch, with no reload by the user. It enables Start but must not
    // start the timer by itself, and the hint about the button goes.
    QVERIFY(program->control<QPushButton>("cmdStart")->isEnabled());
    QVERIFY(!program->control<QPushButton>("cmdEnd")->isEnabled());
    QVERIFY(!soonest->text().contains(QLatin1String("Modify INI")));
}

void frmMainTest::deletingTheLastJobStopsTheTimer() {
    program->folder.write("Ticklane.ini", "[Only job]\nCommandLine=true\nMonday=5:00 PM\n"
                                          "HasRunToday=False\n");
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    // The start hid the window, so a click on the tray icon brings it back. The Modify INI button
    // needs to be shown for the mouse click after it.
    program->tray.mouse(platform::WM_LBUTTONUP);
    QTest::mouseClick(program->control<QPushButton>("cmdModifyINI"), Qt::LeftButton);
    auto* editor = openWindow<frmIniSettings>();
    QVERIFY(editor);
    auto* description = editor->findChild<QLineEdit*>(QStringLiteral("Description"));
    // The delete acts on the job the editor shows, so the test waits until that is the one it
    // means to delete.
    QTRY_COMPARE(description->text(), QStringLiteral("Only job"));
    // Set before the click, because the confirmation is asked while the click is handled. Any
    // other answer would leave the job in place.
    program->messages.answer = platform::MsgResult::Yes;
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("cmdOK(2)")), Qt::LeftButton);
    editor->close();

    QVERIFY(window.isVisible());
    QCOMPARE(jobNames(*program), QStringList{});
    // The timer was running when the editor opened. With no job left it is stopped without a press
    // of End Timer, and neither Start nor End is offered, in the window or in the menu.
    QVERIFY(!window.isRunning());
    QCOMPARE(program->timers.runningCount(), std::size_t{0});
    QVERIFY(!program->control<QPushButton>("cmdStart")->isEnabled());
    QVERIFY(!program->control<QPushButton>("cmdEnd")->isEnabled());
    QVERIFY(!program->control<QAction>("mpopEnd")->isEnabled());
    QVERIFY(!program->control<QAction>("mpopRunning")->isEnabled());
    // The icon stays in the tray but has to change its tip and its picture from running to
    // stopped, as after End Timer.
    QCOMPARE(program->trayTip(), std::optional<std::string>("Ticklane is stopped"));
    QCOMPARE(program->trayPicture(), 104);

    // After Exit, the next start opens the window in the same state.
    run(*program, QStringLiteral("cmdExit"));
    // The confirmation was recorded here. Emptying the list makes the check after the second start
    // speak of that start alone.
    program->messages.shown.clear();
    frmMain& again = program->start();
    QVERIFY(again.isVisible() && !again.isUnloaded());
    QVERIFY(program->messages.shown.empty());
    QCOMPARE(jobNames(*program), QStringList{});
    QVERIFY(!program->control<QPushButton>("cmdStart")->isEnabled());
    QVERIFY(!program->control<QPushButton>("cmdEnd")->isEnabled());
}

// Makes a main() with a QApplication, which the widgets need, and runs the slots of the class.
// Test functions defined below this line run as well, since what counts is their declaration in
// the class and not their place in the file.
QTEST_MAIN(frmMainTest)
#include "frmMainTest.moc"

namespace {

// A day's times for the results below, on the fake clock's Monday.
platform::DateTime at(int hour, int minute) {
    return {2026, 12, 21, hour, minute, 0};
}

// The results a job's runs leave, as the engine records them.
enum class Runs {
    None,
    Running,
    EndedOk,
    Exit23,
    Killed,
    NotStarted,
    Overlap,
    Limited,
    StoppedByLimit,
    RetryPending,
    FailedAfterRetries,
    EndNotSeen
};

// The results an earlier Ticklane left in the file: a run it started and closed before its
// end. Written before the window loads.
void recordBefore(Runs runs, const std::string& job, const TempDir& folder) {
    if (runs != Runs::EndNotSeen)
        return;
    JobResult running;
    running.kind = JobResult::Kind::Running;
    running.started = at(17, 0);
    running.running = 1;
    folder.write("Ticklane.results", FormatJobRecords({{job, running, at(17, 0)}}));
}

void record(Runs runs, const std::string& job) {
    switch (runs) {
    case Runs::None:
    case Runs::EndNotSeen:
        break;
    case Runs::Running:
        RecordJobStarted(job, at(17, 0));
        break;
    case Runs::EndedOk:
        RecordJobStarted(job, at(17, 0));
        RecordJobEnded(job, at(17, 0), at(17, 3), JobResult::Kind::Exited, 0);
        break;
    case Runs::Exit23:
        RecordJobStarted(job, at(17, 0));
        RecordJobEnded(job, at(17, 0), at(17, 5), JobResult::Kind::Exited, 23);
        break;
    case Runs::Killed:
        RecordJobStarted(job, at(17, 0));
        RecordJobEnded(job, at(17, 0), at(17, 1), JobResult::Kind::Signalled, 9);
        break;
    case Runs::NotStarted:
        RecordJobStartFailed(job, at(17, 0), "/usr/bin/rsync: No such file or directory");
        break;
    case Runs::Overlap:
        RecordJobStarted(job, at(17, 0));
        RecordJobStarted(job, at(17, 1));
        break;
    case Runs::Limited:
        RecordJobStarted(job, at(17, 0));
        RecordJobLimit(job, 60);
        break;
    case Runs::StoppedByLimit:
        RecordJobStarted(job, at(17, 0));
        RecordJobEnded(job, at(17, 0), at(17, 1), JobResult::Kind::Stopped, 3600, kStoppedByLimit);
        break;
    case Runs::RetryPending:
        RecordJobStarted(job, at(17, 0));
        RecordJobEnded(job, at(17, 0), at(17, 5), JobResult::Kind::Exited, 23, {}, 1, 3, at(17, 6));
        break;
    case Runs::FailedAfterRetries:
        RecordJobStarted(job, at(17, 0));
        RecordJobEnded(job, at(17, 0), at(17, 5), JobResult::Kind::Exited, 23, {}, 3, 3);
        break;
    }
}

} // namespace

void frmMainTest::lastResultInTheRow_data() {
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("words"); // between the name and the next start
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("told"); // tray messages
    QTest::newRow("never ran: nothing") << int(Runs::None) << ""
                                        << "" << false << 0;
    QTest::newRow("running") << int(Runs::Running) << "running"
                             << "Last run: running since 5:00 PM" << false << 0;
    QTest::newRow("ended OK") << int(Runs::EndedOk) << "ended OK"
                              << "Last run: ended OK at 5:03 PM (3 min)" << false << 0;
    QTest::newRow("exit code 23") << int(Runs::Exit23) << "exit code 23"
                                  << "Last run: ended with exit code 23 at 5:05 PM" << true << 1;
    QTest::newRow("killed by a signal") << int(Runs::Killed) << "killed by signal 9"
                                        << "Last run: killed by signal 9 at 5:01 PM" << true << 1;
    // Told by the failed start itself, not once more by its result.
    QTest::newRow("could not start")
        << int(Runs::NotStarted) << "could not start"
        << "Last run: could not start: /usr/bin/rsync: No such file or directory" << true << 0;
    QTest::newRow("two runs overlap")
        << int(Runs::Overlap) << "2 runs overlap"
        << "Last run: running since 5:01 PM (2 runs overlap)" << false << 0;
    QTest::newRow("running with a limit")
        << int(Runs::Limited) << "running 0:10 of 1:00"
        << "Last run: running since 5:00 PM, 0:10 of 1:00 (time limit)" << false << 0;
    QTest::newRow("stopped by its limit")
        << int(Runs::StoppedByLimit) << "stopped after 1:00 (time limit)"
        << "Last run: stopped after 1:00 (time limit)" << true << 1;
    // Told after the last attempt only.
    QTest::newRow("a retry to come")
        << int(Runs::RetryPending) << "exit code 23, retry at 5:06 PM"
        << "Last run: ended with exit code 23 at 5:05 PM, retry 1 of 3 at 5:06 PM" << true << 0;
    QTest::newRow("failed after its retries")
        << int(Runs::FailedAfterRetries) << "failed 3 times"
        << "Last run: failed 3 times, last: exit code 23 at 5:05 PM" << true << 1;
    QTest::newRow("end not seen") << int(Runs::EndNotSeen) << "end not seen"
                                  << "Last run: started at 5:00 PM, end not seen" << false << 0;
}

void frmMainTest::lastResultInTheRow() {
    QFETCH(int, runs);
    QFETCH(QString, words);
    QFETCH(QString, tip);
    QFETCH(bool, marked);
    QFETCH(int, told);
    FakeClock clock(at(17, 10));
    // A run under a limit has it from its job, where the command line reads it.
    std::string tasks = kTasks;
    if (static_cast<Runs>(runs) == Runs::Limited)
        tasks.replace(tasks.find("[Backup]\n"), 9, "[Backup]\nTimeLimit=1:00\n");
    program->folder.write("Ticklane.ini", "[A job whose description is longer than the list "
                                          "can show in its width]\nCommandLine=true\n"
                                          "Tuesday=5:00 PM\nHasRunToday=False\n" +
                                              tasks);
    recordBefore(static_cast<Runs>(runs), "Backup", program->folder);
    frmMain& window = program->start();
    auto* jobs = program->control<QListView>("lstSections");
    const int rowHeight = jobs->visualRect(jobs->model()->index(2, 0)).height();
    run(*program, QStringLiteral("cmdStart")); // the tray icon that tells
    window.restore();
    record(static_cast<Runs>(runs), "Backup");
    QCoreApplication::processEvents(); // a failure is told once the moment's events are done
    QCOMPARE(rowData(jobs, 2, frmMain::ResultRole).toString(), words);
    QCOMPARE(rowData(jobs, 2, Qt::ToolTipRole).toString(), tip);
    QCOMPARE(!qvariant_cast<QIcon>(rowData(jobs, 2, Qt::DecorationRole)).isNull(), marked);
    QCOMPARE(static_cast<int>(program->tray.messages.size()), told);
    // The other rows show nothing of it; every row keeps its height.
    QCOMPARE(rowData(jobs, 1, frmMain::ResultRole).toString(), QString());
    QCOMPARE(jobs->visualRect(jobs->model()->index(2, 0)).height(), rowHeight);
    QCOMPARE(rowData(jobs, 2).toString(), QStringLiteral("Backup"));
    QCOMPARE(rowData(jobs, 2, frmMain::NextStartRole).toString(),
             QStringLiteral("next Mon 5:00 PM"));
    // A screen reader hears what the row paints.
    QCOMPARE(rowData(jobs, 2, Qt::AccessibleTextRole).toString(),
             words.isEmpty() ? QStringLiteral("Backup, next Mon 5:00 PM")
                             : "Backup, " + words + ", next Mon 5:00 PM");

    // The command line, read from the files the window leaves, says the same: --status's
    // last result is the tip's and the tray's, its next start the row's; --next has it too.
    const QString full = tip.isEmpty() ? QStringLiteral("-") : tip.mid(tip.indexOf(": ") + 2);
    if (told > 0)
        QCOMPARE(QString::fromStdString(program->tray.messages.back().text), full);
    bool bad = false;
    const std::string taskFile = program->folder.file("Ticklane.ini");
    QString status;
    for (const std::string& line : ListJobStatus(taskFile, at(17, 10), bad))
        if (line.rfind("Backup ", 0) == 0)
            status = QString::fromStdString(line).simplified();
    QCOMPARE(status, "Backup " + full + " next Mon 5:00 PM");
    QCOMPARE(bad, marked);
    QString next;
    for (const std::string& line : ListNextStarts(taskFile, at(17, 10)))
        if (line.find("  Backup") != std::string::npos)
            next = QString::fromStdString(line).simplified();
    QVERIFY2(next.startsWith(QStringLiteral("Mon 5:00 PM ")), qPrintable(next));
}

namespace {

// One set of jobs, one in each state a job can be in, at 5:10 PM on the fake clock's Monday.
const std::string kStates =
    "[Never ran]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Never starts]\nCommandLine=true\nMonday=5:00 PM\n"
    "[Running]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Limited]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\nTimeLimit=1:00\n"
    "[Ended OK]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Ended yesterday]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Exit 23]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Killed]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Over its limit]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\nTimeLimit=1:00\n"
    "[Not started]\nCommandLine=rsync\nMonday=5:00 PM\nHasRunToday=False\n"
    "[No command]\nMonday=5:00 PM\nHasRunToday=False\n"
    "[End not seen]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Left running]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Overlap]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Skipped]\nCommandLine=sleep 600\nMonday=5:00 PM\nHasRunToday=False\nIfRunning=Skip\n"
    "[Stopped]\nCommandLine=true\nMonday=5:00 PM\nHasRunToday=False\nIfRunning=Stop\n"
    "[Retry]\nCommandLine=false\nMonday=5:00 PM\nHasRunToday=False\nRetry=3\n"
    "[Made up]\nCommandLine=true\nMonday=3:30 PM\nHasRunToday=False\nCatchUp=2:00\n"
    "[Catch-up]\nCommandLine=true\nMonday=4:00 PM\nHasRunToday=False\nCatchUp=2:00\n";

// What the jobs left on record before the window loads: ended runs, a failed start, and
// runs a Ticklane closed before it saw their ends.
std::string statesOnRecord() {
    const auto ended = [](const std::string& job, JobResult::Kind kind, int code,
                          platform::DateTime started, platform::DateTime end,
                          const std::string& reason = {}) {
        JobResult r;
        r.kind = kind;
        r.code = code;
        r.started = started;
        r.ended = end;
        r.reason = reason;
        return JobRecord{job, r, started};
    };
    JobResult going;
    going.started = at(17, 0);
    going.running = 1;
    JobResult failed;
    failed.kind = JobResult::Kind::NotStarted;
    failed.started = at(17, 0);
    failed.reason = "rsync: No such file or directory";
    const platform::DateTime yesterday{2026, 12, 20, 17, 0, 0};
    return FormatJobRecords(
        {ended("Ended OK", JobResult::Kind::Exited, 0, at(17, 0), at(17, 3)),
         ended("Ended yesterday", JobResult::Kind::Exited, 0, yesterday, {2026, 12, 20, 17, 3, 0}),
         ended("Exit 23", JobResult::Kind::Exited, 23, at(17, 0), at(17, 5)),
         ended("Killed", JobResult::Kind::Signalled, 9, at(17, 0), at(17, 1)),
         ended("Over its limit", JobResult::Kind::Stopped, 3600, at(16, 0), at(17, 0),
               kStoppedByLimit),
         {"Not started", failed, at(17, 0)},
         {"End not seen", going, at(17, 0)},
         {"Left running", going, at(17, 0)}});
}

// The cells of the line of job in a table whose heading names the columns; empty when
// the table has no such line.
QStringList cellsOf(const std::vector<std::string>& table, const QStringList& columns,
                    const QString& job, int jobColumn) {
    if (table.empty())
        return {};
    const QString heading = QString::fromStdString(table.front());
    std::vector<qsizetype> starts;
    for (const QString& column : columns)
        starts.push_back(heading.indexOf(column));
    for (std::size_t i = 1; i < table.size(); ++i) {
        const QString line = QString::fromStdString(table[i]);
        QStringList cells;
        for (std::size_t c = 0; c < starts.size(); ++c)
            cells << line.mid(starts[c], c + 1 < starts.size() ? starts[c + 1] - starts[c] : -1)
                         .trimmed();
        if (cells[jobColumn] == job || cells[jobColumn].startsWith(job + " ("))
            return cells;
    }
    return {};
}

} // namespace

// The row, its tool tip, --status and --next tell each job of one set alike: the same last
// result in the same words, the same next start. --status and --next ask beside the running
// window, as a user's terminal would, and, for a run whose Ticklane closed, before the next
// Ticklane loads the results.
void frmMainTest::everySurfaceTellsAJobAlike_data() {
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("brief");    // the row's, between its name and its next start
    QTest::addColumn<QString>("lastRun");  // the tip's after "Last run: ", --status's
    QTest::addColumn<QString>("catchUp");  // a catch-up to come: the tip's line, --status's
    QTest::addColumn<QString>("reason");   // why it never starts: the tip's line, --next's note
    QTest::addColumn<QString>("next");     // the row's and --status's next start
    QTest::addColumn<QString>("nextText"); // --next's
    QTest::addColumn<QString>("nextNote"); // after the job's name in --next

    const QString mon5 = QStringLiteral("next Mon 5:00 PM");
    const QString mon5Text = QStringLiteral("Mon 5:00 PM");
    const QString now = QStringLiteral("today 5:10 PM");
    // clang-format off
    QTest::newRow("never ran") << "Never ran" << "" << "" << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("never starts") << "Never starts" << "" << "" << ""
        << "no HasRunToday entry, which the tick needs to start a job" << "never" << "never"
        << " (no HasRunToday entry, which the tick needs to start a job)";
    QTest::newRow("running") << "Running" << "running" << "running since 5:00 PM" << ""
        << "" << mon5 << mon5Text << "";
    QTest::newRow("running under a limit") << "Limited" << "running 0:10 of 1:00"
        << "running since 5:00 PM, 0:10 of 1:00 (time limit)" << "" << "" << mon5 << mon5Text
        << " (limit 1:00)";
    QTest::newRow("ended OK") << "Ended OK" << "ended OK" << "ended OK at 5:03 PM (3 min)"
        << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("ended yesterday") << "Ended yesterday" << "ended OK"
        << "ended OK at 5:03 PM (3 min) on 12/20/2026" << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("exit code") << "Exit 23" << "exit code 23"
        << "ended with exit code 23 at 5:05 PM" << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("signal") << "Killed" << "killed by signal 9" << "killed by signal 9 at 5:01 PM"
        << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("time limit") << "Over its limit" << "stopped after 1:00 (time limit)"
        << "stopped after 1:00 (time limit)" << "" << "" << mon5 << mon5Text << " (limit 1:00)";
    QTest::newRow("could not start") << "Not started" << "could not start"
        << "could not start: rsync: No such file or directory" << "" << "" << mon5 << mon5Text
        << "";
    QTest::newRow("no command line") << "No command" << "could not start"
        << "could not start: no CommandLine" << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("end not seen") << "End not seen" << "end not seen"
        << "started at 5:00 PM, end not seen" << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("Ticklane closed") << "Left running" << "end not seen"
        << "started at 5:00 PM, end not seen" << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("overlap") << "Overlap" << "2 runs overlap"
        << "running since 5:01 PM (2 runs overlap)" << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("overlap skipped") << "Skipped" << "running" << "running since 5:10 PM"
        << "" << "" << mon5 << mon5Text << "";
    QTest::newRow("overlap stopped") << "Stopped" << "stopped after 0:05 (next start), 1 running"
        << "stopped after 0:05 (next start) (1 run still running)" << "" << "" << mon5 << mon5Text
        << "";
    QTest::newRow("retry pending") << "Retry" << "exit code 1, retry at 5:15 PM"
        << "ended with exit code 1 at 5:05 PM, retry 1 of 3 at 5:15 PM" << "" << ""
        << "today 5:15 PM" << "Mon 5:15 PM" << " (retry 1 of 3)";
    QTest::newRow("catch-up pending") << "Catch-up" << "" << "" << "catch-up for 4:00 PM" << ""
        << now << "Mon 5:10 PM" << " (catch-up for 4:00 PM)";
    // clang-format on
}

void frmMainTest::everySurfaceTellsAJobAlike() {
    QFETCH(QString, job);
    QFETCH(QString, brief);
    QFETCH(QString, lastRun);
    QFETCH(QString, catchUp);
    QFETCH(QString, reason);
    QFETCH(QString, next);
    QFETCH(QString, nextText);
    QFETCH(QString, nextNote);
    ForgetTickHistory(); // as a new start of the program
    const auto forget = qScopeGuard([] {
        ForgetTickHistory();
        ClearRunControl(); // the runs the fake launcher "started" never end
    });
    FakeClock clock({2026, 12, 21, 17, 9, 50});
    program->folder.write("Ticklane.ini", kStates);
    program->folder.write("Ticklane.results", statesOnRecord());
    const std::string tasks = program->folder.file("Ticklane.ini");
    const QStringList statusColumns{"JOB", "LAST RESULT", "NEXT START"};
    const QStringList nextColumns{"NEXT", "LEFT", "JOB"};
    // A Ticklane closed: no one follows the runs on record.
    bool bad = false;
    program->lock.reset();
    const QStringList closedStatus =
        cellsOf(ListJobStatus(tasks, at(17, 10), bad), statusColumns, job, 0);
    program->lock.emplace(program->folder.path());

    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    clock.advance(15);
    program->timers.fireAll(); // the tick that makes up one missed start and queues the next
    window.restore();
    RecordJobStarted("Running", at(17, 0));
    RecordJobStarted("Limited", at(17, 0));
    RecordJobLimit("Limited", 60);
    RecordJobStarted("Overlap", at(17, 0));
    RecordJobStarted("Overlap", at(17, 1));
    QVERIFY(RunJobNow("Skipped"));
    QVERIFY(!RunJobNow("Skipped")); // held back: the first run goes on
    RecordJobStarted("Stopped", at(17, 0));
    RecordJobStarted("Stopped", at(17, 5));
    RecordJobEnded("Stopped", at(17, 0), at(17, 5), JobResult::Kind::Stopped, 300,
                   kStoppedByNextStart);
    RecordJobStarted("Retry", at(17, 0));
    RecordJobEnded("Retry", at(17, 0), at(17, 5), JobResult::Kind::Exited, 1, {}, 1, 3, at(17, 15));
    RunJobNow("No command");
    QCoreApplication::processEvents();

    auto* jobs = program->control<QListView>("lstSections");
    int row = 0;
    while (row < jobs->model()->rowCount() && rowData(jobs, row).toString() != job)
        ++row;
    QVERIFY2(row < jobs->model()->rowCount(), qPrintable(job));
    QCOMPARE(rowData(jobs, row, frmMain::ResultRole).toString(), brief);
    QCOMPARE(rowData(jobs, row, frmMain::NextStartRole).toString(), next);
    QStringList tip;
    for (const QString& line :
         {reason, lastRun.isEmpty() ? QString() : "Last run: " + lastRun, catchUp})
        if (!line.isEmpty())
            tip << line;
    QCOMPARE(rowData(jobs, row, Qt::ToolTipRole).toString(), tip.join(QLatin1Char('\n')));

    // --status: the tip's last run and catch-up, the row's next start.
    QStringList last;
    for (const QString& part : {lastRun, catchUp})
        if (!part.isEmpty())
            last << part;
    const QStringList expected{job, last.isEmpty() ? QStringLiteral("-") : last.join("; "), next};
    const QStringList status =
        job == QStringLiteral("Left running")
            ? closedStatus
            : cellsOf(ListJobStatus(tasks, clock.now(), bad), statusColumns, job, 0);
    QCOMPARE(status, expected);
    // --next: the same start, in its own form.
    const QStringList listed = cellsOf(ListNextStarts(tasks, clock.now()), nextColumns, job, 2);
    QVERIFY2(listed.size() == 3, qPrintable(job));
    QCOMPARE(listed[0], nextText);
    QCOMPARE(listed[2], job + nextNote);
}

// The list selects its current row as it takes the focus, so that Enter runs the row the
// focus shows; Shift+F10 opens the row's menu. (That a reader hears a row change is the
// accessibility check's: the offscreen platform has no accessibility.)
void frmMainTest::jobListByKeyboard() {
    frmMain& window = program->start();
    auto* jobs = program->control<QListView>("lstSections");
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    jobs->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(jobs->hasFocus());
    QCOMPARE(jobs->selectionModel()->selectedIndexes(),
             QModelIndexList{jobs->model()->index(0, 0)});
    QTest::keyClick(jobs, Qt::Key_Down);
    QTest::keyClick(jobs, Qt::Key_Return);
    QCOMPARE(program->launcher.started.size(), std::size_t{1});

    QTest::keyClick(jobs, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = program->control<QMenu>("mPopupJob");
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_R); // Run now, of the row the focus is on
    QCOMPARE(program->launcher.started.size(), std::size_t{2});
    QVERIFY(!menu->isVisible());
}

void frmMainTest::badEndIsToldOncePerRun_data() {
    QTest::addColumn<QString>("notifySetting"); // empty: no such key
    QTest::addColumn<int>("told");
    QTest::newRow("told once a run") << QString() << 2;
    QTest::newRow("NotifyFailures=False keeps quiet") << "False" << 0;
}

// What is told belongs to a run, not to a length of time. The first bad end is told, the same
// result passed on again is not, and the next run's bad end is, which makes 2.
void frmMainTest::badEndIsToldOncePerRun() {
    QFETCH(QString, notifySetting);
    QFETCH(int, told);
    FakeClock clock(at(17, 10));
    std::string settingsText = settings("False", "/old/logs");
    if (!notifySetting.isEmpty())
        settingsText += "NotifyFailures=" + notifySetting.toStdString() + "\n";
    program->folder.write("AppSettings.ini", settingsText);
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    record(Runs::Exit23, "Backup");
    QCoreApplication::processEvents(); // each end its own moment, not one burst
    // The same result passed on again, past the minute, is the same run: not told twice.
    clock.advance(61);
    // Hands the window the stored result once more. More than a minute has passed, so a limit by
    // time alone would let it through and tell it twice.
    window.jobResultChanged("Backup", *LastResultOf("Backup"));
    QCoreApplication::processEvents();
    // A later run that ends badly is told again.
    RecordJobStarted("Backup", at(17, 11));
    RecordJobEnded("Backup", at(17, 11), at(17, 12), JobResult::Kind::Signalled, 15);
    QCoreApplication::processEvents();
    QCOMPARE(static_cast<int>(program->tray.messages.size()), told);
    // With telling switched off the list is empty, so there is no message whose text could be
    // compared.
    if (told == 0)
        return;
    QCOMPARE(program->tray.messages[0].title, std::string("\"Backup\" failed"));
    QCOMPARE(program->tray.messages[0].text, std::string("ended with exit code 23 at 5:05 PM"));
    QCOMPARE(program->tray.messages[1].text, std::string("killed by signal 15 at 5:12 PM"));
}

// A result may come in while the window is in the tray and the list is long. The work must depend
// on the one row concerned and not on the number of jobs.
void frmMainTest::resultOfAHiddenWindowTouchesOneRow() {
    FakeClock clock(at(17, 10));
    program->folder.write("Ticklane.ini", alikeJobs(200));
    frmMain& window = program->start();
    const auto* rows = jobListModel(*program);
    QVERIFY(rows);
    run(*program, QStringLiteral("cmdStart"));
    QVERIFY(!window.isVisible());
    // The model counts the calls made to it. With 200 jobs, a pass over all rows would add at
    // least 200, far more than the 20 allowed below.
    const std::size_t calls = rows->calls();
    record(Runs::Exit23, "Job 150");
    // The row is found and set; no other row is worked on.
    QVERIFY2(rows->calls() - calls < 20, qPrintable(QString::number(rows->calls() - calls)));
    window.restore();
    QCOMPARE(
        rowData(program->control<QListView>("lstSections"), 149, frmMain::ResultRole).toString(),
        QStringLiteral("exit code 23"));
}

void frmMainTest::showLastOutputWantsKeptOutput() {
    program->start();
    // No run of this job kept its output: the item is there, greyed, and does nothing.
    QMenu* menu = openJobMenu(*program, 1);
    QTRY_VERIFY(menu->isVisible());
    auto* item = program->control<QAction>("mpopShowOutput");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Show last &output"));
    QVERIFY(!item->isEnabled());
    menu->close();
    // Called directly, past the greyed menu item, because the function must cope by itself with a
    // job that has no kept output. That no dialog exists afterwards shows that it opened nothing.
    program->window->showLastOutput();
    QVERIFY(program->window->findChildren<QDialog*>().isEmpty());
}

void frmMainTest::historyOpensFromTheListsMenuForItsJob() {
    frmMain& window = program->start();
    auto* jobs = program->control<QListView>("lstSections");
    jobs->setCurrentIndex(jobs->model()->index(1, 0));
    window.runSelectedJob();
    QMenu* menu = openJobMenu(*program, 1);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(program->control<QAction>("mpopHistory")->text(), QStringLiteral("&History..."));
    QTest::keyClick(menu, Qt::Key_H); // its access key
    auto* history = window.findChild<frmHistory*>();
    QVERIFY(history && history->isVisible());
    QCOMPARE(history->windowTitle(), QStringLiteral("History of \"Backup\""));
    QCOMPARE(history->findChild<QTableView*>()->model()->rowCount(), 1);
    // The tray menu's item shows every job's runs in the same window.
    program->control<QAction>("mPopupHistory")->trigger();
    QCOMPARE(window.findChildren<frmHistory*>().size(), 1);
    QCOMPARE(history->windowTitle(), QStringLiteral("History of all jobs"));
    // It closes with the main window, so the program can end.
    window.close();
    QVERIFY(!history->isVisible());
}

void frmMainTest::outputWindowShowsTheFileReadOnly_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty: no such file
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("ends");
    QTest::newRow("a run's output")
        << QByteArray("building...\nrsync: error 23\n") << "building...\n"
        << "rsync: error 23\n";
    // The byte E9 opens a longer character in UTF-8, and a line break cannot continue it. The
    // reading must go on past it, so the text still ends with the line break.
    QTest::newRow("bytes that are not UTF-8 do not stop it") << QByteArray("caf\xe9\n") << "caf"
                                                             << "\n";
    QTest::newRow("a file gone meanwhile says so") << QByteArray() << "The output could not be read"
                                                   << "";
    // Ten bytes over the limit is enough to be cut. The text then ends with the notice and not
    // with the last of the file.
    QTest::newRow("more than the capture keeps is cut")
        << QByteArray(kOutputShownBytes + 10, 'x') << "xxx"
        << "\n[The rest of the file is not shown.]\n";
}

void frmMainTest::outputWindowShowsTheFileReadOnly() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, starts);
    QFETCH(QString, ends);
    const std::string file = bytes.isEmpty()
                                 ? program->folder.file("gone.txt")
                                 : program->folder.write("run.txt", bytes.toStdString());
    KeptRun run{file, {2026, 12, 21, 17, 0, 5}, JobResult::Kind::Exited, 23};
    OutputWindow output("Backup", {run}, nullptr, {2026, 12, 21, 17, 10, 0});
    output.show();
    QVERIFY(QTest::qWaitForWindowExposed(&output));
    QCOMPARE(output.windowTitle(), QStringLiteral("Backup, 5:00 PM today, exit code 23"));
    // One run has no other to offer.
    QVERIFY(!output.findChild<QComboBox*>(QStringLiteral("cboRuns"))->isVisible());
    auto* text = output.findChild<QPlainTextEdit*>(QStringLiteral("txtOutput"));
    QVERIFY(text && text->isReadOnly());
    QVERIFY2(text->toPlainText().startsWith(starts), qPrintable(text->toPlainText().left(80)));
    QVERIFY(text->toPlainText().endsWith(ends));
}

void frmMainTest::aRefusedOutputFolderIsToldOnceAndInTheTip() {
    const std::string mine = program->folder.file("mine");
    std::filesystem::create_directory(mine);
    std::filesystem::create_directory_symlink(mine, program->folder.file("Ticklane.output"));
    program->folder.write("Ticklane.ini", "[Backup]\nCommandLine=true\nKeepOutput=True\n"
                                          "[Mail]\nCommandLine=true\nKeepOutput=True\n");
    frmMain& window = program->start();
    run(*program, QStringLiteral("cmdStart"));
    auto* jobs = program->control<QListView>("lstSections");
    for (const int row : {0, 1, 0}) {
        jobs->setCurrentIndex(jobs->model()->index(row, 0));
        window.runSelectedJob();
    }
    QCoreApplication::processEvents();
    // One folder refused for two jobs, three starts: told once.
    QCOMPARE(program->tray.messages.size(), std::size_t{1});
    QCOMPARE(program->tray.messages[0].title,
             std::string("Ticklane keeps no output of \"Backup\""));
    QCOMPARE(program->tray.messages[0].text,
             std::string("Ticklane.output is a link: the output goes where it would without "
                         "KeepOutput."));
    for (const int row : {0, 1})
        QVERIFY(rowData(jobs, row, Qt::ToolTipRole)
                    .toString()
                    .contains(QLatin1String("Output not kept: Ticklane.output is a link")));
    QVERIFY(std::filesystem::is_empty(mine));

    // The link gone, the output is kept again and the tip says no more.
    std::filesystem::remove(program->folder.file("Ticklane.output"));
    jobs->setCurrentIndex(jobs->model()->index(0, 0));
    window.runSelectedJob();
    QVERIFY(!rowData(jobs, 0, Qt::ToolTipRole).toString().contains(QLatin1String("not kept")));
    QCOMPARE(program->tray.messages.size(), std::size_t{1});
}

void frmMainTest::outputWindowOpensAtTheEndAndOffersTheOtherRuns() {
    using Kind = JobResult::Kind;
    std::string lines;
    for (int i = 1; i <= 300; ++i)
        lines += "line " + std::to_string(i) + "\n";
    const std::string cut = lines + "[Ticklane: output cut at 1 MB]\n";
    const std::vector<KeptRun> runs{
        {program->folder.write("new.txt", cut), {2026, 12, 28, 17, 0, 5}, Kind::Exited, 23},
        {program->folder.write("run.txt", "still going\n"),
         {2026, 12, 28, 8, 30, 0},
         std::nullopt,
         0},
        {program->folder.write("sig.txt", "killed\n"),
         {2026, 12, 27, 17, 0, 0},
         Kind::Signalled,
         9},
        {program->folder.write("ok.txt", "fine\n"), {2026, 12, 23, 17, 0, 0}, Kind::Exited, 0},
        {program->folder.write("old.txt", "old\n"), {2026, 12, 20, 17, 0, 0}, Kind::Exited, 0}};
    JobResult last;
    last.running = 1; // a run goes on: the one whose file is not marked
    OutputWindow output("Backup", runs, &last, {2026, 12, 28, 17, 10, 0});
    output.show();
    QVERIFY(QTest::qWaitForWindowExposed(&output));
    QCOMPARE(output.windowTitle(), QStringLiteral("Backup, 5:00 PM today, exit code 23"));
    auto* text = output.findChild<QPlainTextEdit*>(QStringLiteral("txtOutput"));
    // At the end, where the cut note and the latest lines are.
    QScrollBar* bar = text->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(text->cursorRect().bottom() <= text->viewport()->height());
    auto* choice = output.findChild<QComboBox*>(QStringLiteral("cboRuns"));
    QVERIFY(choice && choice->isVisible());
    QStringList offered;
    for (int i = 0; i < choice->count(); ++i)
        offered << choice->itemText(i);
    QCOMPARE(offered,
             (QStringList{"5:00 PM today, exit code 23", "8:30 AM today, running",
                          "5:00 PM yesterday, killed by signal 9", "5:00 PM Wednesday, ended OK",
                          "5:00 PM on 12/20/2026, ended OK"}));
    // Another run, chosen by the keyboard as a user does.
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down);
    QCOMPARE(output.windowTitle(), QStringLiteral("Backup, 8:30 AM today, running"));
    QCOMPARE(text->toPlainText(), QStringLiteral("still going\n"));
    // That run ends while the window is open: its file is marked, and shown again it says so.
    const std::string running = program->folder.write("2026-12-28_08-30-00_001.txt", "done\n");
    KeptRun going{running, {2026, 12, 28, 8, 30, 0}, std::nullopt, 0};
    OutputWindow later("Backup", {runs[0], going}, &last, {2026, 12, 28, 17, 10, 0});
    MarkOutputEnded(running, Kind::Exited, 0);
    later.showRun(1);
    QCOMPARE(later.windowTitle(), QStringLiteral("Backup, 8:30 AM today, ended OK"));
    QCOMPARE(later.findChild<QComboBox*>(QStringLiteral("cboRuns"))->itemText(1),
             QStringLiteral("8:30 AM today, ended OK"));
    QCOMPARE(later.findChild<QPlainTextEdit*>(QStringLiteral("txtOutput"))->toPlainText(),
             QStringLiteral("done\n"));
}

void frmMainTest::showLastOutputOpensTheNewestRun() {
    platform::setProcessLauncher(nullptr); // the system's start, followed to its end
    platform::QtDescriptorWatchService watches;
    platform::setDescriptorWatchService(&watches);
    const auto unwatch = qScopeGuard([] { platform::setDescriptorWatchService(nullptr); });
    program->folder.write("Ticklane.ini",
                          "[Backup]\nCommandLine=sh -c \"echo copied; echo cannot read >&2; "
                          "exit 23\"\nHasRunToday=False\nKeepOutput=True\n");
    frmMain& window = program->start();
    auto* jobs = program->control<QListView>("lstSections");
    jobs->setCurrentIndex(jobs->model()->index(0, 0));
    window.runSelectedJob();
    QTRY_COMPARE_WITH_TIMEOUT(rowData(jobs, 0, frmMain::ResultRole).toString(),
                              QStringLiteral("exit code 23"), 5000);
    QMenu* menu = openJobMenu(*program, 0);
    QTRY_VERIFY(menu->isVisible());
    auto* item = program->control<QAction>("mpopShowOutput");
    QVERIFY(item->isEnabled());
    QTest::keyClick(menu, Qt::Key_O); // its access key
    auto* output = window.findChild<OutputWindow*>();
    QVERIFY(output && output->isVisible());
    const JobResult* last = LastResultOf("Backup");
    QVERIFY(last);
    QCOMPARE(output->windowTitle(),
             QString::fromStdString("Backup, " +
                                    RunStartWords(last->started, platform::clock().now()) +
                                    ", exit code 23"));
    const QString text = output->findChild<QPlainTextEdit*>()->toPlainText();
    QVERIFY2(text.contains(QLatin1String("copied")) && text.contains(QLatin1String("cannot read")),
             qPrintable(text));
    // Closing the main window closes it too, so the program can end.
    window.close();
    QTRY_VERIFY(window.findChild<OutputWindow*>() == nullptr);
}

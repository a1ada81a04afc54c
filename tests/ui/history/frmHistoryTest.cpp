// SPDX-License-Identifier: MIT
#include "ui/history/frmHistory.h"

#include "engine/JobResults.h"
#include "engine/RunHistory.h"
#include "platform/ProgramFolder.h"
#include "tests/support/TempDir.h"
#include "ui/history/HistoryModel.h"
#include "ui/main/OutputWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <fstream>
#include <memory>

using platform::DateTime;
using Kind = JobResult::Kind;

namespace {

// A moment in December 2026. The day comes last since it defaults to Monday the 21st: at(8, 30) is
// Monday 8:30:00, and at(8, 30, 20, 22) is Tuesday 8:30:20.
constexpr DateTime at(int hour, int minute, int second = 0, int day = 21) {
    return {2026, 12, day, hour, minute, second};
}

// Looks a control up by its object name and type. qFatal ends the whole test program when there is
// none, so callers use the result without a null check.
template <class Control> Control* control(QWidget* window, const char* name) {
    auto* found = window->findChild<Control*>(QLatin1String(name));
    if (!found)
        qFatal("the History window has no control %s", name);
    return found;
}

// The texts of a column of the table as shown, top to bottom.
QStringList column(QTableView* table, int col) {
    QStringList out;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        out << table->model()->index(row, col).data().toString();
    return out;
}

} // namespace

// Drives the window against four recorded runs, which init() makes afresh for each test function
// and each data row, so a test may add or rename runs without disturbing the next.
class frmHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newestFirstWithTheListsWords();
    void sortsByEachColumnFromItsHeader_data();
    void sortsByEachColumnFromItsHeader();
    void everyColumnHasAnAccessibleName();
    void keyboardAloneOpensKeptOutputAndShowsAllJobs();
    void followsRunsAsTheyStartAndEnd();

private:
    // Holds the results, history and output files of one test. It is replaced in init() and
    // released last in cleanup().
    std::unique_ptr<TempDir> folder;
    std::string keptOutput; // the output file of Backup's newest run
};

// Both stores are loaded from a new folder before anything is recorded. The expected texts below
// follow from these times: Backup starts 5 s, 20 s and 10 s after its due time of 8:30, on the
// 21st, 22nd and 23rd.
void frmHistoryTest::init() {
    folder = std::make_unique<TempDir>();
    platform::setProgramFolder(folder->path());
    const std::vector<std::string> jobs{"Backup", "Mail"};
    LoadJobResults(folder->file("Ticklane.results"), jobs);
    LoadRunHistory(folder->file("Ticklane.history"), jobs, 50);
    // Backup: OK on Monday, exit code 23 on Tuesday, OK on Wednesday with its output kept;
    // Mail: Run now on Tuesday, could not start.
    RunId id = RecordRunStarted("Backup", at(8, 30), at(8, 30, 5), kByTime, {});
    RecordRunEnded(id, at(8, 31), Kind::Exited, 0);
    id = RecordRunStarted("Backup", at(8, 30, 0, 22), at(8, 30, 20, 22), kByTime, {});
    RecordRunEnded(id, at(8, 45, 0, 22), Kind::Exited, 23);
    // The file is made for the same start, 8:30:10 on the 23rd, as the run recorded below, and its
    // path is handed to that run as its output.
    keptOutput = NewOutputFileFor("Backup", at(8, 30, 10, 23)).path;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // run is recorded and ended.
    std::ofstream(keptOutput) << "backed up 3 files\n";
    id = RecordRunStarted("Backup", at(8, 30, 0, 23), at(8, 30, 10, 23), kByTime, keptOutput);
    RecordRunEnded(id, at(8, 32, 0, 23), Kind::Exited, 0);
    // As the tick does at a run's end: the file is renamed to bear it, and the history still
    // finds it.
    MarkOutputEnded(keptOutput, Kind::Exited, 0);
    // A Run now has no due time, hence nullopt. With no process started there is no end either, so
    // this run shows "-" under Due, Late, Ended and Took.
    RecordRunStartFailed("Mail", std::nullopt, at(12, 0, 0, 22), kByRunNow,
                         "mail: No such file or directory");
}

// Runs after failed tests too. A failing QCOMPARE returns from the test at once, so a window made
// with new can still be open here. Windows go first because they follow the history that is
// cleared next, and the directory goes after the program folder has stopped pointing at it.
void frmHistoryTest::cleanup() {
    for (QWidget* window : QApplication::topLevelWidgets())
        delete window;
    ClearRunHistory();
    ClearJobResults();
    platform::setProgramFolder({});
    folder.reset();
}

void frmHistoryTest::newestFirstWithTheListsWords() {
    frmHistory window("Backup");
    window.show();
    auto* table = control<QTableView>(&window, "tblRuns");
    QCOMPARE(window.windowTitle(), QStringLiteral("History of \"Backup\""));
    QCOMPARE(column(table, HistoryModel::Started),
             (QStringList{"12/23/26 8:30:10 AM", "12/22/26 8:30:20 AM", "12/21/26 8:30:05 AM"}));
    // A good end carries the time it took, a bad one does not. The order is Wednesday, Tuesday,
    // Monday.
    QCOMPARE(column(table, HistoryModel::Result),
             (QStringList{"ended OK at 8:32 AM (1 min)", "ended with exit code 23 at 8:45 AM",
                          "ended OK at 8:31 AM (55 s)"}));
    QCOMPARE(column(table, HistoryModel::Late), (QStringList{"10 s", "20 s", "5 s"}));
    // Minutes are cut, not rounded: 8:30:10 to 8:32:00 is 1 min 50 s and reads "1 min", and
    // 8:30:20 to 8:45:00 is 14 min 40 s and reads "14 min". Under a minute the seconds are shown.
    QCOMPARE(column(table, HistoryModel::Took), (QStringList{"1 min", "14 min", "55 s"}));
    QCOMPARE(column(table, HistoryModel::By), (QStringList{"its time", "its time", "its time"}));
    // The warning sign marks the bad result alone.
    for (int row = 0; row < 3; ++row) {
        const QVariant sign =
            table->model()->index(row, HistoryModel::Result).data(Qt::DecorationRole);
        // Row 1 is Tuesday's exit code 23. No value at all and a null icon both count as no sign.
        QCOMPARE(sign.isValid() && !sign.value<QIcon>().isNull(), row == 1);
        QVERIFY(!table->model()->index(row, HistoryModel::Job).data(Qt::DecorationRole).isValid());
    }
}

// Each row names a column and the text expected at the top once it is sorted ascending. A missing
// value, shown as "-", is expected before any time or duration.
void frmHistoryTest::sortsByEachColumnFromItsHeader_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("firstAscending");
    QTest::newRow("Job") << int(HistoryModel::Job) << "Backup";
    QTest::newRow("Due") << int(HistoryModel::Due) << "-"; // Run now has no due time
    QTest::newRow("Started") << int(HistoryModel::Started) << "12/21/26 8:30:05 AM";
    QTest::newRow("Late") << int(HistoryModel::Late) << "-";
    QTest::newRow("Ended") << int(HistoryModel::Ended) << "-"; // the failed start
    QTest::newRow("Took") << int(HistoryModel::Took) << "-";
    QTest::newRow("Result") << int(HistoryModel::Result)
                            << "could not start: mail: No such file or directory";
    // Comparing plain character codes would put "Run now" first, as a capital R precedes a small
    // i; the column is expected to order them the other way.
    QTest::newRow("By") << int(HistoryModel::By) << "its time";
}

void frmHistoryTest::sortsByEachColumnFromItsHeader() {
    QFETCH(int, col);
    QFETCH(QString, firstAscending);
    // Opened without a job, the window lists the runs of both jobs, four in all.
    frmHistory window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* table = control<QTableView>(&window, "tblRuns");
    QHeaderView* header = table->horizontalHeader();
    const auto clickHeader = [&] {
        // The middle of the section keeps the click off the borders, where a drag would resize the
        // column. The position is relative to the viewport, which is also the widget that receives
        // a header's mouse events.
        const int x = header->sectionViewportPosition(col) + header->sectionSize(col) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    // A click sorts by the column, a second click the other way; whichever way the first
    // goes, the two orders are each other's reverse and ordered by the column's value.
    clickHeader();
    const auto order = [&] {
        QList<qint64> keys;
        QStringList texts;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            texts << table->model()->index(row, col).data().toString();
            keys << table->model()->index(row, col).data(HistoryModel::SortRole).toLongLong();
        }
        return std::make_pair(texts, keys);
    };
    // A header turns its order round when the clicked section already bears the indicator, so the
    // first click may give either order. A second one then makes it ascending.
    if (header->sortIndicatorOrder() != Qt::AscendingOrder)
        clickHeader();
    QCOMPARE(header->sortIndicatorSection(), col);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    const auto ascending = order();
    QCOMPARE(ascending.first.size(), 4);
    QCOMPARE(ascending.first.front(), firstAscending);
    for (int row = 1; row < ascending.first.size(); ++row) {
        const QVariant a = table->model()->index(row - 1, col).data(HistoryModel::SortRole);
        const QVariant b = table->model()->index(row, col).data(HistoryModel::SortRole);
        // Neighbours may be equal, as the three Backup rows are in the Job column, so the check
        // rejects a greater value before a smaller one and nothing else.
        QVERIFY2(QVariant::compare(a, b) != QPartialOrdering::Greater,
                 qPrintable(ascending.first.join(" | ")));
    }
    clickHeader();
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const QStringList descending = order().first;
    // Where several runs tie for the first place, any of them may come last here, since they share
    // the same text.
    QCOMPARE(descending.back(), firstAscending);
}

void frmHistoryTest::everyColumnHasAnAccessibleName() {
    frmHistory window("Backup");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Qt's accessibility cache owns the interface, so the test does not delete it.
    QAccessibleInterface* table =
        QAccessible::queryAccessibleInterface(control<QTableView>(&window, "tblRuns"));
    QVERIFY(table);
    QStringList headers;
    // The children of a table's interface include its data cells, so the role picks out the
    // headers.
    for (int i = 0; i < table->childCount(); ++i)
        if (QAccessibleInterface* child = table->child(i);
            child && child->role() == QAccessible::ColumnHeader)
            headers << child->text(QAccessible::Name);
    QCOMPARE(headers, (QStringList{"Job", "Due at", "Started at", "Started late by", "Ended at",
                                   "Took", "Result", "Started by"}));
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Runs"));
}

void frmHistoryTest::keyboardAloneOpensKeptOutputAndShowsAllJobs() {
    // The kept output of Tuesday's run has gone to make room; Wednesday's is there.
    frmHistory window("Backup");
    window.show();
    // Access keys are looked up for the active window, so the key presses below would be lost
    // before this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* table = control<QTableView>(&window, "tblRuns");
    auto* output = control<QPushButton>(&window, "cmdOutput");
    QCOMPARE(QApplication::focusWidget(), table);
    // Alt+A: every job's runs; again: Backup's alone.
    QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::AltModifier);
    // An access key clicks its button a moment later, as the button shows it pressed.
    QTRY_VERIFY(control<QCheckBox>(&window, "chkAllJobs")->isChecked());
    QCOMPARE(window.windowTitle(), QStringLiteral("History of all jobs"));
    // Mail's failed start at 12:00 on the 22nd falls between Backup's runs of the 23rd and of 8:30
    // on the 22nd.
    QCOMPARE(column(table, HistoryModel::Job), (QStringList{"Backup", "Mail", "Backup", "Backup"}));
    QCOMPARE(column(table, HistoryModel::By),
             (QStringList{"its time", "Run now", "its time", "its time"}));
    QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::AltModifier);
    // The access key clicks the box after a delay, so the row count has to be waited for.
    QTRY_COMPARE(table->model()->rowCount(), 3);

    // Refilling the table has left the newest run current, which the Down and Up steps below count
    // on.
    QCOMPARE(table->currentIndex().row(), 0);
    QVERIFY(output->isEnabled());
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), 1);
    QVERIFY(!output->isEnabled());
    // Return on a run without kept output must open nothing. The count of one further down would
    // also show a window opened late by this press.
    QTest::keyClick(table, Qt::Key_Return);
    QVERIFY(window.findChildren<OutputWindow*>().isEmpty());
    QTest::keyClick(table, Qt::Key_Up);
    QTest::keyClick(table, Qt::Key_Return);
    const QList<OutputWindow*> shown = window.findChildren<OutputWindow*>();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->findChild<QPlainTextEdit*>()->toPlainText(),
             QStringLiteral("backed up 3 files\n"));
    QCOMPARE(shown[0]->windowTitle(),
             QStringLiteral("Backup, 8:30 AM on 12/23/2026, ended OK"));
    shown[0]->close();

    // Escape closes the window.
    QTest::keyClick(table, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

// The window is made with new because closing it deletes it. Should a check fail before that,
// cleanup() deletes it.
void frmHistoryTest::followsRunsAsTheyStartAndEnd() {
    auto* window = new frmHistory({});
    window->show();
    auto* table = control<QTableView>(window, "tblRuns");
    // Without a job to narrow the list to, the box has nothing to switch.
    QVERIFY(!control<QCheckBox>(window, "chkAllJobs")->isEnabled());
    const RunId id = RecordRunStarted("Mail", at(9, 0, 0, 24), at(9, 0, 3, 24), kByCatchUp, {});
    // Four runs from init() and this one. The row is there as soon as the call returns, with no
    // event loop in between.
    QCOMPARE(table->model()->rowCount(), 5);
    QCOMPARE(table->model()->index(0, HistoryModel::Result).data().toString(),
             QStringLiteral("running since 9:00 AM"));
    QCOMPARE(table->model()->index(0, HistoryModel::By).data().toString(),
             QStringLiteral("catch-up"));
    RecordRunEnded(id, at(9, 1, 0, 24), Kind::Signalled, 9);
    QCOMPARE(table->model()->index(0, HistoryModel::Result).data().toString(),
             QStringLiteral("killed by signal 9 at 9:01 AM"));
    QVERIFY(table->model()->index(0, HistoryModel::Result).data(Qt::DecorationRole).isValid());
    // Renamed in the editor, the job keeps its window and its runs.
    window->showJob("Mail");
    RenameJobHistory("Mail", "Post");
    QCOMPARE(window->windowTitle(), QStringLiteral("History of \"Post\""));
    // Post now has Mail's failed start of the 22nd and the killed run of the 24th.
    QCOMPARE(table->model()->rowCount(), 2);
    window->close(); // deletes itself, and no longer follows
    // Recorded after the close to show that the window no longer listens. Neither window nor table
    // may be used from here on.
    RecordRunStarted("Mail", at(10, 0, 0, 24), at(10, 0, 0, 24), kByRunNow, {});
}

// Supplies main() with a QApplication, which widgets need. The class is declared in this source
// file, so its moc output has to be included below.
QTEST_MAIN(frmHistoryTest)
#include "frmHistoryTest.moc"

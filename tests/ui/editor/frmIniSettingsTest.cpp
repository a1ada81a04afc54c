// SPDX-License-Identifier: MIT
#include "frmIniSettingsTest.h"

#include "EditorFixture.h"

#include "engine/DueRule.h"
#include "engine/JobResults.h"
#include "engine/TaskCheck.h"
#include "engine/TaskEdit.h"
#include "ui/common/FormLayout.h"

#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

// Tests compare whole files with this text byte by byte, so its key order and final line break
// matter. The command is one the task check accepts, which lets a row that changes nothing come
// out without findings.
const std::string kOneJob = "[Only]\nCommandLine=true\nWindowMode=1\nMonday=\nTuesday=\n"
                            "Wednesday=\nThursday=\nFriday=\nSaturday=\nSunday=\n"
                            "HasRunToday=False\n";
// A comment and no section: the file exists but holds no job.
const std::string kNoJobs = "; nothing yet\n";

// "1" for each enabled move button, "0" for each disabled one, |< < > >| N.
QString moveButtons(const EditorFixture& f) {
    // Browsing among jobs gives "11111", a file without jobs "00001", and new-section mode
    // "00000".
    QString states;
    for (const char* name : {"cmdMove(0)", "cmdMove(1)", "cmdMove(2)", "cmdMove(3)", "cmdMove(4)"})
        states += f.control<QPushButton>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return states;
}

// In new-section mode Cancel takes the place of Delete, so both are checked. Visibility also
// depends on the window, so the answer holds only while the editor is shown.
bool adding(const EditorFixture& f) {
    return f.control<QPushButton>("cmdOK(1)")->isVisible() &&
           !f.control<QPushButton>("cmdOK(2)")->isVisible();
}

// The lines of one section of a task file's text, header included.
std::string sectionText(const std::string& file, const std::string& name) {
    // The closing bracket and line break belong to the search text, so a name that merely begins
    // another one does not match.
    const std::string header = "[" + name + "]\n";
    const std::size_t start = file.find(header);
    if (start == std::string::npos)
        return {};
    // The search starts on the header's own line break, so a section without entries ends
    // properly: in "[A]\n[B]\n" it starts at 3, finds the next header there, and returns "[A]\n".
    // The + 1 keeps the line break that ends the last line. A blank line before the next header is
    // therefore part of the result.
    const std::size_t next = file.find("\n[", start + header.size() - 1);
    return file.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
}

// Every job of a task file with its entries, as "name: key=value ...".
std::vector<std::string> snapshotOf(IniFile& file) {
    // Gives memory and disk a form that can be compared directly. A job marked as deleted but
    // still in the list shows up as a difference, and its entries are left out.
    std::vector<std::string> jobs;
    for (iniSection& job : file) {
        std::string line = job.Name + ":";
        if (job.isDeleted())
            line += " (deleted)";
        else
            for (const IniItem& entry : job)
                line += " " + entry.Name + "=" + entry.Value;
        jobs.push_back(line);
    }
    return jobs;
}

} // namespace

void frmIniSettingsTest::windowFocusAndTabOrder() {
    EditorFixture f;
    QCOMPARE(f.editor->windowTitle(), QStringLiteral("INI Settings"));
    const Qt::WindowFlags flags = f.editor->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    // Drawn in twips at least at the font's scale; the client area keeps its proportions.
    const double scale = f.editor->width() * 15.0 / 4680;
    // The design is 4680 twips wide, and at 15 twips a pixel that is 312 pixels at scale 1; a
    // width of 390 would read back as 1.25. The 0.01 covers the rounding of the width to whole
    // pixels, which is worth about 0.003 a pixel.
    QVERIFY(scale >= fontScale(f.editor->font()) - 0.01);
    QCOMPARE(f.editor->size(), QSize(twipsToPixels(4680, scale), twipsToPixels(5430, scale)));
    // The scale read back from the width may be off by a rounding: a pixel either way.
    const QRect drawn(twipsToPixels(120, scale), twipsToPixels(360, scale),
                      twipsToPixels(4245, scale), twipsToPixels(285, scale));
    const QRect placed = f.control("CommandLine")->geometry();
    for (const auto& [got, want] :
         {std::pair(placed.left(), drawn.left()), std::pair(placed.top(), drawn.top()),
          std::pair(placed.width(), drawn.width()), std::pair(placed.height(), drawn.height())})
        QVERIFY(std::abs(got - want) <= 1);

    f.editor->activateWindow();
    // Without an active window the application has no focus widget, and the next line would use a
    // null pointer.
    QVERIFY(QTest::qWaitForWindowActive(f.editor));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Sunday"));

    // The whole chain, in ascending tab index from Sunday (8) to RetryAfter (50).
    const QStringList expected = {
        "Sunday",     "Monday",      "Tuesday",    "Wednesday",  "Thursday",    "Friday",
        "Saturday",   "Description", "WindowMode", "KeepOutput", "CommandLine", "cmdMove(0)",
        "cmdMove(1)", "cmdMove(4)",  "cmdMove(3)", "cmdMove(2)", "cmdOK(0)",    "HasRunToday",
        "txtNum",     "CatchUp",     "cmdOK(1)",   "cmdOK(2)",   "cmdUp(0)",    "cmdDown(0)",
        "cmdDown(1)", "cmdUp(1)",    "cmdDown(2)", "cmdUp(2)",   "cmdDown(3)",  "cmdUp(3)",
        "cmdDown(4)", "cmdUp(4)",    "cmdDown(5)", "cmdUp(5)",   "cmdDown(6)",  "cmdUp(6)",
        "TimeLimit",  "IfRunning",   "Retry",      "RetryAfter"};
    // The focus chain is a ring that also holds labels and frames. Only widgets that take focus by
    // Tab are listed, and the walk ends when it is back at Sunday, so a control missing from the
    // ring or out of place changes the list.
    QStringList chain;
    QWidget* w = f.control("Sunday");
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != f.control("Sunday"));
    QCOMPARE(chain, expected);
}

void frmIniSettingsTest::captionsFitTheirControls() {
    EditorFixture f;
    for (QLabel* label : f.editor->findChildren<QLabel*>())
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->text()));
    for (QGroupBox* frame : f.editor->findChildren<QGroupBox*>())
        QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) < frame->width(),
                 qPrintable(frame->title()));
    // A caption's ink must fit its button; the tiny spinner buttons have no room for the
    // font's full line height.
    for (QPushButton* button : f.editor->findChildren<QPushButton*>()) {
        // Measures the drawn shape of the characters, not the line height of the font.
        const QRect ink = button->fontMetrics().tightBoundingRect(button->text());
        QVERIFY2(ink.width() < button->width() && ink.height() < button->height(),
                 qPrintable(button->objectName()));
    }
    // A time field shows the widest time whole, without scrolling it.
    for (const char* day :
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}) {
        // Measures the cursor's position before the first character and after the last. If the
        // field had to scroll to show the end, the distance between the two would be smaller than
        // the width of the text.
        QLineEdit* field = f.control<QLineEdit>(day);
        for (const char* time : {"12:59:59 AM", "12:59:59 PM"}) {
            field->setText(QLatin1String(time));
            // The field scrolls its text as it paints.
            field->setCursorPosition(0);
            // Grabbing the field forces it to paint, and only then is the scroll position up to
            // date for the cursor rectangle read next.
            field->grab();
            const QRect shown = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            field->end(false);
            field->grab();
            QVERIFY2(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() -
                             shown.left() ==
                         field->fontMetrics().horizontalAdvance(QLatin1String(time)),
                     day);
        }
    }
    // The Times to Run frame holds its labels, fields and the first spinner pair whole.
    const QWidget* times = f.control("fraTimesToRun");
    for (const QWidget* child : times->findChildren<QWidget*>())
        QVERIFY2(times->rect().contains(child->geometry()), qPrintable(child->objectName()));
}

// Each row gives a task file, whether "N" is pressed, and what the editor then shows. The counter
// for a new job is one past the last: 4 of 4 with three jobs on file.
void frmIniSettingsTest::states_data() {
    QTest::addColumn<std::string>("taskFile");
    QTest::addColumn<bool>("pressNew");
    QTest::addColumn<QString>("moves");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("missingSections");

    QTest::newRow("browsing") << kThreeJobs << false << "11111" << false << "Backup"
                              << "1"
                              << "of 3" << false;
    QTest::newRow("empty") << kNoJobs << false << "00001" << false << ""
                           << ""
                           << "of " << true;
    QTest::newRow("adding") << kThreeJobs << true << "00000" << true << ""
                            << "4"
                            << "of 4" << false;
    // Without jobs ShowSection does not run, so the counter stays empty.
    QTest::newRow("adding from empty") << kNoJobs << true << "00000" << true << ""
                                       << ""
                                       << "of " << true;
}

void frmIniSettingsTest::states() {
    QFETCH(std::string, taskFile);
    QFETCH(bool, pressNew);
    EditorFixture f(taskFile);
    if (pressNew)
        f.click("cmdMove(4)");

    QTEST(moveButtons(f), "moves");
    QTEST(adding(f), "adding");
    QTEST(f.text("Description"), "description");
    QTEST(f.text("txtNum"), "counter");
    QTEST(f.control<QLabel>("lblTotal")->text(), "total");
    // The message comes once, when the editor opens on a file without jobs. Pressing "N"
    // afterwards must not repeat it, so the list of titles is the same in both empty rows.
    QFETCH(bool, missingSections);
    QCOMPARE(f.titlesShown(), missingSections ? std::vector<std::string>{"Missing sections"}
                                              : std::vector<std::string>{});
    if (missingSections)
        QCOMPARE(f.messages.shown[0].text,
                 std::string("There are no sections defined in Ticklane.INI file.\r\n"
                             "Please click \"N\" to create a new section."));
    // A new job starts with its name, so the focus goes there.
    if (pressNew)
        QCOMPARE(QApplication::focusWidget(), f.control("Description"));
}

// The path lists the move buttons pressed first to reach a job, and the move is the one under
// test. Button 3 goes to the last job, so a path of 3 followed by 1 ends on the one before it.
void frmIniSettingsTest::movesSaveTheShownJobFirst_data() {
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<int>("move");
    QTest::addColumn<QString>("shown");

    // At either end the job shown stays the same, yet its edits must still be saved.
    QTest::newRow("< on the first job") << QList<int>{} << 1 << "Backup";
    QTest::newRow("> on the last job") << QList<int>{3} << 2 << "Report";
    QTest::newRow(">") << QList<int>{} << 2 << "Mail";
    QTest::newRow("<") << QList<int>{3} << 1 << "Mail";
    QTest::newRow("|<") << QList<int>{3} << 0 << "Backup";
    QTest::newRow(">|") << QList<int>{} << 3 << "Report";
}

void frmIniSettingsTest::movesSaveTheShownJobFirst() {
    QFETCH(QList<int>, path);
    QFETCH(int, move);
    EditorFixture f;
    for (int step : path)
        f.click(qPrintable(QStringLiteral("cmdMove(%1)").arg(step)));
    // Read before the move, because afterwards the field shows another job while the edit belongs
    // to this one.
    const std::string job = f.text("Description").toStdString();
    f.type("CommandLine", QStringLiteral("edited --now"));
    f.click(qPrintable(QStringLiteral("cmdMove(%1)").arg(move)));

    QTEST(f.text("Description"), "shown");
    // The line breaks on both sides make sure the whole line matches and not just part of a longer
    // value.
    QVERIFY(sectionText(f.taskFileText(), job).find("\nCommandLine=edited --now\n") !=
            std::string::npos);
    // Saving without a new name leaves the job in its place in the file.
    QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Backup", "Mail", "Report"}));
    QVERIFY(f.messages.shown.empty());
}

// A rename takes the old section out and writes the new one at the end, even when only the letter
// case differs. A name that differs from the job's own by case alone is thus not refused as a
// duplicate.
void frmIniSettingsTest::letterCaseAloneRenamesAndMovesTheJobLast() {
    EditorFixture f;
    f.type("Description", QStringLiteral("BACKUP"));
    f.click("cmdMove(2)");

    QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Mail", "Report", "BACKUP"}));
    // Position 1 now holds Mail, so ">" lands on the job after it.
    QCOMPARE(f.text("Description"), QStringLiteral("Report"));
    // The position counts jobs after the rename: Mail is 1, Report 2 and BACKUP 3. Moving on from
    // 1 gives 2.
    QCOMPARE(f.text("txtNum"), QStringLiteral("2"));
    // The rename carries the job's entries over unchanged and sets the section apart from the one
    // before it with a blank line.
    QVERIFY(f.taskFileText().ends_with(
        "HasRunToday=True\n\n[BACKUP]\nCommandLine=rsync -a /home /mnt\nWindowMode=1\n"
        "Monday=5:00:00 PM\nTuesday=5:00:00 PM\nWednesday=\nThursday=\nFriday=5:00:00 PM\n"
        "Saturday=\nSunday=\nHasRunToday=False\n"));

    // Renaming the last job keeps it last and shows it again.
    f.click("cmdMove(3)");
    f.type("Description", QStringLiteral("Backup"));
    f.click("cmdMove(2)");
    QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Mail", "Report", "Backup"}));
    QCOMPARE(f.text("Description"), QStringLiteral("Backup"));
}

// A job that ran today keeps its start on record under its new name, so the next start of
// Ticklane does not make it up again; its kept output goes along.
void frmIniSettingsTest::renameCarriesTheJobsResultsAndKeptOutput() {
    EditorFixture f;
    const platform::DateTime ran{2026, 12, 21, 17, 0, 5};
    // Recorded under the old name, so that there is something for the rename to carry over.
    RecordJobStarted("Backup", ran);
    const std::string output = NewOutputFileFor("Backup", ran).path;
    QVERIFY(!output.empty());
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the rename moves the file.
    std::ofstream(output) << "12 lines\n";
    f.type("Description", QStringLiteral("Nightly"));
    f.click("cmdMove(2)");

    QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Mail", "Report", "Nightly"}));
    // The record has moved and was not copied: the new name has the start, the old one has
    // nothing, and the results file holds a single entry. Memory and disk are checked separately.
    QVERIFY(LastStartOf("Nightly") == ran);
    QVERIFY(LastResultOf("Backup") == nullptr);
    const auto records = ParseJobRecords(readFile(f.folder.file("Ticklane.results")));
    QCOMPARE(records.size(), std::size_t{1});
    QCOMPARE(records[0].description, std::string("Nightly"));
    QCOMPARE(OutputFilesOf("Nightly").size(), std::size_t{1});
    QCOMPARE(readFile(OutputFilesOf("Nightly").front()), std::string("12 lines\n"));
    // The results live outside the fixture, so they are cleared here to keep them out of the tests
    // that follow.
    ClearJobResults();
}

// The box is ticked only for the exact text "True". Mail holds "true", so it shows unticked, and
// moving on writes what the box shows, which changes the entry to False although nobody touched
// it.
void frmIniSettingsTest::lowerCaseTrueShowsUntickedAndSavesFalse() {
    EditorFixture f;
    f.click("cmdMove(2)");
    QCOMPARE(f.text("Description"), QStringLiteral("Mail"));
    QVERIFY(!f.control<QCheckBox>("HasRunToday")->isChecked());
    f.click("cmdMove(2)");
    QVERIFY(f.control<QCheckBox>("HasRunToday")->isChecked()); // Report: "True"
    // The second line break is the blank line before Report, which must survive the save.
    QVERIFY(sectionText(f.taskFileText(), "Mail").ends_with("\nHasRunToday=False\n\n"));
}

void frmIniSettingsTest::nextStartFollowsTheFieldsAsTheyChange() {
    // Set up before the editor opens, because the label is worked out from the clock as soon as a
    // job is shown.
    FakeClock clock({2026, 12, 21, 12, 0, 0}); // a Monday noon
    EditorFixture f;
    auto* next = f.control<QLabel>("lblNextStart");
    QCOMPARE(next->text(), QStringLiteral("Next start: Mon 5:00 PM")); // Backup, not saved yet
    f.type("Monday", QStringLiteral("1:00 PM"));
    QCOMPARE(next->text(), QStringLiteral("Next start: Mon 1:00 PM"));
    // With Monday empty the next time is Tuesday's 5:00 PM. With Tuesday and Friday emptied too,
    // the job has no time left and the label says so.
    f.type("Monday", QString());
    QCOMPARE(next->text(), QStringLiteral("Next start: Tue 5:00 PM"));
    for (const char* day : {"Tuesday", "Friday"})
        f.type(day, QString());
    QCOMPARE(next->text(), QStringLiteral("Next start: never"));
    QVERIFY(!next->toolTip().isEmpty());
    f.type("Sunday", QStringLiteral("7:30 PM"));
    // A ticked box holds back only today's start. Sunday is six days on, so the next start stays
    // where it is.
    f.control<QCheckBox>("HasRunToday")->setChecked(true); // re-armed before Sunday's time
    QCOMPARE(next->text(), QStringLiteral("Next start: Sun 7:30 PM"));
}

// The saved text shows where missing keys go: behind the entries the job already has, in the order
// of the fields, each with an empty value. The entries already there keep their order.
void frmIniSettingsTest::jobLackingAKeyShowsAndSavesItsOwnValues_data() {
    QTest::addColumn<std::string>("job");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<std::string>("saved");

    QTest::newRow("no WindowMode")
        << std::string("[Short]\nCommandLine=b\nMonday=9:00:00 AM\nTuesday=\nWednesday=\n"
                       "Thursday=\nFriday=\nSaturday=\nSunday=\nHasRunToday=False\n")
        << "WindowMode"
        << std::string("[Short]\nCommandLine=b\nMonday=9:00:00 AM\nTuesday=\nWednesday=\n"
                       "Thursday=\nFriday=\nSaturday=\nSunday=\nHasRunToday=False\n"
                       "WindowMode=\n");
    // Six weekdays are missing but only the first, Tuesday, is named in the message. The editor
    // must go on showing the job after that.
    QTest::newRow("Monday alone among the weekdays")
        << std::string("[Short]\nCommandLine=b\nWindowMode=0\nMonday=9:00:00 AM\n"
                       "HasRunToday=False\n")
        << "Tuesday"
        << std::string("[Short]\nCommandLine=b\nWindowMode=0\nMonday=9:00:00 AM\n"
                       "HasRunToday=False\nTuesday=\nWednesday=\nThursday=\nFriday=\n"
                       "Saturday=\nSunday=\n");
}

void frmIniSettingsTest::jobLackingAKeyShowsAndSavesItsOwnValues() {
    QFETCH(std::string, job);
    QFETCH(QString, missing);
    // The job before it has a time on every day and has run: none of it may show through.
    const std::string full = "[Backup]\nCommandLine=a\nWindowMode=1\nMonday=1:00:00 AM\n"
                             "Tuesday=2:00:00 AM\nWednesday=3:00:00 AM\nThursday=4:00:00 AM\n"
                             "Friday=5:00:00 AM\nSaturday=6:00:00 AM\nSunday=7:00:00 AM\n"
                             "HasRunToday=True\n";
    FakeClock clock({2026, 12, 21, 12, 0, 0}); // a Monday noon
    EditorFixture f(full + job);
    // Leaves the full job for the one with gaps. The move also saves the first job, and since
    // nothing was edited its text must come out the same, which is checked at the end.
    f.click("cmdMove(2)");

    // The lookup that failed is still told, once, under the design's title.
    QCOMPARE(f.titlesShown(), std::vector<std::string>{"ShowSection"});
    QVERIFY(f.messages.shown[0].text.starts_with("5: "));
    QVERIFY(f.messages.shown[0].text.find(missing.toStdString()) != std::string::npos);
    // The expected values come from a fresh reading of the disk, not from the task file in memory
    // that the editor works on.
    IniFile disk;
    disk.setName(f.folder.file("Ticklane.ini"));
    iniSection& shown = disk.Item("Short");
    QCOMPARE(f.text("Description"), QStringLiteral("Short"));
    for (const char* key : kJobKeys) {
        // This key is shown in a check box, and the text helper would find no line edit of that
        // name. It is checked on its own below.
        if (qstrcmp(key, "HasRunToday") == 0)
            continue;
        // A key the job lacks gives null here, and its field must then be empty instead of holding
        // the value of the job shown before.
        const IniItem* entry = FindEntry(shown, key);
        QCOMPARE(f.text(key), entry ? QString::fromStdString(entry->Value) : QString());
    }
    QVERIFY(!f.control<QCheckBox>("HasRunToday")->isChecked());
    QCOMPARE(f.control<QLabel>("lblNextStart")->text(), QStringLiteral("Next start: Mon 9:00 AM"));
    QCOMPARE(f.text("txtNum"), QStringLiteral("2"));

    // OK writes the job with every key, its own values kept, and closes the editor.
    f.messages.shown.clear();
    f.click("cmdOK(0)");
    QVERIFY(f.messages.shown.empty());
    QTEST(sectionText(f.taskFileText(), "Short"), "saved");
    QVERIFY(f.taskFileText().starts_with(full));
    // The editor is deleted through the event loop after it closes, so the test keeps pumping
    // until the pointer is null.
    QTRY_VERIFY(f.editor.isNull());
}

// The OK button has two meanings. In new-section mode it adds the job and returns to browsing, and
// while browsing it saves the job shown and closes the editor. This test presses it once in each
// mode.
void frmIniSettingsTest::addWritesTheJobLastWithKeysInFieldOrder() {
    EditorFixture f;
    f.click("cmdMove(4)");
    f.type("Description", QStringLiteral("Night"));
    f.type("CommandLine", QStringLiteral("backup --all"));
    f.type("WindowMode", QStringLiteral("0"));
    f.type("Monday", QStringLiteral("11:00:00 PM"));
    f.type("Sunday", QStringLiteral("10:00:00 PM"));
    f.click("cmdOK(0)");

    QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Backup", "Mail", "Report", "Night"}));
    // Set apart by a blank line, as the file's jobs are, its keys in the order on screen.
    QCOMPARE(f.taskFileText(), kThreeJobs +
                                   "\n[Night]\nCommandLine=backup --all\nWindowMode=0\n"
                                   "Monday=11:00:00 PM\nTuesday=\nWednesday=\nThursday=\nFriday=\n"
                                   "Saturday=\nSunday=10:00:00 PM\nHasRunToday=False\n");
    // Back to browsing at the first job, one more in all.
    QVERIFY(!adding(f));
    QCOMPARE(moveButtons(f), QStringLiteral("11111"));
    QCOMPARE(f.text("Description"), QStringLiteral("Backup"));
    QCOMPARE(f.control<QLabel>("lblTotal")->text(), QStringLiteral("of 4"));

    // Closing the editor brings the main window back with the new job in its list.
    f.click("cmdOK(0)");
    // The recorded list proves that the main window was told about the new job, not merely shown
    // again.
    QVERIFY(f.mainWindow.isVisible());
    QCOMPARE(f.jobList.jobs, (std::vector<std::string>{"Backup", "Mail", "Report", "Night"}));
    QTRY_VERIFY(f.editor.isNull());
}

// Blanks around a name are part of it and reach the file unchanged. A description of nothing but
// blanks is refused, as the rows further down show.
void frmIniSettingsTest::addKeepsSpacesAroundTheDescription() {
    EditorFixture f;
    f.click("cmdMove(4)");
    f.type("Description", QStringLiteral("  Night  "));
    f.click("cmdOK(0)");
    QCOMPARE(f.jobsOnDisk().back(), std::string("  Night  "));
}

void frmIniSettingsTest::keepOutputWritesOnlyWhatTheBoxChanged_data() {
    QTest::addColumn<QString>("entry");   // the job's KeepOutput line; empty: none
    QTest::addColumn<bool>("shown");      // the box as the job shows it
    QTest::addColumn<bool>("ticked");     // as the user leaves it
    QTest::addColumn<QString>("written"); // the line saved; empty: none
    // An unticked box adds no key, so a job from a file that never had one is saved exactly as it
    // was.
    QTest::newRow("no key, left unticked: the file stays") << "" << false << false << "";
    QTest::newRow("no key, ticked: added last") << "" << false << true << "KeepOutput=True";
    QTest::newRow("True, unticked: False where it stands")
        << "KeepOutput=True" << true << false << "KeepOutput=False";
    // The flag is read without regard to letter case here, unlike HasRunToday. A save then writes
    // it in the standard spelling even though the box was not touched.
    QTest::newRow("any letter case reads as the flag")
        << "KeepOutput=true" << true << true << "KeepOutput=True";
    QTest::newRow("False, left as it is")
        << "KeepOutput=False" << false << false << "KeepOutput=False";
}

void frmIniSettingsTest::keepOutputWritesOnlyWhatTheBoxChanged() {
    QFETCH(QString, entry);
    QFETCH(bool, shown);
    QFETCH(bool, ticked);
    QFETCH(QString, written);
    // The line under test is put between the window mode and Monday, away from the end. A key
    // rewritten in place can therefore be told from one removed and added last.
    const std::string head = "[Backup]\nCommandLine=rsync -a /home /mnt\nWindowMode=1\n";
    const std::string tail = "Monday=5:00:00 PM\nTuesday=\nWednesday=\nThursday=\nFriday=\n"
                             "Saturday=\nSunday=\nHasRunToday=False\n";
    const std::string line = entry.isEmpty() ? "" : entry.toStdString() + "\n";
    EditorFixture f(head + line + tail);
    auto* box = f.control<QCheckBox>("KeepOutput");
    QCOMPARE(box->isChecked(), shown);
    // A click flips the box, so it is made only when the wanted state differs from the one shown.
    if (ticked != shown)
        QTest::mouseClick(box, Qt::LeftButton);
    f.click("cmdOK(0)"); // saves the job shown and closes
    const std::string saved = written.isEmpty() ? "" : written.toStdString() + "\n";
    // A key the job had keeps its place; a new one comes after the job's entries.
    QCOMPARE(f.taskFileText(), entry.isEmpty() ? head + tail + saved : head + saved + tail);
}

void frmIniSettingsTest::addKeepsOutputOnlyWhenTicked_data() {
    QTest::addColumn<bool>("ticked");
    QTest::newRow("unticked: no key") << false;
    QTest::newRow("ticked: KeepOutput=True last") << true;
}

// An unticked box writes no key at all for a new job, not a False. The ticked one comes after the
// other keys.
void frmIniSettingsTest::addKeepsOutputOnlyWhenTicked() {
    QFETCH(bool, ticked);
    EditorFixture f;
    // Shown on a job that keeps output, the box is cleared for a new one.
    f.control<QCheckBox>("KeepOutput")->setChecked(true);
    f.click("cmdMove(4)");
    QVERIFY(!f.control<QCheckBox>("KeepOutput")->isChecked());
    f.type("Description", QStringLiteral("Night"));
    f.type("CommandLine", QStringLiteral("backup --all"));
    // Ticked only after "N", because entering new-section mode clears the box.
    if (ticked)
        QTest::mouseClick(f.control<QCheckBox>("KeepOutput"), Qt::LeftButton);
    f.click("cmdOK(0)");
    const std::string text = f.taskFileText();
    QCOMPARE(sectionText(text, "Night").find("KeepOutput") != std::string::npos, ticked);
    if (ticked)
        QVERIFY(text.ends_with("HasRunToday=False\nKeepOutput=True\n"));
}

void frmIniSettingsTest::addRefusesADescription_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<std::string>("title");
    QTest::addColumn<std::string>("why");

    // An empty title means that the refusal is silent: no message appears, but nothing is written
    // either.
    QTest::newRow("blank") << "   " << std::string() << std::string();
    // Names are compared without regard to letter case, so this one clashes with the Mail job.
    QTest::newRow("taken in other letter case")
        << "mAIL" << std::string("Duplicate description") << std::string("already exists.");
    QTest::newRow("equals sign") << "a=b" << std::string("Invalid description")
                                 << std::string("cannot hold the character \"=\".");
    // Blanks in front do not hide the bracket: the check looks at the first character after them.
    QTest::newRow("bracket first") << "  [x" << std::string("Invalid description")
                                   << std::string("cannot start with the character \"[\".");
    QTest::newRow("semicolon first") << ";x" << std::string("Invalid description")
                                     << std::string("cannot start with the character \";\".");
}

void frmIniSettingsTest::addRefusesADescription() {
    QFETCH(QString, description);
    QFETCH(std::string, title);
    QFETCH(std::string, why);
    EditorFixture f;
    f.click("cmdMove(4)");
    f.type("Description", description);
    f.type("CommandLine", QStringLiteral("kept"));
    f.click("cmdOK(0)");

    // A refusal leaves the file alone and stays in new-section mode with the fields as typed, so
    // that the user can correct just the name.
    QCOMPARE(f.taskFileText(), kThreeJobs);
    QVERIFY(adding(f));
    QCOMPARE(f.text("Description"), description);
    QCOMPARE(f.text("CommandLine"), QStringLiteral("kept"));
    QCOMPARE(f.titlesShown(),
             title.empty() ? std::vector<std::string>{} : std::vector<std::string>{title});
    // A silent refusal has no message to look at, and the reference below needs at least one.
    if (title.empty())
        return;
    const std::string& text = f.messages.shown[0].text;
    QCOMPARE(f.messages.shown[0].icon, platform::MsgIcon::Warning);
    // The name is quoted as typed, with its leading blanks, and not in a trimmed form.
    QCOMPARE(text, "The Section description you specified \r\n\"" + description.toStdString() +
                       "\"\r\n" + why + "\r\nPlease try again with a different description.");
}

void frmIniSettingsTest::renameRefusesADescription_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<std::string>("title");

    QTest::newRow("another job's name in other letter case")
        << "MAIL" << std::string("Duplicate description");
    QTest::newRow("blank") << " " << std::string();
    QTest::newRow("equals sign") << "x=y" << std::string("Invalid description");
    QTest::newRow("bracket first") << "[x" << std::string("Invalid description");
}

// Tries two ways out of the editor with a name it must refuse, a move and then OK. Both have to
// save first, so both are stopped, and the job stays at position 1.
void frmIniSettingsTest::renameRefusesADescription() {
    QFETCH(QString, description);
    QFETCH(std::string, title);
    EditorFixture f;
    f.type("Description", description);
    // A second edit that is valid on its own. It must not reach the file while the name is
    // refused, nor be lost from the field.
    f.type("Monday", QStringLiteral("6:00:00 AM"));
    f.click("cmdMove(2)");
    f.click("cmdOK(0)");

    // Nothing written, neither the move nor the close went on, the edits stay.
    QCOMPARE(f.taskFileText(), kThreeJobs);
    QVERIFY(f.editor->isVisible());
    QCOMPARE(f.text("txtNum"), QStringLiteral("1"));
    QCOMPARE(f.text("Description"), description);
    QCOMPARE(f.text("Monday"), QStringLiteral("6:00:00 AM"));
    // One message for the move and one for OK. The blank name is refused without a message both
    // times.
    const std::vector<std::string> expected =
        title.empty() ? std::vector<std::string>{} : std::vector<std::string>{title, title};
    QCOMPARE(f.titlesShown(), expected);

    // Corrected, the same move saves the rename.
    f.messages.shown.clear();
    // The earlier refusals leave nothing behind: the rename now goes through, and the job moves to
    // the end of the file like any renamed one.
    f.type("Description", QStringLiteral("Backup2"));
    f.click("cmdMove(2)");
    QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Mail", "Report", "Backup2"}));
    QVERIFY(f.messages.shown.empty());
}

// A line break inside a value would split it into two lines of the task file, so every part of the
// job is checked before the first write.
void frmIniSettingsTest::pastedLineBreakIsRefusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("field");

    // A rename writes the file twice: the old job must not be gone when the second fails.
    QTest::newRow("rename, in the command line") << false << "Backup2"
                                                 << "CommandLine";
    QTest::newRow("in place, in a time") << false << "Backup"
                                         << "Monday";
    QTest::newRow("rename, in the description") << false << "Back\nup"
                                                << "Description";
    QTest::newRow("new job, in the description") << true << "Ni\r\nght"
                                                 << "Description";
}

void frmIniSettingsTest::pastedLineBreakIsRefusedBeforeAnythingIsWritten() {
    QFETCH(bool, adding);
    QFETCH(QString, description);
    QFETCH(QString, field);
    EditorFixture f;
    if (adding)
        f.click("cmdMove(4)");
    // Set directly, as a paste would put it there, because a line break is not something typed
    // into a one-line field.
    f.control<QLineEdit>("Description")->setText(description);
    if (field != QLatin1String("Description"))
        f.control<QLineEdit>(qPrintable(field))->setText(QStringLiteral("one\ntwo"));
    // In new-section mode OK adds the job, and while browsing the move saves it. Either way the
    // check comes before the write.
    f.click(adding ? "cmdOK(0)" : "cmdMove(2)");

    QCOMPARE(f.taskFileText(), kThreeJobs);
    QCOMPARE(f.titlesShown(), std::vector<std::string>{"Invalid entry"});
    QCOMPARE(f.messages.shown[0].text,
             "The " + field.toStdString() +
                 " of this job holds a line break, which the task file cannot keep.\r\n"
                 "Please remove it and try again.");
    // The counter shows that nothing moved: still the fourth place for a new job, or still the
    // first job.
    QCOMPARE(f.text("txtNum"), adding ? QStringLiteral("4") : QStringLiteral("1"));
}

void frmIniSettingsTest::failedWriteIsToldAndTheDiskShown_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::string>("section"); // that the message names
    QTest::addColumn<QString>("shownAfter");  // empty when the editor closed

    // After a failed add the editor keeps the new job on screen. A failed save or rename still
    // carries out the move, and a failed delete shows the first job again.
    QTest::newRow("add") << "add" << std::string("Night") << "Night";
    QTest::newRow("save on a move") << "save" << std::string("Backup") << "Mail";
    QTest::newRow("rename on a move") << "rename" << std::string("Backup2") << "Mail";
    QTest::newRow("delete") << "delete" << std::string("Backup") << "Backup";
    QTest::newRow("OK") << "ok" << std::string("Backup") << "";
}

// Makes the task file read-only and changes it behind the editor's back while a message is open.
// Each action then has to name the section it could not save, read the disk again, and bring
// editor, memory and main window into line with it.
void frmIniSettingsTest::failedWriteIsToldAndTheDiskShown() {
    QFETCH(QString, action);
    QFETCH(std::string, section);
    QFETCH(QString, shownAfter);
    EditorFixture f;
    // A file its owner may not write is refused even to root.
    const std::string path = f.folder.file("Ticklane.ini");
    QCOMPARE(::chmod(path.c_str(), 0444), 0);
    f.messages.answer = platform::MsgResult::Yes;
    // Another program adds a job while a message is open: what is shown afterwards must be
    // read from the disk again.
    const std::string outside = kThreeJobs + "\n[Extra]\nCommandLine=x\n";
    // Runs whenever a message box is up. The file is made writable just for this change and
    // read-only again right after, so the editor's next write fails as well.
    f.messages.whileOpen = [&] {
        ::chmod(path.c_str(), 0644);
        f.folder.write("Ticklane.ini", outside);
        ::chmod(path.c_str(), 0444);
    };
    if (action == QLatin1String("add")) {
        f.click("cmdMove(4)");
        f.type("Description", QStringLiteral("Night"));
        f.type("CommandLine", QStringLiteral("typed"));
        f.click("cmdOK(0)");
    } else if (action == QLatin1String("delete")) {
        f.click("cmdOK(2)");
    } else {
        if (action == QLatin1String("rename"))
            f.type("Description", QStringLiteral("Backup2"));
        f.type("CommandLine", QStringLiteral("edited"));
        f.click(action == QLatin1String("ok") ? "cmdOK(0)" : "cmdMove(2)");
    }

    // One failure message is the rule. Delete asks for confirmation before it, and add has the
    // failed save of the job shown in front of its own.
    std::vector<std::string> titles{"Ticklane"};
    if (action == QLatin1String("delete"))
        titles.insert(titles.begin(), "Please confirm");
    if (action == QLatin1String("add")) // "N" first saves the job shown, which fails too
        titles.insert(titles.begin(), "Ticklane");
    QCOMPARE(f.titlesShown(), titles);
    // The message begins with the system's error number, which is 13 for EACCES on Linux. The last
    // message counts, since with add the first one names the Backup job instead.
    QCOMPARE(f.messages.shown.back().text,
             std::to_string(EACCES) + ": Unable to save INI file section '" + section + "'");
    QCOMPARE(f.messages.shown.back().icon, platform::MsgIcon::None);
    // The other program's version is untouched: no action wrote a part of its change before it
    // failed.
    QCOMPARE(f.taskFileText(), outside);
    // Memory holds what the disk holds, and so does the main window's list.
    IniFile disk;
    disk.setName(path);
    // A job removed, renamed or added only in memory would differ here, and so would an Extra that
    // was not read in.
    QCOMPARE(snapshotOf(*gTaskFile), snapshotOf(disk));
    QCOMPARE(f.jobList.jobs, (std::vector<std::string>{"Backup", "Mail", "Report", "Extra"}));
    // OK closes the editor even though the save failed, and the main window comes back with the
    // list read from the disk.
    if (shownAfter.isEmpty()) {
        QVERIFY(f.mainWindow.isVisible());
        QTRY_VERIFY(f.editor.isNull());
        return;
    }
    QCOMPARE(f.text("Description"), shownAfter);
    if (action == QLatin1String("add")) { // still adding, nothing typed lost
        QVERIFY(adding(f));
        QCOMPARE(f.text("CommandLine"), QStringLiteral("typed"));
        // The file now holds four jobs with Extra, so the new one counts as the fifth.
        QCOMPARE(f.text("txtNum"), QStringLiteral("5"));
    }
}

void frmIniSettingsTest::weekdayThatIsNotATimeIsRefused_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("counter");

    QTest::newRow("save on a move") << "move"
                                    << "1";
    QTest::newRow("rename on a move") << "rename"
                                      << "1";
    QTest::newRow("OK") << "ok"
                        << "1";
    QTest::newRow("add") << "add"
                         << "4";
}

// Each way of saving has to stop at a weekday that does not read as a time. For a rename this must
// happen before the old section is taken out.
void frmIniSettingsTest::weekdayThatIsNotATimeIsRefused() {
    QFETCH(QString, action);
    EditorFixture f;
    if (action == QLatin1String("add")) {
        f.click("cmdMove(4)");
        f.type("Description", QStringLiteral("Night"));
    } else if (action == QLatin1String("rename")) {
        f.type("Description", QStringLiteral("Backup2"));
    }
    f.type("Sunday", QStringLiteral("n"));
    // Moving and renaming are both tried with ">", while OK and add share the other button.
    f.click(action == QLatin1String("move") || action == QLatin1String("rename") ? "cmdMove(2)"
                                                                                 : "cmdOK(0)");

    QCOMPARE(f.titlesShown(), std::vector<std::string>{"Invalid entry"});
    QCOMPARE(f.messages.shown[0].text,
             std::string("The Sunday of this job, \"n\", is not a time of day.\r\n"
                         "Please enter a time such as 5:00:00 PM, or leave Sunday empty."));
    QCOMPARE(f.taskFileText(), kThreeJobs);
    QVERIFY(f.editor->isVisible());
    // The job on screen has not changed: 1 for the first job and 4 for the new one after three.
    // The wrong text stays in the field to be corrected.
    QTEST(f.text("txtNum"), "counter");
    QCOMPARE(f.text("Sunday"), QStringLiteral("n"));
}

void frmIniSettingsTest::catchUpIsWrittenOnlyWhereSet_data() {
    QTest::addColumn<QString>("entry"); // the Backup job's CatchUp line, "" for none
    QTest::addColumn<QString>("typed"); // typed into the field, "-" for nothing
    QTest::addColumn<QString>("shown"); // what the field shows first
    QTest::addColumn<QString>("saved"); // the CatchUp line saved, "" for none

    QTest::newRow("missing stays missing") << ""
                                           << "-"
                                           << ""
                                           << "";
    QTest::newRow("set adds the key") << ""
                                      << "2:00"
                                      << ""
                                      << "CatchUp=2:00\n";
    QTest::newRow("kept as it is") << "CatchUp=1:30\n"
                                   << "-"
                                   << "1:30"
                                   << "CatchUp=1:30\n";
    QTest::newRow("emptied stays empty") << "CatchUp=1:30\n"
                                         << ""
                                         << "1:30"
                                         << "CatchUp=\n";
}

// A job of an older file gains no key by a save; a limit typed is written after the others,
// one emptied as an empty value (never).
void frmIniSettingsTest::catchUpIsWrittenOnlyWhereSet() {
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    const std::string before = "HasRunToday=False\n";
    std::string file = kThreeJobs;
    // Only the Backup job has this exact line, since the other two spell their flag "true" and
    // "True". The extra entry therefore lands at the end of the first job.
    file.replace(file.find(before), before.size(), before + entry.toStdString());
    EditorFixture f(file);
    QTEST(f.text("CatchUp"), "shown");
    // The dash stands for leaving the field alone, because an empty text is itself a case: it
    // clears the field.
    if (typed != QLatin1String("-"))
        f.type("CatchUp", typed);
    f.click("cmdMove(2)");
    QVERIFY(f.titlesShown().empty());
    QFETCH(QString, saved);
    std::string expected = kThreeJobs;
    // The same place is used for the expected file, so the rest of it must come out unchanged.
    expected.replace(expected.find(before), before.size(), before + saved.toStdString());
    QCOMPARE(f.taskFileText(), expected);
    // The next job, without the key, shows the field empty.
    QCOMPARE(f.text("CatchUp"), QString());
}

// The largest limit is 23:59, so 24:00 is the first value past it. OK must neither write nor
// close.
void frmIniSettingsTest::catchUpThatDoesNotReadIsRefused() {
    EditorFixture f;
    f.type("CatchUp", QStringLiteral("24:00"));
    f.click("cmdOK(0)");
    QCOMPARE(f.titlesShown(), std::vector<std::string>{"Invalid entry"});
    QCOMPARE(f.messages.shown[0].text,
             std::string("The Catch up of this job, \"24:00\", is not a limit of hours and "
                         "minutes.\r\nPlease enter one such as 2:00 (at most 23:59), or leave "
                         "Catch up empty."));
    QCOMPARE(f.taskFileText(), kThreeJobs);
    QVERIFY(f.editor->isVisible());
}

// The run-control keys as CatchUp: shown, written only where set or present, after the
// others; a value that does not read is refused with the field's caption.
void frmIniSettingsTest::runControlFieldsAreShownWrittenAndChecked() {
    const std::string before = "HasRunToday=False\n";
    std::string file = kThreeJobs;
    // Two of the four keys are present. This shows both that existing ones keep their place and
    // that the two typed below are added after them.
    file.replace(file.find(before), before.size(), before + "TimeLimit=1:00\nIfRunning=Skip\n");
    EditorFixture f(file);
    QCOMPARE(f.text("TimeLimit"), QStringLiteral("1:00"));
    QCOMPARE(f.text("IfRunning"), QStringLiteral("Skip"));
    QCOMPARE(f.text("Retry"), QString());
    f.type("Retry", QStringLiteral("3"));
    f.type("RetryAfter", QStringLiteral("0:30"));
    f.click("cmdMove(2)");
    QVERIFY(f.titlesShown().empty());
    std::string expected = kThreeJobs;
    // Retry comes before RetryAfter, in the order of the fields, both behind the keys that were
    // already there.
    expected.replace(expected.find(before), before.size(),
                     before + "TimeLimit=1:00\nIfRunning=Skip\nRetry=3\nRetryAfter=0:30\n");
    QCOMPARE(f.taskFileText(), expected);
    QCOMPARE(f.text("TimeLimit"), QString()); // the next job has none

    // The editor is on Mail by now, whose own entry is missing. The refusal must leave the file as
    // the first save made it.
    f.type("IfRunning", QStringLiteral("Wait"));
    f.click("cmdOK(0)");
    QCOMPARE(f.titlesShown(), std::vector<std::string>{"Invalid entry"});
    QCOMPARE(f.messages.shown[0].text,
             std::string("The If running of this job, \"Wait\", does not read.\r\nPlease enter "
                         "Parallel, Skip or Stop, or leave If running empty."));
    QCOMPARE(f.taskFileText(), expected);
}

void frmIniSettingsTest::everyRefusalIsACheckFinding_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");    // by the editor, on OK
    QTest::addColumn<bool>("found");      // by --check, in the job written to a task file
    QTest::addColumn<QString>("message"); // the editor's, when it is compared

    // clang-format off
    QTest::newRow("nothing changed") << "Monday" << "" << false << false << "";
    QTest::newRow("a time with spaces") << "Monday" << " 5 PM " << false << false << "";
    QTest::newRow("a time that does not read") << "Sunday" << "n" << true << true << "";
    // Style 6 is accepted and 7 refused, which puts the limit between these two rows.
    QTest::newRow("window style 6") << "WindowMode" << "6" << false << false << "";
    QTest::newRow("no window style") << "WindowMode" << "" << false << false << "";
    QTest::newRow("window style 7")
        << "WindowMode" << "7" << true << true
        << "The Window Mode of this job, \"7\", is not a window style.\r\nPlease enter 0 "
           "(hidden), 1 (normal), 2 (minimised), 3 (maximised), 4 or 6 (without activation), "
           "or leave Window Mode empty.";
    QTest::newRow("a window style in words") << "WindowMode" << "max" << true << true << "";
    QTest::newRow("quoted words") << "CommandLine" << "sh -c \"exit 0\"" << false << false << "";
    QTest::newRow("a quote not closed")
        << "CommandLine" << "echo \"unterminated" << true << true
        << "The Command Line of this job, \"echo \"unterminated\", has a quote that is not "
           "closed or ends in \"\\\".\r\nPlease close the quote, or write a backslash at the "
           "end as \"\\\\\".";
    // The value ends in a single backslash, which has nothing after it to act on.
    QTest::newRow("a backslash at the end") << "CommandLine" << "ls \\" << true << true << "";
    // A job may be saved before its program is written, or installed.
    QTest::newRow("no command line") << "CommandLine" << "" << false << true << "";
    // The check reports a program it cannot find, but the editor saves the job all the same. This
    // and the row above are the two where the answers differ.
    QTest::newRow("a program not found")
        << "CommandLine" << "no-such-program-here" << false << true << "";
    QTest::newRow("a catch-up limit") << "CatchUp" << "2:00" << false << false << "";
    QTest::newRow("a catch-up too long") << "CatchUp" << "24:00" << true << true << "";
    QTest::newRow("no time limit") << "TimeLimit" << "0:00" << true << true << "";
    QTest::newRow("if running, wait") << "IfRunning" << "Wait" << true << true << "";
    QTest::newRow("too many retries") << "Retry" << "11" << true << true << "";
    QTest::newRow("a retry too late") << "RetryAfter" << "100:00" << true << true << "";
    // clang-format on
}

// The editor refuses by the rule --check tells by: a job it refuses, written to a task file
// by hand, is a finding of the check, and a job it saves that the check finds sound is
// sound on disk too.
void frmIniSettingsTest::everyRefusalIsACheckFinding() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    EditorFixture f(kOneJob);
    // Only the first row makes no edit. In the others the field is typed over, even where the new
    // value is empty.
    const bool changed = field != QLatin1String("Monday") || !value.isEmpty();
    if (changed)
        f.type(qPrintable(field), value);
    f.click("cmdOK(0)");
    const bool refused = !f.messages.shown.empty();

    std::string job = kOneJob;
    const std::string key = field.toStdString() + "=";
    // The leading line break ties the key to the start of a line. The replacement begins one past
    // it and stops before the next line break: with Sunday and "n", the seven characters "Sunday="
    // become "Sunday=n". A key the job lacks is added at the end, which is also where the editor
    // puts it.
    if (const std::size_t at = job.find("\n" + key); at != std::string::npos)
        job.replace(at + 1, job.find('\n', at + 1) - at - 1, key + value.toStdString());
    else
        job += key + value.toStdString() + "\n";
    if (refused) {
        QCOMPARE(f.titlesShown(), std::vector<std::string>{"Invalid entry"});
        QCOMPARE(f.taskFileText(), kOneJob);
        QVERIFY(f.editor->isVisible());
    } else {
        QCOMPARE(f.taskFileText(), changed ? job : kOneJob);
    }
    // Written to a second file so that the editor's own stays as it is. The job goes there by hand
    // even when the editor refused it.
    f.folder.write("Check.ini", job);
    const std::vector<std::string> findings = CheckTaskFile(f.folder.file("Check.ini"));
    const bool found = !findings.empty();
    // The rule runs one way only. Whatever the editor refuses the check must report, but the check
    // may report more, such as a missing command line.
    QVERIFY2(!refused || found, "the editor refuses what --check lets pass");
    QTEST(refused, "refused");
    QTEST(found, "found");
    QFETCH(QString, message);
    if (!message.isEmpty())
        QCOMPARE(QString::fromStdString(f.messages.shown.at(0).text), message);
}

void frmIniSettingsTest::deletingTheOnlyJobGivesTheEmptyState() {
    EditorFixture f(kOneJob);
    f.messages.answer = platform::MsgResult::Yes;
    f.click("cmdOK(2)");

    QCOMPARE(f.titlesShown(), (std::vector<std::string>{"Please confirm", "Missing sections"}));
    QCOMPARE(f.messages.shown[0].text,
             std::string("Are you sure you want to delete this section?"));
    QCOMPARE(f.messages.shown[0].icon, platform::MsgIcon::Question);
    QCOMPARE(f.messages.shown[0].buttons, platform::MsgButtons::YesNo);
    QVERIFY(f.jobsOnDisk().empty());
    QCOMPARE(moveButtons(f), QStringLiteral("00001"));
    // Goes over every line edit, the counter included, so nothing of the deleted job may remain on
    // screen.
    for (QLineEdit* field : f.editor->findChildren<QLineEdit*>())
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QCOMPARE(f.control<QLabel>("lblTotal")->text(), QStringLiteral("of 1"));

    // Cancel from new-section mode started here shows the same message again.
    f.messages.shown.clear();
    f.click("cmdMove(4)");
    // Cancel returns to the state that "N" was pressed in. With no job to show, that is the empty
    // state and its message, not a first job.
    f.click("cmdOK(1)");
    QCOMPARE(f.titlesShown(), std::vector<std::string>{"Missing sections"});
    QCOMPARE(moveButtons(f), QStringLiteral("00001"));
    QVERIFY(!adding(f));
}

// Neither a confirmed Delete nor OK has a job to work on here. The file, with only its comment,
// must stay byte for byte the same.
void frmIniSettingsTest::okInTheEmptyStateWritesNothing() {
    EditorFixture f(kNoJobs);
    f.messages.answer = platform::MsgResult::Yes;
    f.click("cmdOK(2)"); // Delete confirmed without jobs changes nothing
    QCOMPARE(f.titlesShown(), (std::vector<std::string>{"Missing sections", "Please confirm"}));
    f.click("cmdOK(0)");
    QCOMPARE(f.taskFileText(), kNoJobs);
    QVERIFY(f.mainWindow.isVisible());
    // An empty list alone could also mean that the main window was never told, so the number of
    // loads is checked as well.
    QVERIFY(f.jobList.loads > 0);
    QVERIFY(f.jobList.jobs.empty());
    QTRY_VERIFY(f.editor.isNull());
}

// Mail is on screen while the field names another job in other letter case. Delete goes by the job
// shown, so Mail is removed and Report stays as it was.
void frmIniSettingsTest::deleteRemovesTheShownJobWhateverTheDescription() {
    EditorFixture f;
    f.click("cmdMove(2)");
    f.type("Description", QStringLiteral("report"));
    f.messages.answer = platform::MsgResult::Yes;
    f.click("cmdOK(2)");

    QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Backup", "Report"}));
    // The neighbours are compared as text to show that taking out the middle section cuts neither
    // of them.
    QCOMPARE(sectionText(f.taskFileText(), "Report"), sectionText(kThreeJobs, "Report"));
    QCOMPARE(sectionText(f.taskFileText(), "Backup"), sectionText(kThreeJobs, "Backup"));
    QCOMPARE(f.text("Description"), QStringLiteral("Backup"));
    QCOMPARE(f.control<QLabel>("lblTotal")->text(), QStringLiteral("of 2"));
}

// Answering No keeps the edit in the field too: the job is not read again from the file.
void frmIniSettingsTest::deleteAnsweredNoChangesNothing() {
    EditorFixture f;
    f.type("CommandLine", QStringLiteral("unsaved"));
    f.messages.answer = platform::MsgResult::No;
    f.click("cmdOK(2)");
    QCOMPARE(f.taskFileText(), kThreeJobs);
    QCOMPARE(f.text("CommandLine"), QStringLiteral("unsaved"));
}

// Closing the window is not OK: the new job is dropped without a message. The main window still
// comes back with its list filled.
void frmIniSettingsTest::closingByTheWindowSystemSavesNothing() {
    EditorFixture f;
    f.click("cmdMove(4)");
    f.type("Description", QStringLiteral("Unsaved"));
    f.editor->close();
    QCOMPARE(f.taskFileText(), kThreeJobs);
    QVERIFY(f.mainWindow.isVisible());
    QCOMPARE(f.jobList.jobs, (std::vector<std::string>{"Backup", "Mail", "Report"}));
}

void frmIniSettingsTest::reloadInsideTheConfirmationIsHarmless() {
    EditorFixture f;
    f.click("cmdMove(2)");
    f.messages.answer = platform::MsgResult::Yes;
    // A reload from the tray while the box is open replaces gTaskFile under the editor.
    f.messages.whileOpen = [] { LoadTaskFile(); };
    f.click("cmdOK(2)");
    // The delete has to act on the task file loaded during the message, not on the one it began
    // with. Disk and memory must both be without Mail.
    QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Backup", "Report"}));
    QCOMPARE(gTaskFile->Count(), 2);
}

// Starts the application and runs every private slot of the class. The slots are found through the
// class's meta-object, so the ones defined below this line run as well.
QTEST_MAIN(frmIniSettingsTest)

void frmIniSettingsTest::editorWriteLeavesNoWayToMakeAMovedTaskFileAnew_data() {
    // The editor reads the task file back after a write that worked and after one that failed, so
    // each case has its row.
    QTest::addColumn<bool>("writeFails");
    QTest::newRow("after a delete") << false;
    QTest::newRow("after a failed save") << true;
}

// The jobs the editor reads back after its writes are those the tick then flags: a flag
// written once the task file was moved away must not make a stub of it.
void frmIniSettingsTest::editorWriteLeavesNoWayToMakeAMovedTaskFileAnew() {
    QFETCH(bool, writeFails);
    EditorFixture f;
    const std::string path = f.folder.file("Ticklane.ini");
    if (writeFails) {
        // The read-only file makes the save on the move fail, after which the jobs are read again
        // from the disk.
        QCOMPARE(::chmod(path.c_str(), 0444), 0);
        f.type("CommandLine", QStringLiteral("typed"));
        f.click("cmdMove(2)");
        QCOMPARE(f.titlesShown(), std::vector<std::string>{"Ticklane"});
    } else {
        f.messages.answer = platform::MsgResult::Yes;
        f.click("cmdOK(2)");
        QCOMPARE(f.jobsOnDisk(), (std::vector<std::string>{"Mail", "Report"}));
    }
    // Moved only now, after the editor has read its jobs back, so the entry below belongs to a
    // file that is no longer at its path.
    std::filesystem::rename(path, f.folder.file("moved.ini"));
    // Report is in the file in both cases, because the delete takes away the first job, Backup.
    IniItem& flag = gTaskFile->Item("Report").Item("HasRunToday");
    flag.Value = "False";
    // It makes no difference here whether the save throws or returns. What counts is that it does
    // not create a new file holding little more than this flag.
    try {
        flag.Save(); // as the tick writes it
    } catch (const std::exception&) {
    }
    QVERIFY(!std::filesystem::exists(path));
}

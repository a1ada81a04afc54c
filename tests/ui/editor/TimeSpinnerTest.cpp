// SPDX-License-Identifier: MIT
#include "TimeSpinnerTest.h"

#include "EditorFixture.h"

#include "ui/editor/TimeSpinner.h"

#include <QAccessible>
#include <QMouseEvent>

#include <limits>

namespace {

// Presses a spinner button with a mouse button and lets go at once: the release waits in
// the queue, so the loop sees it at its first pump, as with a quick click.
void shortClick(QPushButton* button, Qt::MouseButton mouseButton = Qt::LeftButton) {
    // The release is posted before the press because the stepping loop runs inside the press:
    // mousePress does not return until the loop ends, so a release sent after it would come too
    // late.
    const QPointF at = QRectF(button->rect()).center();
    // The queue takes ownership of the event and deletes it after delivery. The button list is
    // empty because a release reports the buttons still held, and here none is.
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                        button->mapToGlobal(at), mouseButton,
                                                        Qt::NoButton, Qt::NoModifier));
    QTest::mousePress(button, mouseButton);
}

// Every text a field shows, with the tick count at which it showed it.
struct Shown {
    QString text;
    std::uint32_t tick;
};

} // namespace

// Index 0 is Monday and 6 is Sunday. The editor looks its fields up by these names, so each must
// also be the object name of a line edit.
void TimeSpinnerTest::dayNamesAreTheFieldNames() {
    EditorFixture f;
    const QStringList days = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                              "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(DayName(i), days[i]);
        QVERIFY(f.editor->findChild<QLineEdit*>(DayName(i)));
    }
}

// The day is an index that picks both the field, through DayName, and the spinner button, as the
// number in brackets after its name.
void TimeSpinnerTest::shortClickStepsOneSecond_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::MouseButton>("mouse");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("+ Monday") << 0 << "cmdUp" << Qt::LeftButton << "5:00:00 PM"
                              << "5:00:01 PM";
    QTest::newRow("- Monday") << 0 << "cmdDown" << Qt::LeftButton << "5:00:00 PM"
                              << "4:59:59 PM";
    // The time wraps within the day: one second after 23:59:59 is 00:00:00, and the row below goes
    // the other way.
    QTest::newRow("+ at the last second of the day")
        << 3 << "cmdUp" << Qt::LeftButton << "11:59:59 PM"
        << "12:00:00 AM";
    QTest::newRow("- at midnight") << 3 << "cmdDown" << Qt::LeftButton << "12:00:00 AM"
                                   << "11:59:59 PM";
    QTest::newRow("date and time lose the date")
        << 5 << "cmdUp" << Qt::LeftButton << "12/21/2026 5:00:00 PM"
        << "5:00:01 PM";
    // A time typed in 24 hours is read as well but written back in the 12-hour form with seconds:
    // 17:00 less one second is 16:59:59, shown as 4:59:59 PM.
    QTest::newRow("right mouse button") << 6 << "cmdDown" << Qt::RightButton << "17:00"
                                        << "4:59:59 PM";
    QTest::newRow("middle mouse button, Tuesday")
        << 1 << "cmdUp" << Qt::MiddleButton << "8:00:00 AM"
        << "8:00:01 AM";
}

void TimeSpinnerTest::shortClickStepsOneSecond() {
    QFETCH(int, day);
    QFETCH(QString, button);
    QFETCH(Qt::MouseButton, mouse);
    QFETCH(QString, before);
    EditorFixture f;
    // The fake counter starts at 1000, so a recorded tick less 1000 is the time that passed since
    // just before the press.
    FakeTickCounter ticks(1000);
    QLineEdit* field = f.editor->findChild<QLineEdit*>(DayName(day));
    // Set before the signal is connected, so the starting text is not counted as a step.
    field->setText(before);
    std::vector<Shown> shown;
    QObject::connect(field, &QLineEdit::textChanged, field, [&](const QString& text) {
        shown.push_back({text, ticks.now});
    });

    shortClick(f.control<QPushButton>(qPrintable(QStringLiteral("%1(%2)").arg(button).arg(day))),
               mouse);

    // Exactly one change: a field that already holds a time is not first filled with the current
    // one, and the waiting release stops the loop after a single step.
    QCOMPARE(shown.size(), std::size_t(1));
    QTEST(shown[0].text, "after");
    QVERIFY(shown[0].tick - 1000 >= 200); // after the first pause, not at the press
    // Only the field changed: nothing was written.
    QCOMPARE(f.taskFileText(), kThreeJobs);
}

void TimeSpinnerTest::fieldWithoutATimeShowsTheCurrentTimeOnThePress_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("newSection");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a word") << "soon" << false;
    QTest::newRow("empty, in new-section mode") << "" << true;
}

// Two changes are expected from one short click. The press fills in the clock's 17:00:00 at once,
// and the first step, after the pause, makes it 5:00:01 PM. New-section mode must behave the same.
void TimeSpinnerTest::fieldWithoutATimeShowsTheCurrentTimeOnThePress() {
    QFETCH(QString, before);
    QFETCH(bool, newSection);
    EditorFixture f;
    FakeClock clock({2026, 12, 21, 17, 0, 0});
    FakeTickCounter ticks(1000);
    if (newSection)
        f.click("cmdMove(4)");
    QLineEdit* field = f.control<QLineEdit>("Wednesday");
    field->setText(before);
    std::vector<Shown> shown;
    QObject::connect(field, &QLineEdit::textChanged, field, [&](const QString& text) {
        shown.push_back({text, ticks.now});
    });

    shortClick(f.control<QPushButton>("cmdUp(2)"));

    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[0].text, QStringLiteral("5:00:00 PM"));
    QCOMPARE(shown[0].tick, 1000u); // at once, before any pause
    QCOMPARE(shown[1].text, QStringLiteral("5:00:01 PM"));
    QVERIFY(shown[1].tick - shown[0].tick >= 200);
}

// Holds a spinner without ever releasing it and records the tick of each step. The gaps between
// the ticks show the pace: four slow steps, then steps with almost no wait.
void TimeSpinnerTest::holdingStepsSlowlyThenFreelyUntilTheCountOverflows() {
    EditorFixture f;
    // Started just below the wrap, so the pauses also cross it.
    FakeTickCounter ticks(std::numeric_limits<std::uint32_t>::max() - 500);
    // The counter starts 500 below its maximum and each slow step takes at least 200, so the wrap
    // falls at or before the third step.
    const std::uint32_t pressed = ticks.now;
    QLineEdit* field = f.control<QLineEdit>("Monday");
    field->setText(QStringLiteral("12:00:00 AM"));
    std::vector<std::uint32_t> stepTicks;
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [&](const QString&) { stepTicks.push_back(ticks.now); });

    // Never released: the 16-bit step count ends the loop.
    QTest::mousePress(f.control<QPushButton>("cmdUp(0)"), Qt::LeftButton);

    // 32767 is the largest signed 16-bit number. As seconds it is 9 × 3600 + 6 × 60 + 7, hence
    // 9:06:07 AM from midnight.
    QCOMPARE(stepTicks.size(), std::size_t(32767));
    // 32,767 seconds after midnight.
    QCOMPARE(field->text(), QStringLiteral("9:06:07 AM"));
    std::uint32_t previous = pressed;
    for (std::size_t i = 0; i < 6; ++i) {
        // Unsigned subtraction gives the right distance across the wrap too: from 10 below the
        // maximum to 9 is 20 ticks.
        const std::uint32_t gap = stepTicks[i] - previous;
        if (i < 4)
            QVERIFY2(gap >= 200 && gap < 220, qPrintable(QString::number(gap)));
        else
            QVERIFY2(gap < 10, qPrintable(QString::number(gap)));
        previous = stepTicks[i];
    }
    // No release ever arrived, so the spinner itself has to bring the button up again when the
    // loop ends.
    QVERIFY(!f.control<QPushButton>("cmdUp(0)")->isDown());
}

void TimeSpinnerTest::pauseWaitsAcrossTheCounterWrapAndPumpsAtLeastOnce() {
    FakeTickCounter ticks(std::numeric_limits<std::uint32_t>::max() - 99, 10);
    Pause(300);
    // The counter starts 99 below its maximum and reads 0 after 100 ticks, so a wait of 300 ends
    // near 200. A plain comparison with an end time would go wrong here, while the unsigned
    // difference still gives 300. The margin of 20 allows for the counter's coarse steps.
    const std::uint32_t waited = ticks.now - (std::numeric_limits<std::uint32_t>::max() - 99);
    QVERIFY2(waited >= 300 && waited <= 320, qPrintable(QString::number(waited)));

    bool pumped = false;
    QObject receiver;
    // A queued call runs only when events are processed, so the flag proves that even a pause of
    // zero length pumps once.
    QMetaObject::invokeMethod(
        &receiver, [&] { pumped = true; }, Qt::QueuedConnection);
    Pause(0);
    QVERIFY(pumped);
}

// Up/Down a minute, Page Up/Page Down an hour; the seconds as typed; an empty field from
// the current time rounded to the minute; a text that holds no time left as typed.
void TimeSpinnerTest::keysStepTheDayFields_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    QTest::newRow("Up, seconds kept") << "5:00:30 PM" << int(Qt::Key_Up) << "5:01:30 PM";
    QTest::newRow("Down") << "5:00:30 PM" << int(Qt::Key_Down) << "4:59:30 PM";
    QTest::newRow("Page Up") << "5:00:30 PM" << int(Qt::Key_PageUp) << "6:00:30 PM";
    QTest::newRow("Page Down") << "5:00:30 PM" << int(Qt::Key_PageDown) << "4:00:30 PM";
    // 23:30:15 plus an hour is 00:30:15: the hour wraps and the seconds stay as typed.
    QTest::newRow("Page Up past midnight") << "11:30:15 PM" << int(Qt::Key_PageUp) << "12:30:15 AM";
    QTest::newRow("Down past midnight") << "12:00:10 AM" << int(Qt::Key_Down) << "11:59:10 PM";
    QTest::newRow("a time typed in 24 hours") << "17:05" << int(Qt::Key_Up) << "5:06:00 PM";
    QTest::newRow("a date is dropped")
        << "12/21/2026 5:00:00 PM" << int(Qt::Key_Up) << "5:01:00 PM";
    // The clock reads 4:59:40 PM: rounded to 5:00 PM.
    QTest::newRow("empty, Up") << "" << int(Qt::Key_Up) << "5:01:00 PM";
    QTest::newRow("empty, Page Down") << "" << int(Qt::Key_PageDown) << "4:00:00 PM";
    QTest::newRow("blanks, Down") << "  " << int(Qt::Key_Down) << "4:59:00 PM";
    QTest::newRow("no time, left as typed") << "soon" << int(Qt::Key_Up) << "soon";
    // Home only moves the cursor in a line edit, so the text must come through unchanged.
    QTest::newRow("another key types") << "5:00:00 PM" << int(Qt::Key_Home) << "5:00:00 PM";
}

void TimeSpinnerTest::keysStepTheDayFields() {
    QFETCH(QString, before);
    QFETCH(int, key);
    EditorFixture f;
    // Twenty seconds before five, so that rounding to the minute gives a different result from
    // cutting the seconds off, which would start from 4:59.
    FakeClock clock({2026, 12, 21, 16, 59, 40});
    QLineEdit* field = f.control<QLineEdit>("Thursday");
    field->setText(before);
    QTest::keyClick(field, static_cast<Qt::Key>(key));
    QTEST(field->text(), "after");
    // Only the field changed: nothing was written.
    QCOMPARE(f.taskFileText(), kThreeJobs);
}

// Space and Enter on a spinner, and a screen reader's Press, step once, at once.
void TimeSpinnerTest::spinnerStepsOnceFromTheKeyboardAndAReader_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("after");
    QTest::newRow("Space on +") << "Space"
                                << "cmdUp(0)"
                                << "5:00:01 PM";
    QTest::newRow("Enter on -") << "Enter"
                                << "cmdDown(0)"
                                << "4:59:59 PM";
    QTest::newRow("a reader's Press on +") << "Press"
                                           << "cmdUp(0)"
                                           << "5:00:01 PM";
}

void TimeSpinnerTest::spinnerStepsOnceFromTheKeyboardAndAReader() {
    QFETCH(QString, how);
    QFETCH(QString, button);
    EditorFixture f;
    QLineEdit* field = f.control<QLineEdit>("Monday");
    QCOMPARE(field->text(), QStringLiteral("5:00:00 PM"));
    // Collects each text the field takes on, so that a second step would show as a second entry.
    QStringList shown;
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [&](const QString& text) { shown << text; });
    auto* spinner = f.control<QPushButton>(qPrintable(button));
    // The day must be part of the spoken name, since the seven pairs of spinners look alike to a
    // reader.
    QVERIFY(spinner->accessibleName().startsWith(QStringLiteral("Monday: one second ")));
    if (how == QLatin1String("Press")) {
        // Goes through the accessibility interface, as a screen reader does, instead of calling
        // the button. The click may come later through the event loop, hence the wait for the
        // first change.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(spinner);
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!shown.isEmpty());
        QTest::qWait(50); // the button's click comes once; nothing follows it
    } else {
        QTest::keyClick(spinner, how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    }
    QFETCH(QString, after);
    // Comparing the whole list checks the number of steps and the result in one go.
    QCOMPARE(shown, QStringList{after});
    QVERIFY(!spinner->isDown());
}

QTEST_MAIN(TimeSpinnerTest)

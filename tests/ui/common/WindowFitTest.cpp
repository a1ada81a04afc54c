// SPDX-License-Identifier: MIT
// Every window shows its texts whole, with the widest values they hold, at the desktop's
// font and at one half again as large: no caption or value wider than its control, no
// control outside its container, no button against the window's edge. The suite runs
// this once more with a font dpi of 144 and once at twice the device scale.
// moc cannot read the standard library's concepts, which the profile model uses.
#ifndef Q_MOC_RUN
#include "engine/modmain.h"
#endif
#include "platform/ProgramFolder.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"
#include "ui/about/frmAbout.h"
#include "ui/editor/frmIniSettings.h"
#include "ui/main/frmMain.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <memory>

namespace {

// The widest texts the windows hold: a long job name, and on the fixed Monday noon a
// first job whose next start is "Wed 12:59 PM".
// A job as the editor writes it, every key present, with one start a week.
std::string job(const std::string& name, const std::string& day, const std::string& time) {
    std::string text =
        "[" + name + "]\nCommandLine=/usr/bin/rsync -a /home/me/Pictures /mnt\n" + "WindowMode=1\n";
    for (const char* weekday :
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        text += std::string(weekday) + "=" + (day == weekday ? time : "") + "\n";
    return text + "HasRunToday=False\n";
}
const std::string kWidestJobs =
    job("Copy the photo library to the backup disk every week", "Wednesday", "12:59:00 PM") +
    job("Backup", "Monday", "5:00:00 PM");

// Next starts the list may show beside a job, the widest last.
const QStringList kListNextStarts = {"Wed 12:59 PM", "today 5:00 PM", "tomorrow 12:59 PM",
                                     "next Wed 12:59 PM"};

// The smallest gap in pixels between a button and the window's edge.
constexpr int kEdgeMargin = 4;

// A program folder with the widest jobs, the fixed clock and every service a window
// reaches faked; the window under test is made by open().
struct Desktop {
    Desktop() {
        platform::setProgramFolder(folder.path());
        folder.write("Ticklane.ini", kWidestJobs);
        folder.write("AppSettings.ini", "[Application Settings]\nCreateLog=True\n"
                                        "FolderPath=/home/me/Documents/Ticklane logs\n");
    }
    ~Desktop() {
        delete window.data();
        main.reset();
        gTaskFile.reset();
        platform::setProgramFolder({});
    }

    QWidget* open(const QString& name) {
        main = std::make_unique<frmMain>();
        if (!main->load())
            return nullptr;
        if (name == QLatin1String("main")) {
            main->show();
            return main.get();
        }
        if (name == QLatin1String("editor")) {
            window = new frmIniSettings(main.get());
            window->show();
            QCoreApplication::processEvents(); // the editor loads its first job once up
            return window;
        }
        frmAbout::showAbout();
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (qobject_cast<frmAbout*>(shown) && shown->isVisible())
                window = shown;
        return window;
    }

    FakeClock clock{{2026, 12, 21, 12, 0, 0}}; // a Monday
    TempDir folder;
    RecordingMessageBox messages;
    FakeTimerService timers;
    FakeTray tray;
    FakeFolderPicker picker;
    std::unique_ptr<frmMain> main;
    QPointer<QWidget> window;
};

// The room a push button's caption needs: its text and the style's margins and frame.
int captionWidth(const QPushButton* button) {
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    const QStyle* style = button->style();
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                       style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    return button->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

QString nameOf(const QWidget* control) {
    return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                           : control->objectName();
}

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void textsShowWhole();
    void controlsLieInsideTheirContainers();
    void jobListShowsEveryNextStartBesideAName();
    void framesOfListsAndTextBoxesShowWhole();

private:
    QFont previousFont_;
    std::unique_ptr<Desktop> desktop_;
    QWidget* window_ = nullptr;
};

void WindowFitTest::initTestCase_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<double>("fontGrowth");
    for (const char* window : {"main", "editor", "about"}) {
        QTest::addRow("%s, desktop font", window) << QString::fromLatin1(window) << 1.0;
        QTest::addRow("%s, font half again as large", window) << QString::fromLatin1(window) << 1.5;
    }
}

void WindowFitTest::init() {
    QFETCH_GLOBAL(QString, window);
    QFETCH_GLOBAL(double, fontGrowth);
    previousFont_ = QApplication::font();
    QFont font = previousFont_;
    font.setPointSizeF(font.pointSizeF() * fontGrowth);
    QApplication::setFont(font);
    desktop_ = std::make_unique<Desktop>();
    window_ = desktop_->open(window);
    QVERIFY(window_);
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void WindowFitTest::cleanup() {
    desktop_.reset();
    window_ = nullptr;
    QApplication::setFont(previousFont_);
}

void WindowFitTest::textsShowWhole() {
    for (const QLabel* label : window_->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->wordWrap() || !label->isVisibleTo(window_))
            continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= room.width(),
                     qPrintable(nameOf(label) + ": " + line));
        QVERIFY2(metrics.height() * lines.size() <= room.height() + metrics.leading(),
                 qPrintable(nameOf(label)));
    }
    for (const QLabel* label : window_->findChildren<QLabel*>()) {
        if (label->wordWrap())
            QVERIFY2(label->heightForWidth(label->contentsRect().width()) <=
                         label->contentsRect().height(),
                     qPrintable(nameOf(label)));
    }
    for (const QPushButton* button : window_->findChildren<QPushButton*>()) {
        // The editor's spinners hold a sign that is not measured as a caption.
        if (button->text().size() < 2)
            continue;
        QVERIFY2(captionWidth(button) <= button->width(), qPrintable(nameOf(button)));
        QVERIFY2(button->fontMetrics().height() < button->height(), qPrintable(nameOf(button)));
    }
    for (const QCheckBox* box : window_->findChildren<QCheckBox*>())
        if (!box->text().isEmpty())
            QVERIFY2(box->sizeHint().width() <= box->width() &&
                         box->fontMetrics().height() <= box->height(),
                     qPrintable(nameOf(box)));
    // A value longer than its field shows its start, where a name or a command begins.
    for (const QLineEdit* field : window_->findChildren<QLineEdit*>())
        if (field->fontMetrics().horizontalAdvance(field->text()) > field->width() &&
            !field->hasFocus())
            QVERIFY2(field->cursorPosition() == 0, qPrintable(nameOf(field)));
    for (const QGroupBox* frame : window_->findChildren<QGroupBox*>())
        QVERIFY2(frame->minimumSizeHint().width() <= frame->width(), qPrintable(nameOf(frame)));
}

void WindowFitTest::controlsLieInsideTheirContainers() {
    for (const QWidget* control : window_->findChildren<QWidget*>()) {
        // A scroll area's own parts (its viewport, its scroll bars) are placed by Qt.
        const QWidget* container = control->parentWidget();
        if (!control->isVisibleTo(window_) || qobject_cast<const QAbstractScrollArea*>(container) ||
            qobject_cast<const QAbstractScrollArea*>(container->parentWidget()) ||
            control->isWindow())
            continue;
        QVERIFY2(container->rect().contains(control->geometry()), qPrintable(nameOf(control)));
    }
    // Buttons and fields side by side do not hide each other's edges; the editor's spinner
    // buttons are drawn over the end of their time fields.
    const auto spinner = [](const QWidget* control) {
        return control->objectName().startsWith(QLatin1String("cmdUp")) ||
               control->objectName().startsWith(QLatin1String("cmdDown"));
    };
    QList<const QWidget*> pressed;
    for (const QWidget* control : window_->findChildren<QWidget*>())
        if ((qobject_cast<const QPushButton*>(control) ||
             qobject_cast<const QLineEdit*>(control)) &&
            control->isVisibleTo(window_) && !spinner(control))
            pressed << control;
    for (const QWidget* one : pressed)
        for (const QWidget* other : pressed)
            if (one != other && one->parentWidget() == other->parentWidget())
                QVERIFY2(!one->geometry().intersects(other->geometry()),
                         qPrintable(nameOf(one) + " over " + nameOf(other)));
    // However large, a window starts on the screen, so its title bar can be reached.
    const QRect screen = window_->screen()->availableGeometry();
    QVERIFY2(window_->x() >= screen.left() && window_->y() >= screen.top(),
             qPrintable(QStringLiteral("%1,%2 on %3x%4")
                            .arg(window_->x())
                            .arg(window_->y())
                            .arg(screen.width())
                            .arg(screen.height())));
    const QRect inside =
        window_->rect().adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
    for (const QPushButton* button : window_->findChildren<QPushButton*>()) {
        const QRect placed(button->mapTo(window_, QPoint()), button->size());
        QVERIFY2(inside.contains(placed), qPrintable(nameOf(button)));
    }
}

void WindowFitTest::jobListShowsEveryNextStartBesideAName() {
    auto* jobs = window_->findChild<QListView*>(QStringLiteral("lstSections"));
    if (!jobs || !jobs->isVisibleTo(window_))
        QSKIP("only the main window shows the job list");
    QCOMPARE(jobs->model()->index(0, 0).data(frmMain::NextStartRole).toString(),
             QStringLiteral("Wed 12:59 PM"));
    // Whatever the scroll bar takes, the rows keep room for the widest next start, the gap
    // before it and a few letters of the job's name.
    const QFontMetrics metrics(jobs->font());
    const int scrollBar = jobs->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, jobs);
    const int rowWidth = jobs->contentsRect().width() - scrollBar;
    for (const QString& next : kListNextStarts)
        QVERIFY2(metrics.horizontalAdvance(next) +
                         metrics.horizontalAdvance(QStringLiteral("  Backup")) <=
                     rowWidth,
                 qPrintable(next));
}

// At a device pixel ratio that is not whole, a scroll area's viewport may cover the frame
// line the area draws at its bottom or right: look for that line in the window's picture.
void WindowFitTest::framesOfListsAndTextBoxesShowWhole() {
    const QImage picture = window_->grab().toImage();
    const double ratio = picture.devicePixelRatio();
    const auto grey = [&](double x, double y) {
        return qGray(picture.pixel(int(x * ratio), int(y * ratio)));
    };
    for (const QAbstractScrollArea* area : window_->findChildren<QAbstractScrollArea*>()) {
        if (area->frameWidth() <= 0 || !area->isVisibleTo(window_))
            continue;
        const QRect placed(area->mapTo(window_, QPoint()), area->size());
        const QPoint middle = placed.center();
        // The darkest of the device pixels of one row or column of the area's frame.
        const auto darkest = [&](bool row, int at) {
            int least = 255;
            for (double step = 0; step < 1; step += 0.5 / ratio)
                least = std::min(least,
                                 row ? grey(middle.x(), at + step) : grey(at + step, middle.y()));
            return least;
        };
        const int inside = grey(placed.left() + area->frameWidth() + 1, placed.bottom() - 3);
        const struct {
            const char* line;
            bool row;
            int at;
        } lines[] = {{"top", true, placed.top()},
                     {"bottom", true, placed.bottom()},
                     {"left", false, placed.left()},
                     {"right", false, placed.right()}};
        for (const auto& line : lines)
            QVERIFY2(darkest(line.row, line.at) < inside - 20,
                     qPrintable(nameOf(area) + ": " + line.line + " line"));
    }
}

QTEST_MAIN(WindowFitTest)
#include "WindowFitTest.moc"

// SPDX-License-Identifier: MIT
#include "ui/about/frmAbout.h"

#include "platform/Registry.h"
#include "platform/Resources.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"
#include "ui/common/Contrast.h"
#include "ui/common/FormLayout.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// The open About boxes.
QList<frmAbout*> openBoxes() {
    QList<frmAbout*> boxes;
    // A closed box stays among the top-level widgets until its deferred delete runs, so only
    // visible ones count as open.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<frmAbout*>(window); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

// Finds a control by its object name and type. A missing one ends the whole test program through
// qFatal, so callers use the result without a null check; renaming a control in the box means
// renaming it here.
template <class Control> Control* control(QWidget* box, const char* name) {
    auto* found = box->findChild<Control*>(QLatin1String(name));
    if (!found)
        qFatal("the About box has no control %s", name);
    return found;
}

// Registry values by key and value name, for the lookups the About box makes.
class FakeRegistry final : public platform::Registry {
public:
    // Registers itself for the whole process. The destructor clears the registration and does not
    // bring back an earlier one, so two of these must not overlap in time.
    FakeRegistry() { platform::setRegistry(this); }
    ~FakeRegistry() override { platform::setRegistry(nullptr); }
    // Ignores the registry root: a value is found by its key and name joined with a bar, such as
    // "SOFTWARE\Microsoft\Shared Tools\MSINFO|PATH". What a test did not put into values reads as
    // not registered.
    std::optional<std::string> read(platform::RegistryRoot, const std::string& keyName,
                                    const std::string& valueName) const override {
        const auto it = values.find(keyName + "|" + valueName);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    std::map<std::string, std::string> values;
};

// Records the links the box opens instead of handing them to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder() {
        // Qt calls the handler by the slot name given as text, so the slot open and this string
        // must change together.
        for (const char* scheme : {"mailto", "https", "http"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~UrlRecorder() override {
        for (const char* scheme : {"mailto", "https", "http"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Starts whatever names a file by its path; a program to be looked up on PATH starts only
// when the desktop has its tools. Records what started.
class DesktopLauncher final : public platform::ProcessLauncher {
public:
    explicit DesktopLauncher(bool toolsInstalled) : toolsInstalled_(toolsInstalled) {
        platform::setProcessLauncher(this);
    }
    ~DesktopLauncher() override { platform::setProcessLauncher(nullptr); }
    // A command line that begins with a slash or a single quote counts as a path and starts
    // whether or not toolsInstalled_ is set; a bare program name starts only when it is set. A
    // refused start is not recorded, so started lists the successes alone, and a caller that tries
    // several names in turn leaves one entry.
    bool start(const std::string& commandLine, int windowStyle) override {
        const bool byPath = commandLine.starts_with('/') || commandLine.starts_with('\'');
        if (!byPath && !toolsInstalled_)
            return false;
        started.push_back({commandLine, windowStyle});
        return true;
    }
    std::vector<RecordingProcessLauncher::Started> started;

private:
    bool toolsInstalled_;
};

// Sets PATH for the life of the object.
class PathSetting {
public:
    explicit PathSetting(const std::string& path) : old_(std::getenv("PATH")) {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathSetting() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

} // namespace

// Drives the real About box through clicks and keys, and checks its controls, the links it opens,
// the programs it starts and the messages it shows. Services of the process are replaced by
// objects local to a test function, so each replacement ends with that function. The functions
// reach the box through showBox and leave closing it to cleanup, which matters when a failed check
// returns early.
class frmAboutTest : public QObject {
    Q_OBJECT

private:
    // Shows the box and returns it once it can take keys.
    frmAbout* showBox() {
        frmAbout::showAbout();
        const auto boxes = openBoxes();
        // None or more than one open box gives nullptr, which the callers turn into a failure with
        // QVERIFY.
        if (boxes.size() != 1)
            return nullptr;
        QApplication::setActiveWindow(boxes.front());
        // Keyboard focus needs an active window; without this wait the tests that send Tab, Enter
        // or Esc could run before the box has it.
        if (!QTest::qWaitForWindowActive(boxes.front()))
            return nullptr;
        return boxes.front();
    }

private slots:
    // Runs after every test function and every data row, also after a failed one, so a box left
    // open cannot be taken for the next test's.
    void cleanup() {
        for (frmAbout* box : openBoxes())
            box->close();
        // Deferred deletes normally wait for the event loop to come round; sending them here
        // destroys the closed boxes before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(openBoxes().isEmpty());
    }

    void loadSetsTheTextsIconsAndPointer() {
        frmAbout* box = showBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("About Ticklane"));
        QVERIFY(!box->windowIcon().isNull());
        QCOMPARE(control<QLabel>(box, "lblTitle")->text(), QStringLiteral("Ticklane"));
        QCOMPARE(control<QLabel>(box, "lblVersion")->text(),
                 QStringLiteral("Version " TICKLANE_VERSION_TEXT));

        // The read-me is resource 101 as it stands, its CR LF breaks shown as lines.
        const QByteArray readMe = platform::loadCustomResource(101);
        QVERIFY(readMe.contains("Ticklane.ini"));
        QVERIFY(readMe.contains("\r\n"));
        // With each CR LF pair taken out, any line feed left would be a lone one: "a\r\nb\n"
        // becomes "ab\n" and fails. The replacement works on a copy because it edits in place.
        QVERIFY(!QByteArray(readMe).replace("\r\n", "").contains('\n'));
        // The text box gives its line breaks back as plain line feeds, so the expected text is
        // converted the same way before the two are compared.
        const QString shown = control<QPlainTextEdit>(box, "txtReadMe")->toPlainText();
        QCOMPARE(shown, QString::fromLatin1(platform::loadCustomResource(101))
                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

        const QStringList notices = control<QLabel>(box, "lblDisclaimer")->text().split('\n');
        QCOMPARE(notices.size(), 2);
        QVERIFY(notices[0].startsWith(QStringLiteral("Copyright")));
        QVERIFY(notices[1].contains(QStringLiteral("trademark")));

        QCOMPARE(control<QPushButton>(box, "cmdOK")->text(), QStringLiteral("OK"));
        QVERIFY(control<QPushButton>(box, "cmdOK")->isDefault());
        QCOMPARE(control<QPushButton>(box, "cmdSysInfo")->text(),
                 QStringLiteral("&System Info..."));

        const QFont title = control<QLabel>(box, "lblTitle")->font();
        QVERIFY(title.bold());
        QCOMPARE(control<QLabel>(box, "lblTitle")->palette().color(QPalette::WindowText),
                 QColor(64, 0, 0));
        QCOMPARE(title.pointSizeF(), 12 * fontScale(box->font()));
        // Drawn in twips at least at the font's scale, larger where a caption needs it; the
        // client area keeps its proportions.
        const double scale = box->width() * 15.0 / 6600;
        // A box 440 pixels wide gives 440 * 15 / 6600 = 1.0. One pixel of width moves the scale by
        // about 0.0023, so the 0.01 forgives rounding to whole pixels, as does the one pixel
        // allowed for the height below.
        QVERIFY(scale >= fontScale(box->font()) - 0.01);
        QVERIFY(std::abs(box->height() - twipsToPixels(4230, scale)) <= 1);

        for (const char* link : {"lblFirstEmail", "lblSecondEmail", "lblWebsite"}) {
            const QLabel* label = control<QLabel>(box, link);
            // A cursor made from a picture reports BitmapCursor, which tells the box's own pointer
            // from Qt's stock hand; the hot spot shows where that picture points.
            QCOMPARE(label->cursor().shape(), Qt::BitmapCursor);
            QCOMPARE(label->cursor().hotSpot(), QPoint(9, 0));
            QVERIFY(label->font().underline());
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
        }
    }

    // A link opens by a click, and by Enter or Space once Tab has reached it, or by a
    // screen reader's Press, which knows it as a link.
    void linksOpenTheirTargets_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("tabs"); // from System Info
        QTest::newRow("first e-mail, clicked")
            << "lblFirstEmail" << TICKLANE_FIRST_EMAIL << "click" << 0;
        QTest::newRow("second e-mail, clicked")
            << "lblSecondEmail" << TICKLANE_SECOND_EMAIL << "click" << 0;
        QTest::newRow("web site, clicked") << "lblWebsite" << TICKLANE_WEBSITE << "click" << 0;
        // The Tab counts fix the order of focus: one Tab from System Info reaches the first e-mail
        // link and three reach the web site. A control added between them changes these numbers.
        QTest::newRow("first e-mail, Tab and Enter")
            << "lblFirstEmail" << TICKLANE_FIRST_EMAIL << "Enter" << 1;
        QTest::newRow("web site, Tab and Space")
            << "lblWebsite" << TICKLANE_WEBSITE << "Space" << 3;
        QTest::newRow("web site, a reader's Press")
            << "lblWebsite" << TICKLANE_WEBSITE << "Press" << 0;
    }
    void linksOpenTheirTargets() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, how);
        QFETCH(int, tabs);
        // Must exist before the link is used, or the address would go to the real desktop.
        UrlRecorder recorder;
        frmAbout* box = showBox();
        QVERIFY(box);
        auto* label = control<QLabel>(box, link.toLatin1().constData());
        QCOMPARE(label->toolTip(), target);
        if (how == QLatin1String("click")) {
            QTest::mouseClick(label, Qt::LeftButton);
        } else if (how == QLatin1String("Press")) {
            // Goes the way a screen reader does: it asks for the label's accessible interface,
            // checks that it calls itself a link named by its text, and triggers the press action
            // without mouse or keyboard.
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label);
            QCOMPARE(reader->role(), QAccessible::Link);
            QCOMPARE(reader->text(QAccessible::Name), label->text());
            reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // Waits for the link to arrive, so a press that is carried out through the event loop
            // passes as well.
            QTRY_COMPARE(recorder.opened.size(), 1);
        } else {
            control<QPushButton>(box, "cmdSysInfo")->setFocus();
            // Each Tab goes to whatever holds the focus by then, as a user's key would.
            for (int i = 0; i < tabs; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), label);
            QTest::keyClick(label, how == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Space);
        }
        // Comparing the whole list also catches a link that opens twice or opens another target
        // besides.
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(target)});
        QVERIFY(box->isVisible());
    }

    // The design's colours where they read on the window (a light desktop), the palette's
    // where they would not (a dark one): every text at least 4.5:1.
    void textsReadOnLightAndDarkDesktops_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light palette, the design's colours") << false;
        QTest::newRow("dark palette") << true;
    }
    void textsReadOnLightAndDarkDesktops() {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        if (dark) {
            QPalette palette = before;
            palette.setColor(QPalette::Window, QColor(49, 54, 59));
            palette.setColor(QPalette::WindowText, QColor(239, 240, 241));
            palette.setColor(QPalette::Link, QColor(61, 174, 233));
            QApplication::setPalette(palette);
        }
        frmAbout* box = showBox();
        // Put back before the first check, because a failing check returns at once and would leave
        // the dark palette to later tests. The checks below therefore rely on the labels keeping
        // the colours they were given when the box was shown.
        QApplication::setPalette(before);
        QVERIFY(box);
        const struct {
            const char* label;
            QColor design;
        } texts[] = {{"lblTitle", QColor(64, 0, 0)},
                     {"lblDisclaimer", Qt::black},
                     {"lblFirstEmail", Qt::blue},
                     {"lblSecondEmail", Qt::blue},
                     {"lblWebsite", Qt::blue}};
        for (const auto& text : texts) {
            const QPalette& shown = control<QLabel>(box, text.label)->palette();
            const QColor ink = shown.color(QPalette::WindowText);
            QVERIFY2(contrastRatio(ink, shown.color(QPalette::Window)) >= 4.5, text.label);
            // The light row demands the design's colour and the dark row demands another one: with
            // dark true, an ink equal to the design gives true == false and fails.
            QVERIFY2((ink == text.design) == !dark, text.label);
        }
        // A link in a dark palette takes the palette's link colour, as it reads there.
        if (dark)
            QCOMPARE(control<QLabel>(box, "lblWebsite")->palette().color(QPalette::WindowText),
                     QColor(61, 174, 233));
    }

    // The offscreen desktop, like one without xdg-open, has no program for any link.
    void linkWithoutAProgramSaysSo_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("says");
        // The path of a mailto URL is the bare address, so the message is expected to name the
        // address without its scheme.
        QTest::newRow("e-mail") << "lblFirstEmail"
                                << "No mail program on this desktop can write to " +
                                       QUrl(TICKLANE_FIRST_EMAIL).path() + ".";
        QTest::newRow("web site") << "lblWebsite"
                                  << "No web browser on this desktop can open " TICKLANE_WEBSITE
                                     ".";
    }
    void linkWithoutAProgramSaysSo() {
        QFETCH(QString, link);
        QFETCH(QString, says);
        // No UrlRecorder lives here, since with one every link would find a handler and no message
        // would come.
        RecordingMessageBox messages;
        frmAbout* box = showBox();
        QVERIFY(box);
        QTest::mouseClick(control<QLabel>(box, link.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(messages.shown.size(), 1u);
        // The message has several lines parted by CR LF; the first says what failed, and the next
        // must begin with the advice to install something.
        QCOMPARE(QString::fromStdString(messages.shown[0].text).section("\r\n", 0, 0), says);
        QVERIFY(messages.shown[0].text.find("\r\nInstall one, ") != std::string::npos);
        QCOMPARE(messages.shown[0].title, "Ticklane");
        QVERIFY(box->isVisible());
    }

    void enterAndEscCloseTheBox_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Enter on OK") << int(Qt::Key_Return) << "cmdOK";
        QTest::newRow("Enter in the read-me") << int(Qt::Key_Return) << "txtReadMe";
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "cmdOK";
        QTest::newRow("Esc on OK") << int(Qt::Key_Escape) << "cmdOK";
        QTest::newRow("Esc in the read-me") << int(Qt::Key_Escape) << "txtReadMe";
    }
    // Each row puts the focus on one control and sends one key there. The read-me rows matter
    // because a text box may keep Enter or Esc for itself, and the box has to close all the same.
    void enterAndEscCloseTheBox() {
        QFETCH(int, key);
        QFETCH(QString, focus);
        RecordingMessageBox messages;
        RecordingProcessLauncher launcher;
        // QPointer turns null when its object is destroyed, which lets the end of the test tell a
        // deleted box from one that is only hidden.
        QPointer<frmAbout> box = showBox();
        QVERIFY(box);
        QWidget* focused = box->findChild<QWidget*>(focus);
        focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        QTest::keyClick(focused, Qt::Key(key));
        // Checked before any events are processed, so the key itself must have closed the box; the
        // deletion may follow later.
        QVERIFY(openBoxes().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box.isNull());
        // Enter must press OK and not System Info, whose start the launcher would have recorded.
        QVERIFY(launcher.started.empty());
    }

    void showingTwiceKeepsOneBox() {
        frmAbout* first = showBox();
        QVERIFY(first);
        // The second call must find the box already open: comparing pointers shows that it is the
        // same object and not a replacement.
        frmAbout::showAbout();
        QCOMPARE(openBoxes(), QList<frmAbout*>{first});
        QTest::keyClick(first, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Once closed, About opens a fresh box.
        frmAbout* second = showBox();
        QVERIFY(second);
        QCOMPARE(openBoxes().size(), 1);
    }

    void sysInfoWithoutAToolSaysSo() {
        // With PATH set to an empty folder no program can be found by its bare name. The folder is
        // declared first, so PATH is restored before the folder is removed.
        TempDir empty;
        PathSetting path(empty.path());
        RecordingMessageBox messages;
        frmAbout* box = showBox();
        QVERIFY(box);
        QTest::mouseClick(control<QPushButton>(box, "cmdSysInfo"), Qt::LeftButton);
        QCOMPARE(messages.shown.size(), 1u);
        // The design's words, then the programs that would answer the button.
        QVERIFY(messages.shown[0].text.starts_with(
            "System Information Is Unavailable At This Time\r\n\r\nInstall one of these "
            "programs to have it: hardinfo2, hardinfo, "));
        QVERIFY(messages.shown[0].text.ends_with(" or gnome-system-monitor."));
        QCOMPARE(messages.shown[0].title, "Ticklane");
        QCOMPARE(messages.shown[0].icon, platform::MsgIcon::None);
        QCOMPARE(messages.shown[0].buttons, platform::MsgButtons::Ok);
        QVERIFY(box->isVisible());
    }

    void sysInfoStartsTheToolItFinds_data() {
        QTest::addColumn<QString>("first");     // the first lookup's value, "-" for none
        QTest::addColumn<QString>("second");    // the second lookup's folder: "-" for none,
                                                // "bare" without the tool, "tool" with it
        QTest::addColumn<bool>("desktopTools"); // a desktop tool is installed
        QTest::addColumn<QString>("started");   // what starts: a command line, "FOLDER" for
                                                // the folder's tool, "desktop", "" for none
        QTest::newRow("first lookup") << "/opt/info/msinfo --all"
                                      << "tool" << true << "/opt/info/msinfo --all";
        QTest::newRow("second lookup's tool") << "-"
                                              << "tool" << true << "FOLDER";
        QTest::newRow("folder without the tool, desktop tool") << "-"
                                                               << "bare" << true << "desktop";
        QTest::newRow("folder without the tool, nothing else") << "-"
                                                               << "bare" << false << "";
        QTest::newRow("nothing registered, desktop tool") << "-"
                                                          << "-" << true << "desktop";
        QTest::newRow("nothing registered, nothing else") << "-"
                                                          << "-" << false << "";
    }
    // The rows pin an order of preference: the command line from the first lookup, then
    // MSINFO32.EXE in the folder from the second, then a desktop tool, and last the message. The
    // first row offers all three sources at once, so it passes only if the first lookup wins.
    void sysInfoStartsTheToolItFinds() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, desktopTools);
        QFETCH(QString, started);
        TempDir folder;
        FakeRegistry registry;
        // The stored value gets a trailing NUL that the expected command line lacks, so the box
        // has to drop it. For "-" nothing is stored and the lookup finds no value.
        if (first != QLatin1String("-"))
            registry.values["SOFTWARE\\Microsoft\\Shared Tools\\MSINFO|PATH"] =
                first.toStdString() + '\0';
        if (second != QLatin1String("-"))
            registry.values["SOFTWARE\\Microsoft\\Shared Tools Location|MSINFO"] = folder.path();
        // An empty file is enough, as the launcher only records the command line and runs nothing.
        // The "bare" rows register the same folder without this file, so the box must look for the
        // tool before choosing it.
        if (second == QLatin1String("tool"))
            folder.write("MSINFO32.EXE", "");
        RecordingMessageBox messages;
        DesktopLauncher launcher(desktopTools);

        frmAbout* box = showBox();
        QVERIFY(box);
        QTest::mouseClick(control<QPushButton>(box, "cmdSysInfo"), Qt::LeftButton);

        // An empty started means that no source was usable, so the row ends with the message and
        // the launcher checks below do not apply.
        if (started.isEmpty()) {
            QCOMPARE(messages.shown.size(), 1u);
            // The design's words, then the programs that would answer the button.
            QVERIFY(messages.shown[0].text.starts_with(
                "System Information Is Unavailable At This Time\r\n\r\nInstall one of these "
                "programs to have it: hardinfo2, hardinfo, "));
            QVERIFY(messages.shown[0].text.ends_with(" or gnome-system-monitor."));
            return;
        }
        QCOMPARE(messages.shown.size(), 0u);
        // Exactly one start: the box must stop at the first program that starts.
        QCOMPARE(launcher.started.size(), 1u);
        QCOMPARE(launcher.started[0].windowStyle, 1);
        // The folder's tool is expected as a full path in single quotes, which DesktopLauncher
        // takes for a path. A desktop tool is recognised by having no slash, so the row does not
        // depend on which of the tools the box tries first.
        if (started == QLatin1String("FOLDER"))
            QCOMPARE(launcher.started[0].commandLine, "'" + folder.file("MSINFO32.EXE") + "'");
        else if (started == QLatin1String("desktop"))
            QVERIFY(launcher.started[0].commandLine.find('/') == std::string::npos);
        else
            QCOMPARE(launcher.started[0].commandLine, started.toStdString());
    }
};

// Supplies a main that creates the QApplication the widgets need and runs the private slots. The
// moc output is included below because the classes with Q_OBJECT are defined in this source and
// not in a header.
QTEST_MAIN(frmAboutTest)
#include "frmAboutTest.moc"

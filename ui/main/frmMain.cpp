// SPDX-License-Identifier: MIT
#include "frmMain.h"

#include "BrowseForFolder.h"
#include "engine/NextStart.h"
#include "engine/modTime.h"
#include "engine/modmain.h"
#include "modShellNotify.h"
#include "platform/Clock.h"
#include "platform/FileWatcher.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/Resources.h"
#include "ui/about/frmAbout.h"
#include "ui/common/FormLayout.h"
#include "ui/editor/frmIniSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int kIconResource = 101;
constexpr int kClientWidth = 5595;
constexpr int kClientHeight = 3450;

// clang-format off
constexpr FormRow kLayout[] = {
    {"fraJobs",         "window",     75,   75,   3990, 1290},
    {"lstSections",     "fraJobs",    75,   300,  3765, 840},
    {"fraLog",          "window",     75,   1425, 3990, 1065},
    {"Label1",          "fraLog",     150,  300,  1215, 240},
    {"chkCreateLog",    "fraLog",     1425, 300,  240,  195},
    {"lblFolderPath",   "fraLog",     150,  675,  3465, 240},
    {"cmdSelectFolder", "fraLog",     3675, 750,  165,  165},
    {"fraButtons",      "window",     4200, 75,   1365, 3315},
    {"cmdStart",        "fraButtons", 150,  225,  1095, 375},
    {"cmdEnd",          "fraButtons", 150,  735,  1095, 375},
    {"cmdModifyINI",    "fraButtons", 150,  1245, 1095, 375},
    {"cmdReloadINI",    "fraButtons", 150,  1755, 1095, 375},
    {"cmdAbout",        "fraButtons", 150,  2265, 1095, 375},
    {"cmdExit",         "fraButtons", 150,  2775, 1095, 375},
    {"fraNext",         "window",     1800, 2550, 2265, 840},
    {"lblNextExecute",  "fraNext",    150,  225,  1965, 540},
    {"lblStatus",       "fraNext",    150,  225,  1965, 540},
    {"picIcon",         "window",     75,   2775, 615,  540},
};
// clang-format on

const QString kNoFolder = QStringLiteral("(none specified)");
const std::string kFolderPrompt =
    std::string("Please select a new location for ") + " the log files.";

// An editor's save often comes as several steps (a new file, a rename, a change of
// mode): the task file is looked at once they have been quiet this long.
constexpr int kTaskFileSettleMs = 300;
// A job that keeps failing is announced from the tray at most this often.
constexpr int kFailureAnnounceSeconds = 60;

// Paints a job row as usual, with the job's next start right-aligned at its end; the
// description gives way (elided) before the next start does.
class JobRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem row(option);
        initStyleOption(&row, index);
        const QString next = index.data(frmMain::NextStartRole).toString();
        QStyle* style = row.widget ? row.widget->style() : QApplication::style();
        QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &row, row.widget);
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, row.widget) + 1;
        textArea.adjust(margin, 0, -margin, 0);
        const int nextWidth = next.isEmpty() ? 0 : row.fontMetrics.horizontalAdvance(next);
        const int gap = next.isEmpty() ? 0 : row.fontMetrics.averageCharWidth() * 2;
        row.text = row.fontMetrics.elidedText(row.text, Qt::ElideRight,
                                              std::max(0, textArea.width() - nextWidth - gap));
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, row.widget);
        if (next.isEmpty())
            return;
        const bool selected = row.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(row.font);
        painter->setPen(row.palette.color(QPalette::Normal,
                                          selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textArea, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, next);
        painter->restore();
    }

    // As wide as the list and no wider: a long description is elided, never scrolled, so
    // the next start always stays in sight. As tall as a row without a failure mark, so
    // that a mark moves no other job out of sight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem row(option);
        initStyleOption(&row, index);
        row.features &= ~QStyleOptionViewItem::HasDecoration;
        row.icon = QIcon();
        const QStyle* style = row.widget ? row.widget->style() : QApplication::style();
        return {
            1,
            style->sizeFromContents(QStyle::CT_ItemViewItem, &row, QSize(), row.widget).height()};
    }
};

template <class Control> Control* make(QWidget* container, const char* name) {
    auto* control = new Control(container);
    control->setObjectName(QLatin1String(name));
    return control;
}

QAction* makeItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

} // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Ticklane"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    buildPopupMenu();
    connectCommands();
    placeForm(this, kLayout, kClientWidth, kClientHeight, layoutScale(this, kLayout));
    // The folder button is smaller than its picture at the drawn size: show the picture
    // whole, shrunk to the button, rather than clipped.
    cmdSelectFolder->setIconSize(cmdSelectFolder->size());
    // Centred; a window larger than the screen keeps its title bar on it.
    if (const QScreen* shown = screen()) {
        const QRect available = shown->availableGeometry();
        const QPoint centred = available.center() - rect().center();
        move(std::max(centred.x(), available.left()), std::max(centred.y(), available.top()));
    }
    setMainWindow(this);
}

frmMain::~frmMain() {
    terminate();
    setMainWindow(nullptr);
}

void frmMain::buildControls() {
    fraJobs = make<QGroupBox>(this, "fraJobs");
    fraJobs->setTitle(QStringLiteral("Current INI Entries:"));
    lstSections = make<QListWidget>(fraJobs, "lstSections");
    QPalette buttonFace = lstSections->palette();
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    lstSections->setPalette(buttonFace);
    lstSections->setItemDelegate(new JobRowDelegate(lstSections));
    lstSections->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The failure mark fits in a row of text.
    const int markSize = lstSections->fontMetrics().height() - 2;
    lstSections->setIconSize({markSize, markSize});
    lstSections->setContextMenuPolicy(Qt::CustomContextMenu);
    lstSections->installEventFilter(this);

    fraLog = make<QGroupBox>(this, "fraLog");
    fraLog->setTitle(QStringLiteral("Log Files Settings:"));
    Label1 = make<QLabel>(fraLog, "Label1");
    Label1->setText(QStringLiteral("Create Log File?"));
    chkCreateLog = make<QCheckBox>(fraLog, "chkCreateLog");
    lblFolderPath = make<QLabel>(fraLog, "lblFolderPath");
    lblFolderPath->setText(kNoFolder);
    lblFolderPath->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblFolderPath->setLineWidth(1);
    cmdSelectFolder = make<QPushButton>(fraLog, "cmdSelectFolder");
    cmdSelectFolder->setIcon(platform::loadPictureResource(QStringLiteral("folder")));
    cmdSelectFolder->setToolTip(QStringLiteral("Click me to select a new folder"));

    fraButtons = make<QGroupBox>(this, "fraButtons");
    const auto button = [this](const char* name, const char* caption) {
        QPushButton* command = make<QPushButton>(fraButtons, name);
        command->setText(QString::fromLatin1(caption));
        return command;
    };
    cmdStart = button("cmdStart", "Start &Timer");
    cmdEnd = button("cmdEnd", "&End Timer");
    cmdModifyINI = button("cmdModifyINI", "&Modify INI");
    cmdReloadINI = button("cmdReloadINI", "Re&load INI");
    cmdAbout = button("cmdAbout", "&About");
    cmdExit = button("cmdExit", "E&xit");

    fraNext = make<QGroupBox>(this, "fraNext");
    fraNext->setTitle(QStringLiteral("Next Scheduled Item:"));
    lblNextExecute = make<QLabel>(fraNext, "lblNextExecute");
    lblNextExecute->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Stands in for the next item while the task file, changed from outside, does not load.
    lblStatus = make<QLabel>(fraNext, "lblStatus");
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus->hide();

    picIcon = make<QLabel>(this, "picIcon");
}

void frmMain::buildPopupMenu() {
    mPopupSys = new QMenu(QStringLiteral("&Systray"), this);
    mPopupSys->setObjectName(QStringLiteral("mPopupSys"));
    mpopRunning = makeItem(mPopupSys, "mpopRunning", QString());
    mpopRunning->setCheckable(true);
    setRunningItem(true);
    mPopupSys->addSeparator()->setObjectName(QStringLiteral("Sep1"));
    mpopReloadINI = makeItem(mPopupSys, "mpopReloadINI", QStringLiteral("Re&load Ticklane.ini"));
    mPopupRestore = makeItem(mPopupSys, "mPopupRestore", QStringLiteral("&Restore Window"));
    mPopupSys->addSeparator()->setObjectName(QStringLiteral("Sep2"));
    mpopEnd = makeItem(mPopupSys, "mpopEnd", QStringLiteral("&End Timer"));
    mPopExit = makeItem(mPopupSys, "mPopExit", QStringLiteral("E&xit Ticklane"));

    mPopupJob = new QMenu(this);
    mPopupJob->setObjectName(QStringLiteral("mPopupJob"));
    mpopRunNow = makeItem(mPopupJob, "mpopRunNow", QStringLiteral("&Run now"));
}

void frmMain::connectCommands() {
    connect(cmdStart, &QPushButton::clicked, this, &frmMain::startTimer);
    connect(mpopRunning, &QAction::triggered, this, &frmMain::startTimer);
    connect(cmdEnd, &QPushButton::clicked, this, &frmMain::endTimer);
    connect(mpopEnd, &QAction::triggered, this, &frmMain::endTimer);
    connect(cmdReloadINI, &QPushButton::clicked, this, &frmMain::reload);
    connect(mpopReloadINI, &QAction::triggered, this, &frmMain::reload);
    connect(mPopupRestore, &QAction::triggered, this, &frmMain::restore);
    connect(cmdModifyINI, &QPushButton::clicked, this, &frmMain::modifyIni);
    connect(cmdAbout, &QPushButton::clicked, this, &frmMain::about);
    connect(cmdExit, &QPushButton::clicked, this, &frmMain::exitProgram);
    connect(mPopExit, &QAction::triggered, this, &frmMain::exitProgram);
    // A state set from code runs the click steps as a user's click does.
    connect(chkCreateLog, &QCheckBox::stateChanged, this, &frmMain::createLogClicked);
    connect(cmdSelectFolder, &QPushButton::clicked, this, &frmMain::selectFolderClicked);
    connect(lstSections, &QListWidget::customContextMenuRequested, this, &frmMain::showJobListMenu);
    connect(mpopRunNow, &QAction::triggered, this, &frmMain::runSelectedJob);
}

bool frmMain::load() {
    setWindowIcon(platform::loadIconResource(kIconResource));
    picIcon->setPixmap(windowIcon().pixmap(32));
    // The picture box sizes itself to its picture.
    picIcon->resize(picIcon->sizeHint());
    if (!loadTaskFile()) {
        close();
        return false;
    }
    watchTaskFile();
    mRunning = false;
    std::string folder;
    if (ReadLogSettings(folder)) {
        chkCreateLog->setChecked(true);
        cmdSelectFolder->setEnabled(true);
        lblFolderPath->setText(QString::fromStdString(folder));
    } else {
        chkCreateLog->setChecked(false);
        cmdSelectFolder->setEnabled(false);
        lblFolderPath->setText(kNoFolder);
    }
    return true;
}

void frmMain::startTimer() {
    TrayAdd(this, kIconResource);
    if (!loadTaskFile()) {
        close();
        return;
    }
    StartTickTimer();
    cmdStart->setEnabled(false);
    cmdEnd->setEnabled(true);
    mpopEnd->setEnabled(true);
    setRunningItem(true);
    TraySetTip("Ticklane is running");
    mRunning = true;
    // Where a tray leads back, a window minimised while running is hidden (changeEvent).
    // Here it is hidden at once, not minimised first: Qt's request to minimise leaves the
    // window an iconic start hint, and the next restore maps the hidden window before Qt
    // clears that hint, so the window manager minimises it again and the restore is lost.
    if (platform::SystemTrayAvailable())
        hide();
    else
        setWindowState(windowState() | Qt::WindowMinimized);
}

void frmMain::endTimer() {
    if (!gTaskFile || gTaskFile->Count() < 1) {
        platform::MsgBox(
            "No Sections are defined in the INI file.\r\nTicklane cannot start a timer.",
            "Missing data in INI file", platform::MsgIcon::Warning);
        return;
    }
    StopTickTimer();
    setRunningItem(false);
    mpopEnd->setEnabled(false);
    cmdEnd->setEnabled(false);
    cmdStart->setEnabled(true);
    TraySetTip("Ticklane is stopped");
    mRunning = false;
    restore();
}

void frmMain::reload() {
    setUpdatesEnabled(false);
    StopTickTimer();
    startTimer();
    setUpdatesEnabled(true);
}

void frmMain::restore() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void frmMain::modifyIni() {
    hide();
    auto* editor = new frmIniSettings(this);
    mEditor = editor;
    // A change from outside held back while the editor was open is looked at once it is gone.
    connect(editor, &QObject::destroyed, this, &frmMain::taskFileChanged, Qt::QueuedConnection);
    editor->show();
}

void frmMain::about() {
    frmAbout::showAbout();
}

void frmMain::exitProgram() {
    terminate();
    close();
}

void frmMain::bringForward() {
    if (mEditor && mEditor->isVisible()) {
        mEditor->raise();
        mEditor->activateWindow();
        return;
    }
    restore();
}

void frmMain::terminate() {
    TrayRemove();
    StopTickTimer();
}

void frmMain::setRunningItem(bool running) {
    mpopRunning->setChecked(running);
    mpopRunning->setEnabled(!running);
    mpopRunning->setText(running ? QStringLiteral("Running") : QStringLiteral("Start"));
}

void frmMain::createLogClicked() {
    if (chkCreateLog->checkState() != Qt::Unchecked) {
        cmdSelectFolder->setEnabled(true);
        lblFolderPath->setText(QString::fromStdString(platform::ProgramFolder()));
        return;
    }
    cmdSelectFolder->setEnabled(false);
    lblFolderPath->setText(kNoFolder);
    SaveAppSetting("CreateLog", "False");
}

void frmMain::selectFolderClicked() {
    const std::string folder = BrowseForFolder(kFolderPrompt, this);
    if (folder.empty()) {
        cmdSelectFolder->setEnabled(false);
        chkCreateLog->setChecked(false);
        lblFolderPath->setText(kNoFolder);
        return;
    }
    cmdSelectFolder->setEnabled(true);
    chkCreateLog->setChecked(true);
    lblFolderPath->setText(QString::fromStdString(folder));
    SaveAppSetting("CreateLog", "True");
    SaveAppSetting("FolderPath", folder);
}

void frmMain::runSelectedJob() {
    // The list takes a current row when it gets the focus, without selecting it: only a row
    // the user sees selected runs.
    const QListWidgetItem* row = lstSections->currentItem();
    if (row && row->isSelected())
        RunJobNow(row->data(DescriptionRole).toByteArray().toStdString());
}

void frmMain::showJobListMenu(const QPoint& position) {
    QListWidgetItem* row = lstSections->itemAt(position);
    if (!row)
        return;
    lstSections->setCurrentItem(row);
    mPopupJob->popup(lstSections->viewport()->mapToGlobal(position));
}

// LoadTaskFile, remembering the file it read, so that the watch can tell a later change.
bool frmMain::loadTaskFile() {
    // Taken before the read: a change during it is seen as a change afterwards.
    const auto before = platform::FileIdentityOf(TaskFilePath());
    if (!LoadTaskFile())
        return false;
    mKnownTaskFile = before;
    setTaskFileStatus({});
    return true;
}

void frmMain::watchTaskFile() {
    if (mTaskFileWatch)
        return;
    mTaskFileWatch = new platform::FileWatcher(TaskFilePath(), kTaskFileSettleMs, this);
    connect(mTaskFileWatch, &platform::FileWatcher::changed, this, &frmMain::taskFileChanged);
}

// A change from outside is loaded as Reload loads it, with the timer and the window left
// as they are. Our own writes (the tick's flags, the editor's saves) are not loaded again:
// memory holds them already.
void frmMain::taskFileChanged() {
    // The editor works on the jobs in memory; they are replaced once it has closed.
    if (mEditor && mEditor->isVisible())
        return;
    const std::string path = TaskFilePath();
    const auto now = platform::FileIdentityOf(path);
    // A file gone and made anew by a flag write of ours holds no more than memory does.
    const platform::FileIdentity known = mKnownTaskFile.value_or(platform::FileIdentity{});
    if (now && platform::OnlyOwnWritesBetween(path, known, *now)) {
        mKnownTaskFile = now;
        return;
    }
    if (!now && !mKnownTaskFile)
        return; // still gone, and said so
    const std::string reason = LoadTaskFileQuietly();
    mKnownTaskFile = now;
    setTaskFileStatus(reason);
}

void frmMain::setTaskFileStatus(const std::string& reason) {
    if (reason.empty()) {
        lblStatus->hide();
        lblStatus->clear();
        lblStatus->setToolTip({});
        lblNextExecute->show();
        return;
    }
    const QString why = QString::fromStdString(reason);
    const QFontMetrics metrics(lblStatus->font());
    const auto fit = [&](const QString& line) {
        return metrics.elidedText(line, Qt::ElideRight, lblStatus->width());
    };
    lblStatus->setText(fit(QStringLiteral("Ticklane.ini not loaded:")) + QLatin1Char('\n') +
                       fit(why));
    lblStatus->setToolTip(QStringLiteral("Ticklane.ini changed but could not be loaded: ") + why +
                          QStringLiteral(".\nTicklane goes on with the jobs it had."));
    lblNextExecute->hide();
    lblStatus->show();
}

void frmMain::clearJobList() {
    lstSections->clear();
}

void frmMain::addJob(const std::string& description) {
    auto* row = new QListWidgetItem(QString::fromStdString(description), lstSections);
    row->setData(DescriptionRole, QByteArray::fromStdString(description));
    showJobState(row);
}

QListWidgetItem* frmMain::jobRow(const std::string& description) const {
    for (int i = 0; i < lstSections->count(); ++i)
        if (lstSections->item(i)->data(DescriptionRole).toByteArray().toStdString() == description)
            return lstSections->item(i);
    return nullptr;
}

void frmMain::refreshJobList() {
    for (int i = 0; i < lstSections->count(); ++i)
        showJobState(lstSections->item(i));
}

// The row's next start, and its mark and tool tip: why it never starts, why it last failed.
void frmMain::showJobState(QListWidgetItem* row) {
    const std::string description = row->data(DescriptionRole).toByteArray().toStdString();
    NextStart next;
    if (gTaskFile) {
        try {
            next = NextStartOf(JobTimesOf(gTaskFile->Item(description)), platform::clock().now());
        } catch (const std::exception&) {
            // A row of a job that is no longer held shows no next start.
        }
    }
    QStringList tips;
    if (!next.reason.empty())
        tips << QString::fromStdString(next.reason);
    const auto failure = mFailures.find(description);
    if (failure != mFailures.end())
        tips << QStringLiteral("Last start failed: ") + QString::fromStdString(failure->second);
    // Only what changed is set: a tick on a hidden window then costs no repaint later.
    const QString text = QString::fromStdString(next.text);
    if (row->data(NextStartRole).toString() != text)
        row->setData(NextStartRole, text);
    const QString tip = tips.join(QLatin1Char('\n'));
    if (row->toolTip() != tip)
        row->setToolTip(tip);
    const bool marked = failure != mFailures.end();
    if (marked != !row->icon().isNull())
        row->setIcon(marked ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

void frmMain::disableStart() {
    cmdStart->setEnabled(false);
}

void frmMain::disableCreateLog() {
    chkCreateLog->setEnabled(false);
}

void frmMain::setNextItemText(const std::string& text) {
    // The engine breaks its lines with CR LF; a label wants a plain line feed.
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblNextExecute->setText(shown);
}

void frmMain::jobStarted(const std::string& description) {
    if (mFailures.erase(description) == 0)
        return;
    mFailureAnnounced.erase(description);
    if (QListWidgetItem* row = jobRow(description))
        showJobState(row);
}

void frmMain::jobStartFailed(const std::string& description, const std::string& reason) {
    mFailures[description] = reason;
    if (QListWidgetItem* row = jobRow(description))
        showJobState(row);
    announceFailure(description, reason);
}

// From the tray icon, when there is one; a job that fails again within the minute (Run
// now pressed twice) is not announced twice. A clock set back does not silence it.
void frmMain::announceFailure(const std::string& description, const std::string& reason) {
    const platform::DateTime now = platform::clock().now();
    const auto last = mFailureAnnounced.find(description);
    if (last != mFailureAnnounced.end() && last->second <= now &&
        now < AddSeconds(last->second, kFailureAnnounceSeconds))
        return;
    if (!ReadNotifyFailures())
        return;
    if (TrayShowMessage("Ticklane could not start \"" + description + "\"", reason))
        mFailureAnnounced[description] = now;
}

void frmMain::tickEnded() {
    refreshJobList();
}

void frmMain::notifyIconEvent(std::uint32_t callbackMessage, std::uint32_t mouseMessage) {
    if (callbackMessage != platform::WM_MOUSEMOVE)
        return;
    // What each mouse message on the icon does; every other number does nothing.
    static constexpr struct {
        std::uint32_t mouseMessage;
        void (frmMain::*step)();
    } kTrayActions[] = {
        {platform::WM_LBUTTONUP, &frmMain::restore},
        {platform::WM_LBUTTONDBLCLK, &frmMain::restore},
        {platform::WM_RBUTTONUP, &frmMain::showPopupMenu},
    };
    for (const auto& action : kTrayActions) {
        if (action.mouseMessage == mouseMessage) {
            (this->*action.step)();
            return;
        }
    }
}

void frmMain::showPopupMenu() {
    // A shown window comes forward first, so that the menu closes on a click elsewhere.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    mPopupSys->popup(QCursor::pos());
}

// Enter on a selected job runs it; a click never does, whatever the desktop's click
// settings, so no job is started by a stray click.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstSections && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            runSelectedJob();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized) ||
        !mRunning)
        return;
    // Without a notification area nothing would lead back to a hidden window while the
    // jobs run on: there it stays minimised, reachable from the task bar.
    if (platform::SystemTrayAvailable())
        hide();
}

void frmMain::closeEvent(QCloseEvent* event) {
    terminate();
    event->accept();
    mUnloaded = true;
    emit unloaded();
}

void frmMain::showEvent(QShowEvent* event) {
    mUnloaded = false;
    QWidget::showEvent(event);
    // The next starts move on while the window is away and the timer stopped.
    refreshJobList();
}

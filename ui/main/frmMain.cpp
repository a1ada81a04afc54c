// SPDX-License-Identifier: MIT
#include "frmMain.h"

#include "BrowseForFolder.h"
#include "JobListModel.h"
#include "JobRowDelegate.h"
#include "JobRows.h"
#include "OutputWindow.h"
#include "engine/JobResults.h"
#include "engine/OutsideEdit.h"
#include "engine/modTime.h"
#include "engine/modmain.h"
#include "modShellNotify.h"
#include "platform/Clock.h"
#include "platform/FileWatcher.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "ui/about/frmAbout.h"
#include "ui/common/Accessible.h"
#include "ui/common/FormLayout.h"
#include "ui/common/TitleButtons.h"
#include "ui/editor/frmIniSettings.h"
#include "ui/history/frmHistory.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A reload frees the old model, the file's old image and its own scratch room, and glibc
// keeps that room in the heap for later use (2.5 MB of 10,000 jobs); handing it back keeps
// the program's resident memory to what it holds. The first load leaves next to none. It is
// done in an event of its own, so that the event thread does not add it to the load's
// stretch.
void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

constexpr int kIconResource = 101;
// The tray icon while the timer is stopped: the clock greyed.
constexpr int kStoppedIconResource = 104;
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
const QString kNoJobYet = QStringLiteral("No job yet:\nModify INI adds one.");
const std::string kFolderPrompt =
    std::string("Please select a new location for ") + " the log files.";

// An editor's save often comes as several steps (a new file, a rename, a change of
// mode): the task file is looked at once they have been quiet this long.
constexpr int kTaskFileSettleMs = 300;

// The log switch. A click that would tick it asks for the log folder instead, and only a
// folder picked ticks it, so the box never shows logging that is not in effect.
class LogSwitch final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    std::function<void()> tickRequested;

protected:
    void nextCheckState() override {
        if (checkState() == Qt::Unchecked && tickRequested) {
            tickRequested();
            return;
        }
        QCheckBox::nextCheckState();
    }
};

// The widest next start a row shows must fit the list beside a few letters of the job's
// name, with the list's frame and scroll bar, the row's margins and the gap between.
int jobRowPadding(const QListView* list) {
    const QStyle* style = list->style();
    const QFontMetrics metrics(list->font());
    const int rowMargins =
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    return 2 * list->frameWidth() + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) +
           rowMargins + 2 * metrics.averageCharWidth() +
           metrics.horizontalAdvance(QStringLiteral("Backup"));
}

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
    setAccessibleRole(this, QAccessible::Window);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Ticklane"));
    // A fixed window: a minimise button, no maximise button.
    setTitleButtons(this, Qt::Window, TitleButtons::Minimise);
    buildControls();
    // Subscribed before the window: the rows are filled when the window hears of a load.
    mRows = std::make_unique<JobRows>(mJobs, lstSections, lblSoonest);
    connect(mRows.get(), &JobRows::soonestChanged, this, &frmMain::showNextItemBox);
    buildPopupMenu();
    connectCommands();
    mMessageTimer = new QTimer(this);
    mMessageTimer->setSingleShot(true);
    connect(mMessageTimer, &QTimer::timeout, this, &frmMain::announceHeldFailures);
    const int listWidth =
        std::find_if(std::begin(kLayout), std::end(kLayout), [](const FormRow& row) {
            return qstrcmp(row.name, "lstSections") == 0;
        })->width;
    const int rowPadding = jobRowPadding(lstSections);
    // A result in brief stands between the name and the next start: an exit code's words
    // fit beside the widest next start too, in a row with the warning sign that a bad end
    // brings; longer ones give way first.
    const QFontMetrics rowMetrics(lstSections->font());
    const int markRoom =
        lstSections->iconSize().width() +
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lstSections) + 1);
    const int resultPadding = rowPadding + markRoom + 2 * rowMetrics.averageCharWidth() +
                              rowMetrics.horizontalAdvance(QStringLiteral("exit code 255"));
    const TextFit widestRows[] = {{"tomorrow 12:59 PM", listWidth, rowPadding},
                                  {"next Wed 12:59 PM", listWidth, resultPadding}};
    placeForm(this, kLayout, kClientWidth, kClientHeight, layoutScale(this, kLayout, widestRows));
    // The folder button is smaller than its picture at the drawn size: show the picture
    // whole, shrunk to the button, rather than clipped.
    cmdSelectFolder->setIconSize(cmdSelectFolder->size());
    // The soonest job stands where the tick's text about a near job would.
    lblSoonest->setGeometry(lblNextExecute->geometry());
    // Centred; a window larger than the screen keeps its title bar on it.
    if (const QScreen* shown = screen()) {
        const QRect available = shown->availableGeometry();
        const QPoint centred = available.center() - rect().center();
        move(std::max(centred.x(), available.left()), std::max(centred.y(), available.top()));
    }
    SubscribeToEngine(this);
}

frmMain::~frmMain() {
    terminate();
    UnsubscribeFromEngine(this);
}

void frmMain::buildControls() {
    fraJobs = make<QGroupBox>(this, "fraJobs");
    fraJobs->setTitle(QStringLiteral("Current INI Entries:"));
    lstSections = make<QListView>(fraJobs, "lstSections");
    mJobs = new JobListModel(style()->standardIcon(QStyle::SP_MessageBoxWarning), lstSections);
    lstSections->setModel(mJobs);
    // One row height for all: the list lays out 10,000 rows without measuring each.
    lstSections->setUniformItemSizes(true);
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
    lstSections->setAccessibleName(QStringLiteral("Jobs"));
    lstSections->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the jobs"));

    fraLog = make<QGroupBox>(this, "fraLog");
    fraLog->setTitle(QStringLiteral("Log Files Settings:"));
    Label1 = make<QLabel>(fraLog, "Label1");
    Label1->setText(QStringLiteral("Create Log File?"));
    auto* logSwitch = make<LogSwitch>(fraLog, "chkCreateLog");
    logSwitch->tickRequested = [this] { createLogTicked(); };
    chkCreateLog = logSwitch;
    // The box shows no caption of its own: the label beside it names it.
    Label1->setBuddy(chkCreateLog);
    lblFolderPath = make<QLabel>(fraLog, "lblFolderPath");
    lblFolderPath->setText(kNoFolder);
    lblFolderPath->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblFolderPath->setLineWidth(1);
    cmdSelectFolder = make<QPushButton>(fraLog, "cmdSelectFolder");
    cmdSelectFolder->setIcon(platform::loadPictureResource(QStringLiteral("folder")));
    cmdSelectFolder->setToolTip(QStringLiteral("Click me to select a new folder"));
    cmdSelectFolder->setAccessibleName(QStringLiteral("Choose the log folder"));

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
    // Stands in for the next item while no job is near: the soonest job and its start.
    lblSoonest = make<QLabel>(fraNext, "lblSoonest");
    lblSoonest->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSoonest->hide();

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
    mPopupHistory = makeItem(mPopupSys, "mPopupHistory", QStringLiteral("&History..."));
    mPopupSys->addSeparator()->setObjectName(QStringLiteral("Sep2"));
    mpopEnd = makeItem(mPopupSys, "mpopEnd", QStringLiteral("&End Timer"));
    mPopExit = makeItem(mPopupSys, "mPopExit", QStringLiteral("E&xit Ticklane"));

    mPopupJob = new QMenu(this);
    mPopupJob->setObjectName(QStringLiteral("mPopupJob"));
    mpopRunNow = makeItem(mPopupJob, "mpopRunNow", QStringLiteral("&Run now"));
    mpopShowOutput = makeItem(mPopupJob, "mpopShowOutput", QStringLiteral("Show last &output"));
    mpopHistory = makeItem(mPopupJob, "mpopHistory", QStringLiteral("&History..."));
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
    connect(lstSections, &QListView::customContextMenuRequested, this, &frmMain::showJobListMenu);
    connect(mpopRunNow, &QAction::triggered, this, &frmMain::runSelectedJob);
    connect(mpopShowOutput, &QAction::triggered, this, &frmMain::showLastOutput);
    connect(mpopHistory, &QAction::triggered, this, [this] { showHistory(selectedJob()); });
    connect(mPopupHistory, &QAction::triggered, this, [this] { showHistory({}); });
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
    showTimerState();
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
    if (!loadForStart()) {
        // The timer stays as it was, and the icon says which.
        showTimerState();
        showTrayState();
        return;
    }
    // A running timer (Reload) stops only once the file has loaded: never two.
    StopTickTimer();
    StartTickTimer();
    mRunning = true;
    showTimerState();
    showTrayState();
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
    DropRetries();
    mRunning = false;
    showTimerState();
    showTrayState();
    restore();
}

void frmMain::reload() {
    setUpdatesEnabled(false);
    // Start Timer stops the running timer once the file has loaded: a file that no longer
    // loads leaves the timer and the jobs as they were.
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

// The buttons and the tray menu as the timer is: End while it runs, Start while it is
// stopped and there is a job to start.
void frmMain::showTimerState() {
    const bool jobs = gTaskFile && gTaskFile->Count() > 0;
    setRunningItem(mRunning);
    mpopRunning->setEnabled(!mRunning && jobs);
    mpopEnd->setEnabled(mRunning);
    cmdStart->setEnabled(!mRunning && jobs);
    cmdEnd->setEnabled(mRunning);
}

// The tray icon's picture and tip as the timer is, the tip with results that cannot be
// written, which its message tells once the icon is there; no effect before it is added.
void frmMain::showTrayState() {
    TraySetIcon(mRunning ? kIconResource : kStoppedIconResource);
    std::string tip = mRunning ? "Ticklane is running" : "Ticklane is stopped";
    const std::string& failure = JobResultsWriteFailure();
    if (!failure.empty())
        tip += "\nTicklane.results cannot be written"; // the tip holds 63 bytes: no reason
    TraySetTip(tip);
    if (mResultsFailureUntold &&
        TrayShowMessage("Ticklane: results not kept",
                        failure + ": job results are not kept and missed starts are not made up.")) {
        mResultsFailureUntold = false;
        messageShownAside();
    }
}

void frmMain::resultsWriteChanged(const std::string& failure) {
    mResultsFailureUntold = !failure.empty();
    showTrayState();
}

void frmMain::createLogClicked() {
    // Ticked only with a folder in effect (at load, or once one is picked), which that
    // step shows.
    if (chkCreateLog->checkState() != Qt::Unchecked) {
        cmdSelectFolder->setEnabled(true);
        return;
    }
    cmdSelectFolder->setEnabled(false);
    lblFolderPath->setText(kNoFolder);
    if (const SettingsSave save = SaveAppSettings({.createLog = false, .folderPath = std::nullopt});
        !save.saved)
        logSettingsNotSaved(save.why);
}

// A tick asks for the folder at once: a pick switches logging on with it; a cancel leaves
// the box unticked and the settings as they were.
void frmMain::createLogTicked() {
    const std::string folder = BrowseForFolder(kFolderPrompt, this, logFolderToOpen());
    if (!folder.empty())
        logFolderPicked(folder);
}

void frmMain::selectFolderClicked() {
    const std::string folder = BrowseForFolder(kFolderPrompt, this, logFolderToOpen());
    if (folder.empty()) {
        cmdSelectFolder->setEnabled(false);
        chkCreateLog->setChecked(false);
        lblFolderPath->setText(kNoFolder);
        return;
    }
    logFolderPicked(folder);
}

// Where the picker opens: the folder shown, else the one saved, else the home folder;
// never the working folder, which has nothing to do with the log.
std::string frmMain::logFolderToOpen() const {
    const QString shown = lblFolderPath->text() == kNoFolder ? QString() : lblFolderPath->text();
    const std::string saved = CurrentAppSettings().folderPath.value_or(std::string());
    for (const QString& folder : {shown, QString::fromStdString(saved)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder.toStdString();
    return QDir::homePath().toStdString();
}

// Logging on and the folder are saved together: the window shows them only once both are.
void frmMain::logFolderPicked(const std::string& folder) {
    const SettingsSave save = SaveAppSettings({.createLog = true, .folderPath = folder});
    if (!save.saved) {
        logSettingsNotSaved(save.why);
        return;
    }
    cmdSelectFolder->setEnabled(true);
    chkCreateLog->setChecked(true);
    lblFolderPath->setText(QString::fromStdString(folder));
}

// A save that did not go through: the window shows the log settings as the file holds
// them, without a click's steps (that would save again), and says why once.
void frmMain::logSettingsNotSaved(const std::string& why) {
    const AppSettings onDisk = CurrentAppSettings();
    const bool on = !onDisk.logFault && onDisk.createLog;
    {
        const QSignalBlocker quiet(chkCreateLog);
        chkCreateLog->setChecked(on);
    }
    cmdSelectFolder->setEnabled(on);
    lblFolderPath->setText(on ? QString::fromStdString(*onDisk.folderPath) : kNoFolder);
    platform::MsgBox(why + "." + kLineBreak + kLineBreak +
                         "The log settings stay as AppSettings.ini holds them.",
                     "Log settings not saved", platform::MsgIcon::Warning);
}

// The job of the row selected; empty when none is: only a row the user sees selected
// counts. The list selects its current row when it takes the focus (eventFilter).
std::string frmMain::selectedJob() const {
    const QModelIndex row = lstSections->currentIndex();
    if (row.isValid() && lstSections->selectionModel()->isSelected(row))
        return std::string(mJobs->description(static_cast<std::size_t>(row.row())));
    return {};
}

void frmMain::runSelectedJob() {
    const std::string job = selectedJob();
    if (!job.empty())
        RunJobNow(job);
}

void frmMain::showLastOutput() {
    const std::string job = selectedJob();
    if (job.empty())
        return;
    std::vector<KeptRun> runs = KeptRunsOf(job);
    if (runs.empty())
        return;
    auto* output =
        new OutputWindow(job, std::move(runs), LastResultOf(job), platform::clock().now(), this);
    output->show();
}

// One History window at a time: asked again, it shows what was asked and comes forward.
void frmMain::showHistory(const std::string& description) {
    frmHistory* history = findChild<frmHistory*>();
    if (history) {
        history->showJob(description);
    } else {
        history = new frmHistory(description, this);
        // It closes with the main window, which ends the program.
        connect(this, &frmMain::unloaded, history, &QWidget::close);
    }
    history->show();
    history->raise();
    history->activateWindow();
}

void frmMain::showJobListMenu(const QPoint& position) {
    const QModelIndex row = lstSections->indexAt(position);
    if (!row.isValid())
        return;
    lstSections->setCurrentIndex(row);
    mpopShowOutput->setEnabled(
        !OutputFilesOf(std::string(mJobs->description(static_cast<std::size_t>(row.row()))))
             .empty());
    mPopupJob->popup(lstSections->viewport()->mapToGlobal(position));
}

// The start's load (a file without jobs opens an empty list), remembering the file it
// read, so that the watch can tell a later change.
bool frmMain::loadTaskFile() {
    // Taken before the read: a change during it is seen as a change afterwards.
    const auto before = platform::FileIdentityOf(TaskFilePath());
    if (!LoadTaskFileAtStart())
        return false;
    mKnownTaskFile = before;
    setTaskFileStatus({});
    return true;
}

// The load of Start Timer and Reload, quiet as an outside edit's: a file that does not load
// ends nothing. True when it loaded with a job to start.
bool frmMain::loadForStart() {
    applyQuietLoad(platform::FileIdentityOf(TaskFilePath()));
    return mTaskFileStatus.empty() && gTaskFile && gTaskFile->Count() > 0;
}

// A quiet load with the task file seen just before it: the jobs in memory stay unless it
// loads, and the next-item box says why not.
void frmMain::applyQuietLoad(const std::optional<platform::FileIdentity>& seen) {
    const std::string status = LoadTaskFileChange();
    mKnownTaskFile = seen;
    setTaskFileStatus(status);
    QTimer::singleShot(0, this, [] { returnFreedMemory(); });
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
    const TaskFileChange change =
        TaskFileChangeOf(TaskFilePath(), mKnownTaskFile, mEditor && mEditor->isVisible());
    if (change.step == TaskFileChange::Keep)
        mKnownTaskFile = change.seen;
    else if (change.step == TaskFileChange::Load)
        applyQuietLoad(change.seen);
}

void frmMain::setTaskFileStatus(const std::string& reason) {
    mTaskFileStatus = reason;
    if (reason.empty()) {
        lblStatus->clear();
        lblStatus->setToolTip({});
        lblStatus->setAccessibleName({});
        showNextItemBox();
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
    lblStatus->setAccessibleName(QStringLiteral("Ticklane.ini not loaded: ") + why);
    showNextItemBox();
}

// The box shows one thing: why the task file did not load; else the tick's text about a
// near job; else the soonest job and its start, or how to add a first job.
void frmMain::showNextItemBox() {
    const bool status = !mTaskFileStatus.empty();
    lblStatus->setVisible(status);
    lblNextExecute->setVisible(!status);
    QString soonest;
    if (!status && lblNextExecute->text().isEmpty())
        soonest = gTaskFile && gTaskFile->Count() > 0 ? mRows->soonest() : kNoJobYet;
    if (lblSoonest->text() != soonest) {
        lblSoonest->setText(soonest);
        // The name holds the whole job name that the text may cut.
        const QString whole =
            soonest.isEmpty() || soonest == kNoJobYet ? soonest : mRows->soonestWhole();
        lblSoonest->setToolTip(QString(whole).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        lblSoonest->setAccessibleName(lblSoonest->toolTip());
    }
    lblSoonest->setVisible(!soonest.isEmpty());
}

// A fill with no job leaves nothing for a timer to start, so a running one stops, and
// neither Start nor End is offered; a fill with jobs offers Start again (the editor's first,
// or an outside edit's).
void frmMain::jobsLoaded(const std::vector<std::string_view>& descriptions) {
    if (descriptions.empty() && mRunning) {
        StopTickTimer();
        DropRetries();
        mRunning = false;
        showTrayState();
    }
    showTimerState();
}

namespace {

platform::MsgIcon iconOf(const EngineNotice& notice) {
    return notice.weight == EngineNotice::Weight::Error ? platform::MsgIcon::Error
                                                        : platform::MsgIcon::Warning;
}

} // namespace

void frmMain::loadFailed(const EngineNotice& notice) {
    platform::MsgBox(notice.text, notice.title, iconOf(notice));
}

void frmMain::loadWarned(const EngineNotice& notice) {
    platform::MsgBox(notice.text, notice.title, iconOf(notice));
}

void frmMain::settingsNotRead(const EngineNotice& notice, bool missing) {
    platform::MsgBox(notice.text, notice.title, iconOf(notice));
    if (missing)
        chkCreateLog->setEnabled(false);
}

void frmMain::nearStartChanged(const std::string& text) {
    // The engine breaks its lines with CR LF; a label wants a plain line feed.
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblNextExecute->setText(shown);
    showNextItemBox();
}

// Its next failure is told at once. The row shows the start as its result changes.
void frmMain::jobStarted(const std::string& description) {
    mFailureNotices.started(description);
}

void frmMain::jobStartFailed(const std::string& description, const std::string& reason) {
    announceFailure(description, reason);
}

// A job's kept output refused, or kept again (an empty reason): the tip says why, the
// tray once for each reason.
void frmMain::keptOutputRefused(const std::string& description, const std::string& reason) {
    if (!reason.empty()) {
        // One folder refused stands for every job it holds: told once, not once a job.
        // Without an icon nothing was shown: the next start tells it again.
        if (!mToldRefusals.count(reason) && CurrentAppSettings().notifyFailures &&
            TrayShowMessage("Ticklane keeps no output of \"" + description + "\"",
                            reason + ": the output goes where it would without KeepOutput.")) {
            mToldRefusals.insert(reason);
            messageShownAside();
        }
    }
    // A reason no job meets any longer is told again should it come back.
    const auto& refusals = KeptOutputRefusals();
    for (auto told = mToldRefusals.begin(); told != mToldRefusals.end();) {
        const bool held =
            std::any_of(refusals.begin(), refusals.end(),
                        [&told](const auto& refused) { return refused.second == *told; });
        told = held ? std::next(told) : mToldRefusals.erase(told);
    }
}

// From the tray icon, when there is one; a job that fails again within the minute (Run
// now pressed twice) is not announced twice. A clock set back does not silence it. What
// one burst finds goes out as one message, as a message from each would replace the one
// before: a tick's failed starts and catch-ups with the bad ends of its runs that follow
// within the collecting time, and bad ends later collected for as long.
void frmMain::announceFailure(const std::string& description, const std::string& reason,
                              const std::string& title) {
    if (mFailureNotices.hold(description, reason, platform::clock().now(), title))
        mMessageTimer->start(messageTimes().collectMs);
}

namespace {

// Milliseconds of a steady clock, by which messages are paced.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A message shown outside the bursts: the next burst's message waits its time too.
void frmMain::messageShownAside() {
    mFailureNotices.announced(FailureMessage{}, steadyMs());
}

void frmMain::announceHeldFailures() {
    const std::int64_t now = steadyMs();
    // The message shown before has not had its time: this one waits, and what comes
    // meanwhile joins it.
    if (const std::int64_t wait = mFailureNotices.waitBeforeShowing(now); wait > 0) {
        mMessageTimer->start(static_cast<int>(wait));
        return;
    }
    const auto message = mFailureNotices.takeMessage(platform::kInfoSize - 1);
    // Without an icon nothing was shown: the next failure is announced again.
    if (message && TrayShowMessage(message->title, message->text, message->warning))
        mFailureNotices.announced(*message, now);
}

// A run that ended badly is told as a failed start is; a failed start was told by
// jobStartFailed already. The row shows the result itself.
void frmMain::jobResultChanged(const std::string& description, const JobResult& result) {
    // A bad end with a retry to come is told after the last attempt, naming the attempts.
    if (!IsBadResult(result) || result.kind == JobResult::Kind::NotStarted || result.retryAt)
        return;
    const std::pair run(result.started, result.ended);
    const auto told = mAnnouncedEnds.find(description);
    if (told != mAnnouncedEnds.end() && told->second == run)
        return;
    mAnnouncedEnds[description] = run;
    announceFailure(description, ResultWords(result), "\"" + description + "\" failed");
}

void frmMain::runControlTold(const std::string& description, const std::string& title,
                             const std::string& text) {
    announceFailure(description, text, title);
}

// What a resume made up and found too late joins the tick's message.
void frmMain::catchUpsTold(const std::string& text, bool tooLate) {
    if (mFailureNotices.holdCatchUps(text, tooLate))
        mMessageTimer->start(messageTimes().collectMs);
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
// Shift+F10 opens the row's menu, as the Menu key does. The list's current row is selected
// when the list takes the focus, so that the row the focus shows is the one Enter runs.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstSections && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            runSelectedJob();
            return true;
        }
        if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
            showJobListMenu(lstSections->visualRect(lstSections->currentIndex()).center());
            return true;
        }
    }
    if (watched == lstSections && event->type() == QEvent::FocusIn && mJobs->rowCount() > 0) {
        QModelIndex current = lstSections->currentIndex();
        if (!current.isValid())
            current = mJobs->index(0);
        if (!lstSections->selectionModel()->isSelected(current))
            lstSections->selectionModel()->setCurrentIndex(current,
                                                           QItemSelectionModel::ClearAndSelect);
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
    // The program ends with its main window: an output window left open would keep it on.
    for (OutputWindow* output : findChildren<OutputWindow*>())
        output->close();
    event->accept();
    mUnloaded = true;
    emit unloaded();
}

void frmMain::showEvent(QShowEvent* event) {
    mUnloaded = false;
    QWidget::showEvent(event);
    // The next starts move on while the window is away and the timer stopped.
    mRows->refresh(platform::clock().now(), true);
}

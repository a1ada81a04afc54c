// SPDX-License-Identifier: MIT
#pragma once

#include "engine/EngineObserver.h"
#include "engine/FailureNotices.h"
#include "platform/DateTime.h"
#include "platform/ShellNotify.h"
#include "profile/PrivateProfile.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class JobListModel;
class JobRows;
class QListView;
class QMenu;
class QPushButton;
class QTimer;

namespace platform {
class FileWatcher;
}

// The main window: the job list, the timer's start and stop, the log settings and the
// next scheduled item. While the timer runs it hides, and its tray icon leads back.
class frmMain final : public QWidget, public EngineObserver, public platform::NotifyOwner {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // What each row of the job list holds besides its caption: the job's description as
    // the task file spells it (bytes), and its next start as shown at the row's right.
    static constexpr int DescriptionRole = Qt::UserRole;
    static constexpr int NextStartRole = Qt::UserRole + 1;
    // The job's last result in brief, painted between the two ("exit code 23").
    static constexpr int ResultRole = Qt::UserRole + 2;

    // Loads the task file and the log settings; runs once, before the window is first
    // shown. A task file without jobs loads as an empty list. False when the task file is
    // missing or cannot be read: the user has been told, and the window has unloaded
    // itself and must not be shown.
    bool load();

    // The window's commands, reached from its buttons and the tray icon's menu.
    void startTimer();
    void endTimer();
    void reload();
    void restore();
    void modifyIni();
    void about();
    void exitProgram();
    // Starts the job selected in the list at once, as its time would (Run now).
    void runSelectedJob();
    // Opens the newest kept output of the job selected in the list; nothing without one.
    void showLastOutput();
    // Opens the History window with the runs of that job, or of every job when empty.
    void showHistory(const std::string& description);

    // Brings the program forward for a later start of Ticklane: the open task editor, or
    // else this window, restored.
    void bringForward();

    // True while the tick timer has been started from this window.
    bool isRunning() const { return mRunning; }
    // True once the window has been closed, until it is shown again.
    bool isUnloaded() const { return mUnloaded; }

    // What the window shows of the engine's events (the rows show theirs: JobRows).
    void jobsLoaded(const std::vector<std::string_view>& descriptions) override;
    void loadFailed(const EngineNotice& notice) override;
    void loadWarned(const EngineNotice& notice) override;
    void settingsNotRead(const EngineNotice& notice, bool missing) override;
    void nearStartChanged(const std::string& text) override;
    void jobStarted(const std::string& description) override;
    void jobStartFailed(const std::string& description, const std::string& reason) override;
    void jobResultChanged(const std::string& description, const JobResult& result) override;
    void keptOutputRefused(const std::string& description, const std::string& reason) override;
    void catchUpsTold(const std::string& text, bool tooLate) override;
    void resultsWriteChanged(const std::string& failure) override;
    void runControlTold(const std::string& description, const std::string& title,
                        const std::string& text) override;

    // The tray icon's mouse events.
    void notifyIconEvent(std::uint32_t callbackMessage, std::uint32_t mouseMessage) override;
    // The popup menu, for a tray host that shows it itself.
    QMenu* notifyIconMenu() override { return mPopupSys; }

signals:
    // The window has been closed (Exit, its close box, or a task file that failed to load).
    void unloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildPopupMenu();
    void connectCommands();
    void showPopupMenu();
    void setRunningItem(bool running);
    void showTimerState();
    void showTrayState();
    void createLogClicked();
    void createLogTicked();
    void selectFolderClicked();
    std::string logFolderToOpen() const;
    void logFolderPicked(const std::string& folder);
    void logSettingsNotSaved(const std::string& why);
    void terminate();
    bool loadTaskFile();
    bool loadForStart();
    void applyQuietLoad(const std::optional<platform::FileIdentity>& seen);
    void watchTaskFile();
    void taskFileChanged();
    void setTaskFileStatus(const std::string& reason);
    void showJobListMenu(const QPoint& position);
    void showNextItemBox();
    void announceFailure(const std::string& description, const std::string& reason,
                         const std::string& title = {});
    void announceHeldFailures();
    void messageShownAside();
    std::string selectedJob() const;

    bool mRunning = false;
    bool mUnloaded = false;
    // Why the task file did not load, shown in the next-item box; empty while it loads.
    std::string mTaskFileStatus;
    // The rows' next starts, results and marks, and the soonest job.
    std::unique_ptr<JobRows> mRows;

    // The task file as this window last loaded it or saw our own writes leave it;
    // nullopt while it is gone.
    std::optional<platform::FileIdentity> mKnownTaskFile;
    // A results file that cannot be written is told from the tray once the icon is there.
    bool mResultsFailureUntold = false;
    platform::FileWatcher* mTaskFileWatch = nullptr;
    // When a failed start of each job was last announced from the tray, and what waits to
    // be told in the next message.
    FailureNotices mFailureNotices;
    // The reasons a job's output is not kept told from the tray, each once while any job
    // meets it.
    std::set<std::string> mToldRefusals;
    // Runs out when the burst under way has been collected, or the message shown before it
    // has had its time.
    QTimer* mMessageTimer;
    // The start and end of each job's last run whose bad end was announced: a run is told
    // once, however often its result is passed on.
    std::map<std::string, std::pair<platform::DateTime, platform::DateTime>> mAnnouncedEnds;

    QGroupBox* fraJobs;
    QListView* lstSections;
    JobListModel* mJobs;
    QGroupBox* fraLog;
    QLabel* Label1;
    QCheckBox* chkCreateLog;
    QLabel* lblFolderPath;
    QPushButton* cmdSelectFolder;
    QGroupBox* fraButtons;
    QPushButton* cmdStart;
    QPushButton* cmdEnd;
    QPushButton* cmdModifyINI;
    QPushButton* cmdReloadINI;
    QPushButton* cmdAbout;
    QPushButton* cmdExit;
    QGroupBox* fraNext;
    QLabel* lblNextExecute;
    QLabel* lblStatus;
    QLabel* lblSoonest;
    QLabel* picIcon;

    QMenu* mPopupSys;
    QAction* mpopRunning;
    QAction* mpopReloadINI;
    QAction* mPopupRestore;
    QAction* mpopEnd;
    QAction* mPopExit;
    QAction* mPopupHistory;
    QMenu* mPopupJob;
    QAction* mpopRunNow;
    QAction* mpopShowOutput;
    QAction* mpopHistory;

    QPointer<QWidget> mEditor;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "engine/MainWindowLink.h"
#include "platform/ShellNotify.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

// The main window: the job list, the timer's start and stop, the log settings and the
// next scheduled item. While the timer runs it hides, and its tray icon leads back.
class frmMain final : public QWidget, public MainWindowLink, public platform::NotifyOwner {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Loads the task file and the log settings; runs once, before the window is first
    // shown. False when the task file could not be loaded: the user has been told, and
    // the window has unloaded itself and must not be shown.
    bool load();

    // The window's commands, reached from its buttons and the tray icon's menu.
    void startTimer();
    void endTimer();
    void reload();
    void restore();
    void modifyIni();
    void about();
    void exitProgram();

    // Brings the program forward for a later start of Ticklane: the open task editor, or
    // else this window, restored.
    void bringForward();

    // True while the tick timer has been started from this window.
    bool isRunning() const { return mRunning; }
    // True once the window has been closed, until it is shown again.
    bool isUnloaded() const { return mUnloaded; }

    // What the engine asks of the main window.
    void clearJobList() override;
    void addJob(const std::string& description) override;
    void disableStart() override;
    void disableCreateLog() override;
    void setNextItemText(const std::string& text) override;

    // The tray icon's mouse events.
    void notifyIconEvent(std::uint32_t callbackMessage, std::uint32_t mouseMessage) override;

signals:
    // The window has been closed (Exit, its close box, or a task file that failed to load).
    void unloaded();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildPopupMenu();
    void connectCommands();
    void showPopupMenu();
    void setRunningItem(bool running);
    void createLogClicked();
    void selectFolderClicked();
    void terminate();

    bool mRunning = false;
    bool mUnloaded = false;

    QGroupBox* fraJobs;
    QListWidget* lstSections;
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
    QLabel* picIcon;

    QMenu* mPopupSys;
    QAction* mpopRunning;
    QAction* mpopReloadINI;
    QAction* mPopupRestore;
    QAction* mpopEnd;
    QAction* mPopExit;

    QPointer<QWidget> mEditor;
};

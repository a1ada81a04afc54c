// SPDX-License-Identifier: MIT
#pragma once

#include "DescriptorWatch.h"
#include "FolderPicker.h"
#include "MessageBox.h"
#include "ShellNotify.h"
#include "Timer.h"

#include <QObject>

#include <map>
#include <memory>
#include <utility>

class QSocketNotifier;
class QSystemTrayIcon;
class QTimer;

namespace platform {

// Message boxes as modal QMessageBox windows; their event loop keeps timers running.
class QtMessageBox final : public MessageBoxService {
public:
    MsgResult show(const std::string& text, const std::string& title, MsgIcon icon,
                   MsgButtons buttons) override;
};

// Periodic and one-shot timers as QTimer objects on the GUI thread.
class QtTimerService final : public TimerService {
public:
    QtTimerService();
    ~QtTimerService() override;
    std::int32_t start(std::uint32_t periodMs, std::function<void(std::int32_t)> tick) override;
    std::int32_t startOnce(std::uint32_t delayMs, std::function<void(std::int32_t)> fire) override;
    bool kill(std::int32_t id) override;

private:
    std::map<std::int32_t, std::unique_ptr<QTimer>> timers_;
    std::int32_t nextId_ = 1;
};

// Descriptor watches as QSocketNotifier objects on the GUI thread; they wake the program only
// when the descriptor can be read.
class QtDescriptorWatchService final : public DescriptorWatchService {
public:
    QtDescriptorWatchService();
    ~QtDescriptorWatchService() override;
    std::int32_t watch(int fd, std::function<void()> readable) override;
    bool unwatch(std::int32_t id) override;

private:
    std::map<std::int32_t, std::unique_ptr<QSocketNotifier>> notifiers_;
    std::int32_t nextId_ = 1;
};

// Notification icons as QSystemTrayIcon objects. Their clicks reach the owner as the mouse
// numbers 514 (click), 515 (double click) and 517 (context click). Where Qt shows the icon
// as a StatusNotifierItem over D-Bus, the host draws the icon's menu itself: the owner's
// menu is handed over as the icon's context menu.
class QtTrayService final : public TrayService {
public:
    QtTrayService();
    ~QtTrayService() override;
    bool notify(std::uint32_t message, const NotifyIconData& data) override;
    bool available() const override;
    // Where Qt shows icons: through a StatusNotifier host on the session bus, another way
    // (XEmbed, or none), or nowhere, as a watcher owns its name on the bus but does not
    // answer. Asks the bus once, waiting half a second at most.
    enum class TrayHost { StatusNotifier, Other, Unanswered };
    static TrayHost trayHost();

private:
    using Key = std::pair<NotifyOwner*, std::uint32_t>;
    std::map<Key, std::unique_ptr<QSystemTrayIcon>> icons_;
};

// The folder picker as QFileDialog::getExistingDirectory.
class QtFolderPicker final : public FolderPickerService {
public:
    std::string pickFolder(QWidget* owner, const std::string& prompt) override;
    std::string pickFolderIn(QWidget* owner, const std::string& prompt,
                             const std::string& startFolder) override;
};

// Installs the Qt-backed services for the life of the object.
class QtServices {
public:
    QtServices();
    ~QtServices();
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

private:
    QtMessageBox messageBox_;
    QtTimerService timers_;
    QtTrayService tray_;
    QtFolderPicker folderPicker_;
    QtDescriptorWatchService descriptorWatches_;
};

} // namespace platform

// SPDX-License-Identifier: MIT
#pragma once

#include "MessageBox.h"
#include "Timer.h"

#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace platform {

// Message boxes as modal QMessageBox windows; their event loop keeps timers running.
class QtMessageBox final : public MessageBoxService {
public:
    MsgResult show(const std::string& text, const std::string& title, MsgIcon icon,
                   MsgButtons buttons) override;
};

// Periodic timers as QTimer objects on the GUI thread.
class QtTimerService final : public TimerService {
public:
    QtTimerService();
    ~QtTimerService() override;
    std::int32_t start(std::uint32_t periodMs, std::function<void(std::int32_t)> tick) override;
    bool kill(std::int32_t id) override;

private:
    std::map<std::int32_t, std::unique_ptr<QTimer>> timers_;
    std::int32_t nextId_ = 1;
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
};

} // namespace platform

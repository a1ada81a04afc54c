// SPDX-License-Identifier: MIT
#include "QtServices.h"

#include <QMessageBox>
#include <QTimer>

namespace platform {

MsgResult QtMessageBox::show(const std::string& text, const std::string& title, MsgIcon icon,
                             MsgButtons buttons) {
    static const std::map<MsgIcon, QMessageBox::Icon> icons{
        {MsgIcon::None, QMessageBox::NoIcon},
        {MsgIcon::Information, QMessageBox::Information},
        {MsgIcon::Warning, QMessageBox::Warning},
        {MsgIcon::Error, QMessageBox::Critical},
        {MsgIcon::Question, QMessageBox::Question},
    };
    // The program's texts break lines with CR LF; Qt wants a plain line feed.
    QString shown = QString::fromUtf8(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icons.at(icon), QString::fromUtf8(title), shown,
                    buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                 : QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    const int pressed = box.exec();
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    return pressed == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
}

QtTimerService::QtTimerService() = default;

QtTimerService::~QtTimerService() = default;

std::int32_t QtTimerService::start(std::uint32_t periodMs, std::function<void(std::int32_t)> tick) {
    const std::int32_t id = nextId_++;
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::CoarseTimer);
    timer->setInterval(static_cast<int>(periodMs));
    QObject::connect(timer.get(), &QTimer::timeout, [id, tick = std::move(tick)] { tick(id); });
    timer->start();
    timers_[id] = std::move(timer);
    return id;
}

bool QtTimerService::kill(std::int32_t id) {
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return false;
    // A tick may stop its own timer: let the running timeout finish before the timer goes.
    it->second->stop();
    it->second.release()->deleteLater();
    timers_.erase(it);
    return true;
}

QtServices::QtServices() {
    setMessageBoxService(&messageBox_);
    setTimerService(&timers_);
}

QtServices::~QtServices() {
    setTimerService(nullptr);
    setMessageBoxService(nullptr);
}

} // namespace platform

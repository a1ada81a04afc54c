// SPDX-License-Identifier: MIT
#include "QtServices.h"

#include "Resources.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstring>

namespace platform {

MsgResult QtMessageBox::show(const std::string& text, const std::string& title, MsgIcon icon,
                             MsgButtons buttons) {
    // Built once, on the first call. Each icon value shown needs an entry here, since at() throws
    // std::out_of_range for a missing one.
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
    // Left to guess, Qt would render text that looks like HTML as markup; plain text shows "<b>"
    // as typed.
    box.setTextFormat(Qt::PlainText);
    const int pressed = box.exec();
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    // Anything but a press of Yes, such as closing the box with Escape, counts as No.
    return pressed == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
}

QtTimerService::QtTimerService() = default;

// Defined here, where QTimer is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete type. The other services with maps of Qt objects do the same.
QtTimerService::~QtTimerService() = default;

std::int32_t QtTimerService::start(std::uint32_t periodMs, std::function<void(std::int32_t)> tick) {
    // Numbers count up from 1 and are not handed out again after a kill, so a stale number cannot
    // stop a newer timer.
    const std::int32_t id = nextId_++;
    auto timer = std::make_unique<QTimer>();
    // A coarse timer may be off by about 5% of its period, so a 1000 ms tick can come some 50 ms
    // early or late; in return the system can group wakeups.
    timer->setTimerType(Qt::CoarseTimer);
    timer->setInterval(static_cast<int>(periodMs));
    // The connection holds the callback and lasts as long as the timer. The tick is given its own
    // number, so it can pass that to kill.
    QObject::connect(timer.get(), &QTimer::timeout, [id, tick = std::move(tick)] { tick(id); });
    timer->start();
    // Storing after the start loses nothing: timeouts come from the event loop, so no tick can run
    // before the entry exists.
    timers_[id] = std::move(timer);
    return id;
}

std::int32_t QtTimerService::startOnce(std::uint32_t delayMs,
                                       std::function<void(std::int32_t)> fire) {
    const std::int32_t id = nextId_++;
    auto timer = std::make_unique<QTimer>();
    // Aimed at a second on the clock: a coarse timer may come 5% of the wait late.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    timer->setInterval(static_cast<int>(delayMs));
    QObject::connect(timer.get(), &QTimer::timeout, [this, id, fire = std::move(fire)] {
        // Gone before the call, so the callback may plan the next one; deleted once it returns.
        const auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        it->second.release()->deleteLater();
        timers_.erase(it);
        fire(id);
    });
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
    // Deleting at once would destroy the callback while it may still be running. release() hands
    // the timer to the event loop, and the erase below then drops only an empty pointer.
    it->second.release()->deleteLater();
    timers_.erase(it);
    return true;
}

QtDescriptorWatchService::QtDescriptorWatchService() = default;

QtDescriptorWatchService::~QtDescriptorWatchService() = default;

// The descriptor stays the caller's and is not closed here. The notifier fires again for as long
// as unread data waits, so the callback has to read it or end the watch.
std::int32_t QtDescriptorWatchService::watch(int fd, std::function<void()> readable) {
    const std::int32_t id = nextId_++;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated,
                     [readable = std::move(readable)] { readable(); });
    notifiers_[id] = std::move(notifier);
    return id;
}

// The notifier is disabled before this returns, so no further callback comes even though the
// object itself is deleted later from the event loop.
bool QtDescriptorWatchService::unwatch(std::int32_t id) {
    const auto it = notifiers_.find(id);
    if (it == notifiers_.end())
        return false;
    // A callback may end its own watch: the notifier goes once its signal has returned.
    it->second->setEnabled(false);
    it->second.release()->deleteLater();
    notifiers_.erase(it);
    return true;
}

namespace {

QString tipOf(const NotifyIconData& data) {
    // The length is bounded by the array, so a tip that fills all 64 bytes without a NUL is still
    // read only to its end.
    return QString::fromUtf8(data.tip, static_cast<qsizetype>(strnlen(data.tip, kTipSize)));
}

QSystemTrayIcon::MessageIcon messageIconOf(std::uint32_t infoFlags) {
    // The value is compared whole, not bit by bit: an extra bit beside NIIF_ERROR gives no icon.
    switch (infoFlags) {
    case NIIF_INFO:
        return QSystemTrayIcon::Information;
    case NIIF_WARNING:
        return QSystemTrayIcon::Warning;
    case NIIF_ERROR:
        return QSystemTrayIcon::Critical;
    default:
        return QSystemTrayIcon::NoIcon;
    }
}

// Middle clicks and anything else Qt may report become a number the owner ignores.
std::uint32_t mouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONUP;
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONUP;
    default:
        return WM_MBUTTONUP;
    }
}

// A watcher that answers at all answers within this; one that hangs must not hold up
// Start Timer for Qt's own 25-second wait.
constexpr int kWatcherAnswerMs = 500;

// Qt's own test for its D-Bus tray: a StatusNotifierWatcher that has a host registered.
QtTrayService::TrayHost askTrayHost() {
    using TrayHost = QtTrayService::TrayHost;
    // Without an address there is no bus to ask, and asking would start one (autolaunch).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return TrayHost::Other;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return TrayHost::Other;
    // The bus answers for a name nobody owns, in Qt's own time: a bus slow to do so, at a
    // busy login, must not pass for a watcher that hangs and cost the day's tray icon.
    const QDBusReply<bool> owned =
        bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
    if (!owned.isValid() || !owned.value())
        return TrayHost::Other;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kWatcherAnswerMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The name is owned, but nobody answers for it.
        const QDBusError::ErrorType error = QDBusError(reply).type();
        return error == QDBusError::NoReply || error == QDBusError::Timeout ? TrayHost::Unanswered
                                                                            : TrayHost::Other;
    }
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                   qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool()
               ? TrayHost::StatusNotifier
               : TrayHost::Other;
}

} // namespace

QtTrayService::TrayHost QtTrayService::trayHost() {
    // Qt decides once for the program's life, so the answer is kept.
    static const TrayHost host = askTrayHost();
    return host;
}

QtTrayService::QtTrayService() = default;

QtTrayService::~QtTrayService() = default;

bool QtTrayService::notify(std::uint32_t message, const NotifyIconData& data) {
    const Key key{data.owner, data.id};
    const auto it = icons_.find(key);
    switch (message) {
    case NIM_ADD: {
        if (it != icons_.end() || !data.owner)
            return false;
        // Qt would wait 25 s on a watcher that does not answer, and show nothing then.
        if (trayHost() == TrayHost::Unanswered)
            return false;
        auto icon = std::make_unique<QSystemTrayIcon>(loadIconResource(data.icon));
        if (data.flags & NIF_TIP)
            icon->setToolTip(tipOf(data));
        if (data.flags & NIF_MESSAGE) {
            QObject::connect(icon.get(), &QSystemTrayIcon::activated,
                             [owner = data.owner, callback = data.callbackMessage](
                                 QSystemTrayIcon::ActivationReason reason) {
                                 owner->notifyIconEvent(callback, mouseMessageOf(reason));
                             });
        }
        // A StatusNotifier host shows this menu itself on a right click, and then sends no
        // context click; one that asks for a context menu instead (ContextMenu) gets the
        // owner's menu popped up at the pointer, as on an XEmbed tray, where it is not set.
        if (QMenu* menu = data.owner->notifyIconMenu();
            menu && trayHost() == TrayHost::StatusNotifier)
            icon->setContextMenu(menu);
        icon->show();
        icons_.emplace(key, std::move(icon));
        return true;
    }
    case NIM_MODIFY:
        if (it == icons_.end())
            return false;
        if (data.flags & NIF_ICON)
            it->second->setIcon(loadIconResource(data.icon));
        if (data.flags & NIF_TIP)
            it->second->setToolTip(tipOf(data));
        if (data.flags & NIF_INFO) {
            QString text =
                QString::fromUtf8(data.info, static_cast<qsizetype>(strnlen(data.info, kInfoSize)));
            // Notification services read a message's body as markup: a job named
            // "Copy <home> & mail" would lose its "<home>".
            if (trayHost() == TrayHost::StatusNotifier)
                text = text.toHtmlEscaped();
            it->second->showMessage(
                QString::fromUtf8(data.infoTitle,
                                  static_cast<qsizetype>(strnlen(data.infoTitle, kInfoTitleSize))),
                text, messageIconOf(data.infoFlags), kInfoShownMs);
        }
        return true;
    case NIM_DELETE:
        if (it == icons_.end())
            return false;
        icons_.erase(it);
        return true;
    default:
        return false;
    }
}

bool QtTrayService::available() const {
    // Qt's own test would wait on a watcher that does not answer: there is no tray then.
    return trayHost() != TrayHost::Unanswered && QSystemTrayIcon::isSystemTrayAvailable();
}

// A cancelled dialog gives an empty text.
std::string QtFolderPicker::pickFolder(QWidget* owner, const std::string& prompt) {
    return QFileDialog::getExistingDirectory(owner, QString::fromUtf8(prompt), QString(),
                                             QFileDialog::ShowDirsOnly)
        .toStdString();
}

std::string QtFolderPicker::pickFolderIn(QWidget* owner, const std::string& prompt,
                                         const std::string& startFolder) {
    return QFileDialog::getExistingDirectory(owner, QString::fromUtf8(prompt),
                                             QString::fromStdString(startFolder),
                                             QFileDialog::ShowDirsOnly)
        .toStdString();
}

QtServices::QtServices() {
    // The members are already built when this body runs, so each service is ready before its
    // pointer is handed out.
    setMessageBoxService(&messageBox_);
    setTimerService(&timers_);
    setTrayService(&tray_);
    setFolderPickerService(&folderPicker_);
    setDescriptorWatchService(&descriptorWatches_);
}

QtServices::~QtServices() {
    // Runs before the members are destroyed, so no installed pointer outlives its service.
    setDescriptorWatchService(nullptr);
    setFolderPickerService(nullptr);
    setTrayService(nullptr);
    setTimerService(nullptr);
    setMessageBoxService(nullptr);
}

} // namespace platform

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class QMenu;

namespace platform {

// What a call of Shell_NotifyIcon asks for.
constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_MODIFY = 1;
constexpr std::uint32_t NIM_DELETE = 2;

// Which fields of the record are valid.
constexpr std::uint32_t NIF_MESSAGE = 1;
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;
constexpr std::uint32_t NIF_INFO = 16; // a message shown from the icon

// The icon that goes with a message.
constexpr std::uint32_t NIIF_NONE = 0;
constexpr std::uint32_t NIIF_INFO = 1;
constexpr std::uint32_t NIIF_WARNING = 2;
constexpr std::uint32_t NIIF_ERROR = 3;

// The mouse messages an icon reports to its owner.
constexpr std::uint32_t WM_MOUSEMOVE = 512;
constexpr std::uint32_t WM_LBUTTONDOWN = 513;
constexpr std::uint32_t WM_LBUTTONUP = 514;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
constexpr std::uint32_t WM_RBUTTONDOWN = 516;
constexpr std::uint32_t WM_RBUTTONUP = 517;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 518;
constexpr std::uint32_t WM_MBUTTONUP = 520;

// The window that owns a notification icon and hears what the mouse does on it.
class NotifyOwner {
public:
    virtual ~NotifyOwner() = default;
    // Receives the icon's callback message with the number of the mouse message that
    // happened on the icon (514 left click, 515 double click, 517 context click, ...).
    virtual void notifyIconEvent(std::uint32_t callbackMessage, std::uint32_t mouseMessage) = 0;
    // The icon's menu, for a tray whose host shows an icon's menu itself (a StatusNotifier
    // host over D-Bus); nullptr when the owner pops its menu up itself on a context click.
    virtual QMenu* notifyIconMenu() { return nullptr; }
};

constexpr int kTipSize = 64;
// How long a message shows from the icon, long enough to be read; the desktop's
// notification service may keep it shorter or longer.
constexpr int kInfoShownMs = 10000;
constexpr int kInfoSize = 256;
constexpr int kInfoTitleSize = 64;

// One notification icon: its owner and id name it, the rest is what it shows.
struct NotifyIconData {
    NotifyOwner* owner = nullptr;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::uint32_t callbackMessage = 0;
    int icon = 0;            // icon resource number
    char tip[kTipSize] = {}; // NUL-terminated
    // With NIF_INFO, a message that a modify shows from the icon for a while, without
    // waiting for the user; all NUL-terminated.
    char info[kInfoSize] = {};
    char infoTitle[kInfoTitleSize] = {};
    std::uint32_t infoFlags = NIIF_NONE;
};

// The notification area; the program installs a Qt-backed one, tests a recorder.
class TrayService {
public:
    virtual ~TrayService() = default;
    // Adds, changes or deletes the icon the record names, and shows its message when the
    // flags say so; false when refused (an icon added twice, one changed or deleted that
    // does not exist).
    virtual bool notify(std::uint32_t message, const NotifyIconData& data) = 0;
    // True when the desktop has a notification area that can show the icon.
    virtual bool available() const = 0;
};

// Passes the request to the installed service; false without one.
bool Shell_NotifyIcon(std::uint32_t message, const NotifyIconData& data);
// True when a notification area exists to show icons in; false without a service.
bool SystemTrayAvailable();

// Installs a service that outlives its use; nullptr removes it.
void setTrayService(TrayService* service);

} // namespace platform

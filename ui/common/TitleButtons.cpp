// SPDX-License-Identifier: MIT
#include "TitleButtons.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The Motif window manager hints, as window managers read them.
constexpr std::uint32_t kHintFunctions = 1U << 0;
constexpr std::uint32_t kHintDecorations = 1U << 1;
constexpr std::uint32_t kFunctionResize = 1U << 1;
constexpr std::uint32_t kFunctionMove = 1U << 2;
constexpr std::uint32_t kFunctionMinimise = 1U << 3;
constexpr std::uint32_t kFunctionClose = 1U << 5;
constexpr std::uint32_t kDecorBorder = 1U << 1;
constexpr std::uint32_t kDecorTitle = 1U << 3;
constexpr std::uint32_t kDecorMenu = 1U << 4;
constexpr std::uint32_t kDecorMinimise = 1U << 5;

const char* const kButtonsProperty = "ticklaneTitleButtons";

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Writes the hints on the native window before it is mapped, where window managers read
// them. Qt writes its own when the window is made; this comes after.
void writeMotifHints(QWidget* window, TitleButtons buttons) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t hints = atomOf(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE)
        return;
    // flags, functions, decorations, input mode, status. Move and resize as Qt names them:
    // the window's fixed size already keeps the user from resizing it.
    std::array<std::uint32_t, 5> value{kHintFunctions | kHintDecorations,
                                       kFunctionMove | kFunctionResize, kDecorBorder | kDecorTitle,
                                       0, 0};
    if (buttons == TitleButtons::Minimise) {
        value[1] |= kFunctionMinimise | kFunctionClose;
        value[2] |= kDecorMenu | kDecorMinimise;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), hints, hints, 32,
                        static_cast<std::uint32_t>(value.size()), value.data());
    xcb_flush(connection);
}

class TitleButtonsFilter final : public QObject {
public:
    TitleButtonsFilter(QWidget* window, TitleButtons buttons) : QObject(window), buttons_(buttons) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A widget's Show comes after its native window is made and before it is mapped.
        if (event->type() == QEvent::Show && watched == parent())
            writeMotifHints(static_cast<QWidget*>(watched), buttons_);
        return false;
    }

private:
    TitleButtons buttons_;
};

} // namespace

void setTitleButtons(QWidget* window, int type, TitleButtons buttons) {
    Qt::WindowFlags flags = Qt::WindowType(type) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons == TitleButtons::Minimise)
        flags |=
            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
    if (!window->property(kButtonsProperty).isValid()) {
        window->setProperty(kButtonsProperty, true);
        new TitleButtonsFilter(window, buttons);
    }
}

// SPDX-License-Identifier: MIT
// The yardstick for the process benchmarks: the least a Qt Widgets program with a window
// and a tray icon costs. Alt+T hides the window into the tray, as Start Timer does in
// Ticklane, so both are measured in the same state.
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(400, 300);
    QPixmap picture(32, 32);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(picture)};
    QShortcut hide(QKeySequence(QStringLiteral("Alt+T")), &window);
    QObject::connect(&hide, &QShortcut::activated, &window, [&] {
        tray.show();
        window.hide();
    });
    window.show();
    return app.exec();
}

// SPDX-License-Identifier: MIT
#include "engine/TaskCheck.h"
#include "platform/ProgramFolder.h"
#include "platform/QtServices.h"
#include "platform/SingleInstance.h"
#include "ui/main/frmMain.h"

#include <QApplication>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A window other than the main window that the user still sees.
bool otherWindowOpen(const QWidget* mainWindow) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [mainWindow](const QWidget* window) {
        return window != mainWindow && window->isVisible() && window->windowType() != Qt::Popup &&
               window->windowType() != Qt::ToolTip;
    });
}

} // namespace

int main(int argc, char* argv[]) {
    // Any argument asks for a check on the command line: no window, no display needed.
    if (argc > 1)
        return RunTaskCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                              std::cerr);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ticklane"));
    // The main window hides while the timer runs; a message box closed then must not end
    // the program. It ends once the main window is closed and no other window is open.
    QApplication::setQuitOnLastWindowClosed(false);

    platform::SingleInstance instance(platform::ProgramFolder());
    if (!instance.isFirst()) {
        instance.askFirstToShow();
        return 0;
    }

    platform::QtServices services;
    frmMain window;
    if (!window.load())
        return 1;
    const auto endWhenDone = [&window] {
        if (window.isUnloaded() && !otherWindowOpen(&window))
            QApplication::quit();
    };
    QObject::connect(&window, &frmMain::unloaded, &app, endWhenDone);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, endWhenDone);
    QObject::connect(&instance, &platform::SingleInstance::showRequested, &window,
                     &frmMain::bringForward);
    window.show();
    return app.exec();
}

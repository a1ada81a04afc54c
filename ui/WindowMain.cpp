// SPDX-License-Identifier: MIT
#include "WindowMain.h"

#include "platform/EndSignals.h"
#include "platform/ProgramFolder.h"
#include "platform/QtServices.h"
#include "platform/ShellNotify.h"
#include "platform/SingleInstance.h"
#include "ui/common/GroupBoxStyle.h"
#include "ui/main/frmMain.h"

#include <QApplication>
#include <QThreadPool>

#include <algorithm>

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

extern "C" __attribute__((visibility("default"))) int ticklane_window_main(int argc, char** argv,
                                                                           int form) {
    // The program has made sure a display is there (or a platform chosen by QT_QPA_PLATFORM)
    // before it opened this module: Qt would abort without one.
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
    // Where the desktop leaves Qt its own style, its group boxes are drawn without loading
    // every image-format plugin; a style the desktop chose is left as it is.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
        QApplication::setStyle(new GroupBoxStyle);
    // Qt's raster painter splits a stretched picture (a group box frame) across the global
    // thread pool, as many threads as cores, each keeping a malloc arena and a stack after
    // it ends; a window of a few controls draws as fast with one helper.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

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
    // Asked to end by a signal (kill, a logout, a closed terminal, Ctrl+C), the program ends
    // as Exit ends it, whatever other window is open: the same steps, then the same way out
    // of main, where running jobs' kept output is handed over.
    const platform::EndSignals endSignals([&window](int) {
        window.exitProgram();
        QApplication::quit();
    });
    if (form == kTicklaneWindowStarted) {
        // As Start Timer does: hidden behind the tray icon, or minimised where there is no
        // tray, so a start at login runs the jobs without the window ever showing.
        window.startTimer();
        if (window.isUnloaded())
            return 1;
        if (!platform::SystemTrayAvailable())
            window.show();
    } else {
        window.show();
    }
    return app.exec();
}

// SPDX-License-Identifier: MIT
#include "engine/modmain.h"
#include "platform/QtServices.h"
#include "ui/main/StandInWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ticklane"));
    platform::QtServices services;

    StandInWindow window;
    if (!LoadTaskFile())
        return 1;
    std::string folder;
    ReadLogSettings(folder);
    window.show();
    return app.exec();
}

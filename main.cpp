// SPDX-License-Identifier: MIT
#include "engine/TaskCheck.h"
#include "engine/modmain.h"
#include "platform/QtServices.h"
#include "ui/main/StandInWindow.h"

#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // Any argument asks for a check on the command line: no window, no display needed.
    if (argc > 1)
        return RunTaskCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                              std::cerr);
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

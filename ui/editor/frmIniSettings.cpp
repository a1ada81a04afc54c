// SPDX-License-Identifier: MIT
#include "frmIniSettings.h"

#include "engine/modmain.h"

#include <QCloseEvent>

frmIniSettings::frmIniSettings(QWidget* mainWindow) : QWidget(nullptr), mainWindow_(mainWindow) {
    setWindowTitle(QStringLiteral("INI Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
}

frmIniSettings::~frmIniSettings() = default;

void frmIniSettings::closeEvent(QCloseEvent* event) {
    mainWindow_->show();
    if (gTaskFile)
        FillSectionList(*gTaskFile);
    event->accept();
}

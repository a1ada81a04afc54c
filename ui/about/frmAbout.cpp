// SPDX-License-Identifier: MIT
#include "frmAbout.h"

#include <QPointer>

frmAbout::frmAbout() : QDialog(nullptr) {
    setWindowTitle(QStringLiteral("About Ticklane"));
    setAttribute(Qt::WA_DeleteOnClose);
}

void frmAbout::showAbout() {
    static QPointer<frmAbout> open;
    if (!open)
        open = new frmAbout;
    open->show();
    open->raise();
    open->activateWindow();
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

// The About box: title, version, read-me, legal notices and links.
class frmAbout final : public QDialog {
    Q_OBJECT
public:
    // Shows the About box without waiting for it; while one is open it is only brought
    // to the front.
    static void showAbout();

private:
    frmAbout();
};

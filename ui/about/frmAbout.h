// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class LinkLabel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QUrl;

// The About box: title, version, read-me, legal notices, two e-mail links and a web link,
// and a way to the desktop's system-information tool. It closes by itself.
class frmAbout final : public QDialog {
    Q_OBJECT
public:
    // Shows the About box without waiting for it; while one is open it is only brought
    // to the front.
    static void showAbout();

private:
    frmAbout();
    void load();
    // Starts the system-information tool, or says that there is none and what to install.
    void StartSysInfo();
    // Opens a link's target with the desktop's program for it, or tells the user that
    // the desktop has none.
    void openLink(const QUrl& target);

    QLabel* Picture1_;
    QLabel* lblTitle_;
    QLabel* lblVersion_;
    QPlainTextEdit* txtReadMe_;
    QWidget* Line1_;
    QLabel* lblDisclaimer_;
    QPushButton* cmdOK_;
    QPushButton* cmdSysInfo_;
    LinkLabel* lblFirstEmail_;
    LinkLabel* lblSecondEmail_;
    LinkLabel* lblWebsite_;
};

// SPDX-License-Identifier: MIT
#include "StandInWindow.h"

#include "engine/modTime.h"
#include "engine/modmain.h"
#include "ui/editor/frmIniSettings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a small main window with the job list, the next item's text and buttons that run the tick
// timer or open the editor. Start and End are enabled in turn, so the timer is started from here
// only while it is marked as stopped. The window registers itself through setMainWindow once its
// widgets exist, and the destructor takes that back.
StandInWindow::StandInWindow(QWidget* parent)
    : QWidget(parent), lstSections_(new QListWidget),
      cmdStart_(new QPushButton(tr("Start &Timer"))), cmdEnd_(new QPushButton(tr("&End Timer"))),
      lblNextExecute_(new QLabel) {
    setWindowTitle(QStringLiteral("Ticklane"));

    auto* jobs = new QGroupBox(tr("Current INI Entries:"));
    auto* jobsLayout = new QVBoxLayout(jobs);
    jobsLayout->addWidget(lstSections_);

    auto* next = new QGroupBox(tr("Next Scheduled Item:"));
    auto* nextLayout = new QVBoxLayout(next);
    lblNextExecute_->setMinimumHeight(lblNextExecute_->fontMetrics().height() * 2);
    nextLayout->addWidget(lblNextExecute_);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdStart_);
    buttons->addWidget(cmdEnd_);
    auto* cmdModifyINI = new QPushButton(tr("&Modify INI"));
    buttons->addWidget(cmdModifyINI);
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(jobs);
    left->addWidget(next);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    cmdEnd_->setEnabled(false);
    connect(cmdStart_, &QPushButton::clicked, this, &StandInWindow::startTimer);
    connect(cmdEnd_, &QPushButton::clicked, this, &StandInWindow::endTimer);
    connect(cmdModifyINI, &QPushButton::clicked, this, [this] {
        // Hidden rather than closed: the editor shows this window again when it closes, so the
        // window must outlive it.
        hide();
        (new frmIniSettings(this))->show();
    });
    setMainWindow(this);
}

StandInWindow::~StandInWindow() {
    // The timer stops before the main window is unset, so it is not left running without one.
    StopTickTimer();
    setMainWindow(nullptr);
}

void StandInWindow::clearJobList() {
    lstSections_->clear();
}

void StandInWindow::addJob(const std::string& description) {
    lstSections_->addItem(QString::fromUtf8(description));
}

void StandInWindow::disableStart() {
    cmdStart_->setEnabled(false);
}

void StandInWindow::setNextItemText(const std::string& text) {
    QString shown = QString::fromUtf8(text);
    // Turns each CR LF pair into the single line feed a label breaks lines on.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblNextExecute_->setText(shown);
}

void StandInWindow::startTimer() {
    // The task file is loaded at each start; if that fails, the window closes and the timer is not
    // started.
    if (!LoadTaskFile()) {
        close();
        return;
    }
    StartTickTimer();
    cmdStart_->setEnabled(false);
    cmdEnd_->setEnabled(true);
}

void StandInWindow::endTimer() {
    StopTickTimer();
    cmdStart_->setEnabled(true);
    cmdEnd_->setEnabled(false);
}

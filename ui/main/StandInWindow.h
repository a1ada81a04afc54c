// SPDX-License-Identifier: MIT
#pragma once

#include "engine/MainWindowLink.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

// A plain window with the job list, start and stop, and the next scheduled item; it
// serves until the full main window is built.
class StandInWindow final : public QWidget, public MainWindowLink {
    Q_OBJECT
public:
    explicit StandInWindow(QWidget* parent = nullptr);
    ~StandInWindow() override;

    void clearJobList() override;
    void addJob(const std::string& description) override;
    void disableStart() override;
    void disableCreateLog() override {}
    void setNextItemText(const std::string& text) override;

private:
    void startTimer();
    void endTimer();

    QListWidget* lstSections_;
    QPushButton* cmdStart_;
    QPushButton* cmdEnd_;
    QLabel* lblNextExecute_;
};

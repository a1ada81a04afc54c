// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The task editor: browses, changes, adds and deletes the jobs of gTaskFile. Modeless;
// when it closes it shows the main window again and refills its job list.
class frmIniSettings final : public QWidget {
    Q_OBJECT
public:
    // mainWindow is shown again when the editor closes; it must outlive the editor.
    explicit frmIniSettings(QWidget* mainWindow);
    ~frmIniSettings() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* mainWindow_;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <string>

class HistoryModel;
class QCheckBox;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The kept runs of one job, or of every job, in a table: newest first, sortable by each
// column, a bad result marked, and a run's kept output opened where it still exists. It
// follows the history as runs start and end. Modeless; it deletes itself when closed.
class frmHistory final : public QDialog {
    Q_OBJECT
public:
    // The runs of the job of that description; of every job when it is empty (the box
    // "All jobs" then stays ticked).
    explicit frmHistory(const std::string& description, QWidget* parent = nullptr);
    ~frmHistory() override;

    // Shows the runs of that job (every job when empty), as a new window would.
    void showJob(const std::string& description);
    // Opens the kept output of the run in the current row; nothing when it has none.
    void showOutput();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showCurrentState();
    // The kept output file of the run in the current row; empty when none is there.
    std::string currentOutput() const;

    std::string mJob;
    int mWatch = 0;
    HistoryModel* mRuns;
    QSortFilterProxyModel* mSorted;
    QCheckBox* chkAllJobs;
    QTableView* tblRuns;
    QPushButton* cmdOutput;
    QPushButton* cmdClose;
};

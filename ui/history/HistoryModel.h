// SPDX-License-Identifier: MIT
#pragma once

#include "engine/RunHistoryText.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <vector>

// The rows of the History window, one a run, in the order given (newest first): the job,
// when it was due, its start and lateness, its end and how long it took, the result in the
// list's words with the warning sign for a bad one, and what started it. Each column sorts
// by its own value through SortRole.
class HistoryModel final : public QAbstractTableModel {
public:
    enum Column { Job, Due, Started, Late, Ended, Took, Result, By, ColumnCount };
    // The value a column sorts by: seconds for times and spans, the words otherwise.
    static constexpr int SortRole = Qt::UserRole;

    explicit HistoryModel(QIcon warning, QObject* parent = nullptr);

    // Shows these runs in place of those shown before.
    void setRuns(std::vector<HistoryRun> runs);
    const HistoryRun& run(int row) const { return runs_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Each column's caption, and the name a screen reader gives it.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QIcon warning_;
    std::vector<HistoryRun> runs_;
};

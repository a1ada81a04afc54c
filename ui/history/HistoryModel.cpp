// SPDX-License-Identifier: MIT
#include "HistoryModel.h"

#include "engine/DateTimeText.h"

namespace {

// Turns a list of job runs into table cells. setRuns swaps the whole list inside a model reset,
// and data works out each cell from its run when a view asks, caching nothing. The display and
// tooltip roles give words, SortRole gives seconds or lower-cased words, and the decoration role
// gives the warning icon. A run without a due time or an end still has a sort value, -1, in the
// columns that depend on it.
struct ColumnText {
    const char* caption;
    const char* accessibleName;
};
// Indexed by the Column enum in headerData, so the rows must keep the enum's order; a column
// without a row here would have null captions.
constexpr ColumnText kColumns[HistoryModel::ColumnCount] = {
    {"Job", "Job"},
    {"Due", "Due at"},
    {"Started", "Started at"},
    {"Late", "Started late by"},
    {"Ended", "Ended at"},
    {"Took", "Took"},
    {"Result", "Result"},
    {"By", "Started by"},
};

QString text(const std::string& words) {
    return QString::fromStdString(words);
}

// Seconds since the zero date: an order for times across days.
qint64 secondsOf(const platform::DateTime& time) {
    return SecondsBetween({}, time);
}

} // namespace

HistoryModel::HistoryModel(QIcon warning, QObject* parent)
    : QAbstractTableModel(parent), warning_(std::move(warning)) {}

void HistoryModel::setRuns(std::vector<HistoryRun> runs) {
    beginResetModel();
    runs_ = std::move(runs);
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A table has no children: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : static_cast<int>(runs_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const HistoryRun& r = run(index.row());
    const bool ended = HasEnded(r);
    if (role == Qt::DecorationRole)
        return index.column() == Result && IsBadResult(r.result) ? QVariant(warning_) : QVariant();
    if (role == SortRole) {
        switch (index.column()) {
        case Due:
            return r.due ? secondsOf(*r.due) : qint64{-1};
        case Started:
            return secondsOf(r.result.started);
        case Late:
            // Due 08:00:00 and started 08:01:30 gives 90. The -1 groups the runs without a due
            // time.
            return r.due ? SecondsBetween(*r.due, r.result.started) : qint64{-1};
        case Ended:
            return ended ? secondsOf(r.result.ended) : qint64{-1};
        case Took:
            return ended ? SecondsBetween(r.result.started, r.result.ended) : qint64{-1};
        default:
            // Columns of words sort by what they show, lower-cased so that "Backup" and "backup"
            // fall together.
            return data(index, Qt::DisplayRole).toString().toLower();
        }
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Job:
        return text(r.description);
    case Due:
        return r.due ? text(HistoryTimeText(*r.due)) : QStringLiteral("-");
    case Started:
        return text(HistoryTimeText(r.result.started));
    case Late:
        return text(LatenessWords(r));
    case Ended:
        return ended ? text(HistoryTimeText(r.result.ended)) : QStringLiteral("-");
    case Took:
        return text(TookWords(r));
    case Result:
        return text(ResultWords(r.result));
    case By:
        return text(RunByWords(r.by));
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and sections out of range go to the base class, which keeps kColumns from being
    // read past its end.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kColumns[section].caption);
    if (role == Qt::AccessibleTextRole)
        return QString::fromLatin1(kColumns[section].accessibleName);
    return {};
}

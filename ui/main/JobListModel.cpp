// SPDX-License-Identifier: MIT
#include "JobListModel.h"

#include "engine/NextStart.h"

#include <QStringList>

#include <algorithm>
#include <utility>

JobListModel::JobListModel(QIcon mark, QObject* parent)
    : QAbstractListModel(parent), mMark(std::move(mark)) {}

int JobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mShown);
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= mShown)
        return {};
    ++mCalls;
    if (mReadHook)
        mReadHook(static_cast<std::size_t>(index.row()));
    const Row& row = mRows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.description);
    case DescriptionRole:
        return QByteArray::fromStdString(row.description);
    case NextStartRole:
        return nextWords(static_cast<std::size_t>(index.row()));
    case ResultRole:
        return row.result;
    // What the row shows, painted beside its caption, said in one line to a screen reader.
    case Qt::AccessibleTextRole: {
        QStringList parts{QString::fromStdString(row.description)};
        for (const QString& part : {row.result, nextWords(static_cast<std::size_t>(index.row()))})
            if (!part.isEmpty())
                parts << part;
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole:
    case Qt::ToolTipRole:
        return mTipOf ? mTipOf(static_cast<std::size_t>(index.row())) : QString();
    case Qt::DecorationRole:
        return row.marked ? QVariant(mMark) : QVariant();
    default:
        return {};
    }
}

void JobListModel::clear() {
    ++mCalls;
    beginResetModel();
    mRows.clear();
    mShown = 0;
    mFilling = false;
    endResetModel();
}

void JobListModel::beginFill() {
    clear();
    mFilling = true;
}

void JobListModel::endFill() {
    mFilling = false;
    if (mRows.size() <= mShown)
        return;
    beginInsertRows({}, static_cast<int>(mShown), static_cast<int>(mRows.size() - 1));
    mShown = mRows.size();
    endInsertRows();
}

void JobListModel::append(const std::string& description) {
    ++mCalls;
    Row row;
    row.description = description;
    if (mFilling) {
        mRows.push_back(std::move(row));
        return;
    }
    beginInsertRows({}, static_cast<int>(mShown), static_cast<int>(mShown));
    mRows.push_back(std::move(row));
    mShown = mRows.size();
    endInsertRows();
}

int JobListModel::find(const std::string& description) const {
    ++mCalls;
    for (std::size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i].description == description)
            return static_cast<int>(i);
    return -1;
}

bool JobListModel::sameNextWords(std::size_t i, const std::optional<platform::DateTime>& when,
                                 const platform::DateTime& wordsDay) const {
    ++mCalls;
    const Row& row = mRows[i];
    return row.hasWords && row.when == when && row.wordsDay == wordsDay;
}

namespace {

// The words of a start said from a day; "never" without one.
QString wordsOf(const std::optional<platform::DateTime>& when, const platform::DateTime& day) {
    NextStart next;
    next.when = when;
    if (!when)
        next.text = "never";
    return QString::fromStdString(NextStartWords(next, day));
}

} // namespace

QString JobListModel::nextWords(std::size_t i) const {
    const Row& row = mRows[i];
    return row.hasWords ? wordsOf(row.when, row.wordsDay) : QString();
}

bool JobListModel::setNextWords(std::size_t i, const std::optional<platform::DateTime>& when,
                                const platform::DateTime& wordsDay) {
    ++mCalls;
    Row& row = mRows[i];
    // Another start or day may still read the same: "never", or a start a week or more on.
    const bool same = row.hasWords && ((row.when == when && row.wordsDay == wordsDay) ||
                                       wordsOf(row.when, row.wordsDay) == wordsOf(when, wordsDay));
    row.when = when;
    row.wordsDay = wordsDay;
    row.hasWords = true;
    return !same;
}

bool JobListModel::setMark(std::size_t i, bool marked) {
    ++mCalls;
    Row& row = mRows[i];
    if (row.marked == marked)
        return false;
    row.marked = marked;
    return true;
}

bool JobListModel::setResult(std::size_t i, const QString& words) {
    ++mCalls;
    Row& row = mRows[i];
    if (row.result == words)
        return false;
    row.result = words;
    return true;
}

void JobListModel::rowsChanged(std::size_t first, std::size_t last) {
    if (first >= mShown)
        return;
    last = std::min(last, mShown - 1);
    emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)));
}

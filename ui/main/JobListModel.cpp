// SPDX-License-Identifier: MIT
#include "JobListModel.h"

#include "engine/NextStart.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// A moment packed into one number that orders as the moments do.
std::int64_t keyOf(const platform::DateTime& t) {
    // Month and day count from 1, so the factors 13 and 32 give each room and no field carries
    // into the next. 5 March 2024 has the day part (2024 * 13 + 3) * 32 + 5 = 842085; turned into
    // seconds that outgrows 32 bits, hence the int64_t at the start.
    return ((((std::int64_t{t.year} * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) *
               60 +
           t.second;
}

std::int64_t keyOf(const std::optional<platform::DateTime>& t) {
    return t ? keyOf(*t) : JobListModel::kNoStart;
}

// Undoes keyOf by peeling off the smallest field first, so the two must keep the same factors. The
// key must come from a real moment: kNoStart would unpack to a second of -1, which is why
// Row::when tests for it first.
platform::DateTime momentOf(std::int64_t key) {
    platform::DateTime t;
    t.second = static_cast<int>(key % 60);
    key /= 60;
    t.minute = static_cast<int>(key % 60);
    key /= 60;
    t.hour = static_cast<int>(key % 24);
    key /= 24;
    t.day = static_cast<int>(key % 32);
    key /= 32;
    t.month = static_cast<int>(key % 13);
    t.year = static_cast<int>(key / 13);
    return t;
}

// A day (its time of day left out) packed likewise.
std::int32_t dayKeyOf(const platform::DateTime& t) {
    return (t.year * 13 + t.month) * 32 + t.day;
}

platform::DateTime dayOf(std::int32_t key) {
    // For 842085 this gives 842085 / 416 = 2024, 842085 / 32 % 13 = 3 and 842085 % 32 = 5.
    return {key / (13 * 32), key / 32 % 13, key % 32, 0, 0, 0};
}

// The words of a start said from a day; "never" without one.
QString wordsOf(const std::optional<platform::DateTime>& when, const platform::DateTime& day) {
    NextStart next;
    next.when = when;
    if (!when)
        next.text = "never";
    return QString::fromStdString(NextStartWords(next, day));
}

} // namespace

JobListModel::JobListModel(QIcon mark, QObject* parent)
    : QAbstractListModel(parent), mMark(std::move(mark)) {}

int JobListModel::rowCount(const QModelIndex& parent) const {
    // Counts the rows announced to the view, not those held, so that rows appended during a fill
    // stay unseen until endFill. The list is flat: a valid parent is a row and has no children.
    return parent.isValid() ? 0 : static_cast<int>(mShown);
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= mShown)
        return {};
    ++mCalls;
    // Has to come before the row is read below, since the source may write its start, result and
    // mark through the setters.
    if (mSource)
        mSource->bringUpToDate(static_cast<std::size_t>(index.row()));
    const Row& row = mRows[static_cast<std::size_t>(index.row())];
    const std::string_view description = this->description(static_cast<std::size_t>(index.row()));
    const auto caption = [description] {
        return QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size()));
    };
    switch (role) {
    case Qt::DisplayRole:
        return caption();
    case DescriptionRole:
        return QByteArray(description.data(), static_cast<qsizetype>(description.size()));
    case NextStartRole:
        return nextWords(static_cast<std::size_t>(index.row()));
    case ResultRole:
        return resultOf(row);
    // What the row shows, painted beside its caption, said in one line to a screen reader.
    case Qt::AccessibleTextRole: {
        QStringList parts{caption()};
        for (const QString& part : {resultOf(row), nextWords(static_cast<std::size_t>(index.row()))})
            if (!part.isEmpty())
                parts << part;
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole:
    case Qt::ToolTipRole:
        return mSource ? mSource->tipOf(static_cast<std::size_t>(index.row())) : QString();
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
    mNames.clear();
    mShown = 0;
    mFilling = false;
    endResetModel();
}

void JobListModel::beginFill() {
    // clear also ends a fill, so the flag can be set only after it.
    clear();
    mFilling = true;
}

void JobListModel::endFill() {
    mFilling = false;
    // With nothing appended the range would end before it begins, which beginInsertRows does not
    // accept.
    if (mRows.size() <= mShown)
        return;
    beginInsertRows({}, static_cast<int>(mShown), static_cast<int>(mRows.size() - 1));
    // Moved between the begin and end calls so that rowCount agrees with what the view is told:
    // three rows filled into an empty list announce 0 to 2 and leave mShown at 3.
    mShown = mRows.size();
    endInsertRows();
}

void JobListModel::reserve(std::size_t rows, std::size_t nameBytes) {
    mRows.reserve(rows);
    mNames.reserve(nameBytes);
}

void JobListModel::append(std::string_view description) {
    ++mCalls;
    Row row;
    row.nameAt = mNames.size();
    row.nameSize = static_cast<std::uint32_t>(description.size());
    mNames.append(description);
    if (mFilling) {
        mRows.push_back(std::move(row));
        return;
    }
    beginInsertRows({}, static_cast<int>(mShown), static_cast<int>(mShown));
    mRows.push_back(std::move(row));
    mShown = mRows.size();
    endInsertRows();
}

int JobListModel::find(std::string_view description) const {
    ++mCalls;
    // Looks through every row held, those of an unfinished fill included; the first of equal
    // descriptions wins.
    for (std::size_t i = 0; i < mRows.size(); ++i)
        if (this->description(i) == description)
            return static_cast<int>(i);
    return -1;
}

bool JobListModel::sameNextWords(std::size_t i, const std::optional<platform::DateTime>& when,
                                 const platform::DateTime& wordsDay) const {
    ++mCalls;
    const Row& row = mRows[i];
    // The day counts too, as the same start reads "tomorrow" from one day and "today" from the
    // next. A row without words yet matches nothing, not even a job with no start.
    return row.hasWords && row.whenKey == keyOf(when) && row.wordsDayKey == dayKeyOf(wordsDay);
}

std::int64_t JobListModel::startKey(const std::optional<platform::DateTime>& when) {
    return keyOf(when);
}

std::optional<platform::DateTime> JobListModel::Row::when() const {
    if (whenKey == kNoStart)
        return std::nullopt;
    return momentOf(whenKey);
}

QString JobListModel::nextWords(std::size_t i) const {
    const Row& row = mRows[i];
    return row.hasWords ? wordsOf(row.when(), dayOf(row.wordsDayKey)) : QString();
}

bool JobListModel::setNextWords(std::size_t i, const std::optional<platform::DateTime>& when,
                                const platform::DateTime& wordsDay) {
    ++mCalls;
    Row& row = mRows[i];
    // Another start or day may still read the same: "never", or a start a week or more on.
    const std::int64_t whenKey = keyOf(when);
    const std::int32_t dayKey = dayKeyOf(wordsDay);
    // Words are made only when the keys differ, and here, while the row still holds its old keys.
    // The new keys are stored even when the words match, because JobRows compares whenKey to tell
    // whether a gathered start still holds.
    const bool same =
        row.hasWords && ((row.whenKey == whenKey && row.wordsDayKey == dayKey) ||
                         wordsOf(row.when(), dayOf(row.wordsDayKey)) == wordsOf(when, wordsDay));
    row.whenKey = whenKey;
    row.wordsDayKey = dayKey;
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
    // No result is held as null and read as empty, so empty words over no result count as
    // unchanged.
    if (resultOf(row) == words)
        return false;
    row.result = words.isEmpty() ? nullptr : std::make_unique<QString>(words);
    return true;
}

void JobListModel::rowsChanged(std::size_t first, std::size_t last) {
    // Leaves out rows the view has not been told of; an empty list returns here too, before mShown
    // - 1 could wrap around.
    if (first >= mShown)
        return;
    last = std::min(last, mShown - 1);
    emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)));
}

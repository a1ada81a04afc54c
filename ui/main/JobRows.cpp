// SPDX-License-Identifier: MIT
#include "JobRows.h"

#include "JobListModel.h"
#include "engine/CatchUp.h"
#include "engine/JobResults.h"
#include "engine/JobState.h"
#include "engine/modTime.h"
#include "engine/modmain.h"
#include "platform/Clock.h"
#include "ui/common/Accessible.h"

#include <QLabel>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <functional>

JobRows::JobRows(JobListModel* model, QListView* list, QLabel* soonestLabel)
    : mJobs(model), mList(list), mSoonestLabel(soonestLabel) {
    mJobs->setSource(this);
    SubscribeToEngine(this);
}

JobRows::~JobRows() {
    UnsubscribeFromEngine(this);
    mJobs->setSource(nullptr);
}

// The rows' next starts are worked out once the fill is over, and only for a list shown.
void JobRows::jobsLoaded(const std::vector<std::string_view>& descriptions) {
    std::size_t nameBytes = 0;
    for (const std::string_view description : descriptions)
        nameBytes += description.size();
    beginFill(descriptions.size(), nameBytes);
    for (const std::string_view description : descriptions)
        mJobs->append(description);
    mJobs->endFill();
    refresh(platform::clock().now());
    emit soonestChanged();
}

// The row shows the new result, hidden or not: one row, not a refresh.
void JobRows::jobResultChanged(const std::string& description, const JobResult& /*result*/) {
    showJobStateNow(description);
}

void JobRows::tickEnded(const platform::DateTime& tickTime,
                        const std::vector<std::int32_t>& written) {
    refresh(tickTime, false, written);
}

void JobRows::bringUpToDate(std::size_t row) {
    // A shown list keeps every row up to date as it goes.
    if (!mListStale || mJobs->row(row).madeIn == mRefresh)
        return;
    showJobState(row, mRefreshTime);
    mJobs->setMadeIn(row, mRefresh);
}

void JobRows::beginFill(std::size_t rows, std::size_t nameBytes) {
    stopSweep();
    mJobs->beginFill();
    mJobs->reserve(rows, nameBytes);
    mStarts.clear();
    mListStale = true;
    clearSoonest();
}

void JobRows::clearSoonest() {
    mSoonest.clear();
    mSoonestWhole.clear();
    mSoonestMadeFor.reset();
}

void JobRows::refresh(const platform::DateTime& now, bool anew,
                      const std::vector<std::int32_t>& written) {
    // A start found earlier holds only while the tick has looked at every minute since: it
    // counts on the re-arms the tick makes on the way.
    const std::int64_t since = SecondsBetween(mRefreshTime, now);
    anew = anew || mListStale || since < 0 || since > 60 || now.year != mRefreshTime.year ||
           now.month != mRefreshTime.month || now.day != mRefreshTime.day;
    ++mRefresh;
    mRefreshTime = now;
    if (!mList->window()->isVisible()) {
        stopSweep();
        mListStale = true;
        return;
    }
    if (anew) {
        // Room for one start a row and no more: a list of 10,000 jobs keeps it all day.
        if (mStarts.capacity() != mJobs->size()) {
            std::vector<StartOfRow>().swap(mStarts);
            mStarts.reserve(mJobs->size());
        }
        mStarts.clear();
        mStartsFilling = true;
        // Until the last slice the rows not reached yet are brought up as they are read.
        mListStale = true;
        mSweepNext = 0;
        mSweepEnd = mJobs->size();
        // A list of one slice is brought up at once; a bigger one from the next event on,
        // so that the window shows first with the rows it draws brought up as they are.
        if (mSweepEnd <= mSliceRows)
            sweep();
        else
            postSweep();
        return;
    }
    // A tick tells the view of the few rows it changed one by one, so that the view repaints
    // those rows and not all between them.
    const auto redo = [&](std::size_t row) {
        if (showJobState(row, now))
            rowChanged(row);
        mJobs->setMadeIn(row, mRefresh);
    };
    const std::int64_t minute = JobListModel::startKey(MinuteOf(now));
    std::vector<std::size_t> due;
    while (!mStarts.empty() && mStarts.front().when < minute) {
        if (startStillHolds(mStarts.front()))
            due.push_back(mStarts.front().row);
        std::pop_heap(mStarts.begin(), mStarts.end(), std::greater<>());
        mStarts.pop_back();
    }
    for (const std::int32_t position : written) {
        if (!gTaskFile)
            break;
        try {
            const std::string& name = gTaskFile->Item(position).Name;
            const auto row = static_cast<std::size_t>(position - 1);
            if (row < mJobs->size() && mJobs->description(row) == name)
                due.push_back(row);
            else if (const int found = mJobs->find(name); found >= 0)
                due.push_back(static_cast<std::size_t>(found));
        } catch (const std::exception&) {
            // A job no longer held has no row to bring up to date.
        }
    }
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    for (const std::size_t row : due)
        redo(row);
    showSoonest(false);
    emit soonestChanged();
}

void JobRows::sweep() {
    const platform::DateTime now = mRefreshTime;
    // A slice tells the view of all the rows it changed at once.
    const std::size_t end = std::min({mSweepEnd, mSweepNext + mSliceRows, mJobs->size()});
    std::size_t first = end;
    std::size_t last = 0;
    for (std::size_t row = mSweepNext; row < end; ++row) {
        // A row read since the refresh began is up to date, its start already gathered.
        if (mJobs->row(row).madeIn == mRefresh)
            continue;
        if (showJobState(row, now)) {
            first = std::min(first, row);
            last = std::max(last, row);
        }
        mJobs->setMadeIn(row, mRefresh);
    }
    mSweepNext = end < mSweepEnd && end == mJobs->size() ? mSweepEnd : end;
    if (first <= last) {
        mJobs->rowsChanged(first, last);
        // A reader hears the focused row again; the others are read when reached.
        const int current = mList->currentIndex().row();
        if (current >= 0 && static_cast<std::size_t>(current) >= first &&
            static_cast<std::size_t>(current) <= last)
            tellRowChanged(mList, current);
    }
    if (mSweepNext < mSweepEnd) {
        postSweep();
        return;
    }
    mStartsFilling = false;
    std::make_heap(mStarts.begin(), mStarts.end(), std::greater<>());
    mListStale = false;
    showSoonest(true);
    emit soonestChanged();
}

void JobRows::postSweep() {
    // A later refresh or fill starts over, and the slice posted for this one does nothing.
    QTimer::singleShot(0, mList, [this, refresh = mRefresh] {
        if (refresh == mRefresh && sweeping())
            sweep();
    });
}

void JobRows::stopSweep() {
    if (!sweeping())
        return;
    mSweepNext = mSweepEnd = 0;
    mStartsFilling = false;
    mStarts.clear();
}

// The soonest job, the first in file order among equals, worded anew only when it or its
// start changed, or the day did.
void JobRows::showSoonest(bool anew) {
    while (!mStarts.empty() && !startStillHolds(mStarts.front())) {
        std::pop_heap(mStarts.begin(), mStarts.end(), std::greater<>());
        mStarts.pop_back();
    }
    if (mStarts.empty()) {
        clearSoonest();
        return;
    }
    const StartOfRow& soonest = mStarts.front();
    if (!anew && mSoonestMadeFor == soonest)
        return;
    mSoonestMadeFor = soonest;
    const std::string_view description = mJobs->description(soonest.row);
    const QFontMetrics metrics(mSoonestLabel->font());
    const QString name =
        QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size())) +
        QLatin1Char(',');
    const QString next = mJobs->nextWords(soonest.row);
    mSoonest = metrics.elidedText(name, Qt::ElideMiddle, mSoonestLabel->width()) +
               QLatin1Char('\n') + next;
    mSoonestWhole = name + QLatin1Char('\n') + next;
}

// An entry of the starts' heap is the row's start while the row still shows that start.
bool JobRows::startStillHolds(const StartOfRow& start) const {
    return start.row < mJobs->size() && mJobs->row(start.row).whenKey == start.when;
}

// The next start of the row's job; none for a job no longer held.
NextStart JobRows::nextStartOfRow(std::size_t row, const std::string& description,
                                  const JobResult* result, const platform::DateTime& now) const {
    NextStart next;
    if (!gTaskFile)
        return next;
    try {
        // The rows follow the file's order, so the row's own position finds it at once.
        const auto position = static_cast<std::int32_t>(row + 1);
        iniSection* job = position <= gTaskFile->Count() ? &gTaskFile->Item(position) : nullptr;
        if (!job || job->Name != description)
            job = &gTaskFile->Item(description);
        next = JobNextStart(NextStartOf(JobFieldsOf(*job), now), result,
                            QueuedCatchUpOf(description).has_value(), now);
    } catch (const std::exception&) {
        // A row of a job that is no longer held shows no next start.
    }
    return next;
}

// Works out the row's next start, its result and its mark (its last result is a bad one: a
// failed start, a bad end). True when anything it shows changed. The tool tip is made only
// when it is shown (tipOf).
bool JobRows::showJobState(std::size_t row, const platform::DateTime& now) {
    const JobListModel::Row& shown = mJobs->row(row);
    const std::string description(mJobs->description(row));
    const JobResult* result = LastResultOf(description);
    const NextStart next = nextStartOfRow(row, description, result, now);
    // A row that keeps its start keeps its entry, but a fill makes every entry anew.
    const std::int64_t whenKey = JobListModel::startKey(next.when);
    if (next.when && (mStartsFilling || whenKey != shown.whenKey)) {
        mStarts.push_back({whenKey, static_cast<std::uint32_t>(row)});
        if (!mStartsFilling)
            std::push_heap(mStarts.begin(), mStarts.end(), std::greater<>());
    }
    const platform::DateTime today = MidnightOf(now);
    bool changed = false;
    if (!mJobs->sameNextWords(row, next.when, today))
        changed = mJobs->setNextWords(row, next.when, today);
    const bool marked = result && IsBadResult(*result);
    const std::string words =
        result ? LastRunWords(*result, ResultForm::Brief, now, result->limitMinutes) : "";
    const bool resultChanged = mJobs->setResult(row, QString::fromStdString(words));
    return mJobs->setMark(row, marked) || resultChanged || changed;
}

// The row's tool tip: why its job never starts, how its latest start went (a failed one
// included), the missed time made up or found too late, and why its output is not kept.
QString JobRows::tipOf(std::size_t row) const {
    const std::string description(mJobs->description(row));
    const platform::DateTime now = platform::clock().now();
    const JobResult* result = LastResultOf(description);
    const NextStart next = nextStartOfRow(row, description, result, now);
    QString tip;
    if (!next.reason.empty())
        tip = QString::fromStdString(next.reason);
    const auto addLine = [&tip](const QString& line) {
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + line;
    };
    // In --status's words: what follows "Last run: " is its LAST RESULT.
    if (result)
        addLine(QStringLiteral("Last run: ") +
                QString::fromStdString(
                    LastRunWords(*result, ResultForm::Full, now, result->limitMinutes)));
    if (const auto queued = QueuedCatchUpOf(description))
        addLine(QString::fromStdString(CatchUpForWords(*queued, now)));
    else if (const std::string missed = CatchUpWords(description); !missed.empty())
        addLine(QString::fromStdString(missed));
    const auto& refusals = KeptOutputRefusals();
    if (const auto refused = refusals.find(description); refused != refusals.end())
        addLine(QStringLiteral("Output not kept: ") + QString::fromStdString(refused->second));
    return tip;
}

void JobRows::showJobStateNow(const std::string& description) {
    const int row = mJobs->find(description);
    if (row < 0)
        return;
    // The soonest job stays as the last refresh found it: a start changes no time.
    if (showJobState(static_cast<std::size_t>(row), platform::clock().now()))
        rowChanged(static_cast<std::size_t>(row));
}

// The view repaints the row, and a screen reader is told that its words changed.
void JobRows::rowChanged(std::size_t row) {
    mJobs->rowsChanged(row, row);
    tellRowChanged(mList, static_cast<int>(row));
}

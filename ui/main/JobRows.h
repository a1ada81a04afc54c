// SPDX-License-Identifier: MIT
#pragma once

// The standard headers first: Qt's moc fails on <compare> (by way of DateTime.h) read
// before them.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

// clang-format off
#include "JobListModel.h"
#include "engine/EngineObserver.h"
#include "engine/NextStart.h"
#include "platform/DateTime.h"
// clang-format on

class QLabel;
class QListView;

// Keeps the job list's rows up to date with the jobs held, as the engine tells of them: each
// row's next start, result, mark and tool tip, and the soonest job of all. A refresh while
// the list is hidden only counts and leaves the rows stale: a row read before the list shows
// again is brought up to date then, on its own, and the list shown brings up all of them. A
// big list is brought up in slices, one event each, so that the window shows, paints and
// answers in between: the rows drawn meanwhile are brought up as they are read, and the
// soonest job is told once every row has been looked at.
class JobRows final : public QObject, public JobRowSource, public EngineObserver {
    Q_OBJECT
public:
    // The rows of `model`, shown in `list`; the soonest job is worded to fit `soonestLabel`.
    // Told by the engine while it lives.
    JobRows(JobListModel* model, QListView* list, QLabel* soonestLabel);
    ~JobRows() override;

    // The engine's events the rows show.
    void jobsLoaded(const std::vector<std::string_view>& descriptions) override;
    void jobResultChanged(const std::string& description, const JobResult& result) override;
    void tickEnded(const platform::DateTime& tickTime,
                   const std::vector<std::int32_t>& written) override;

    // What the model asks of its rows' source.
    void bringUpToDate(std::size_t row) override;
    QString tipOf(std::size_t row) const override;

    // The rows one event brings up to date (at least 1); the rest follow in later events.
    void setSliceRows(std::size_t rows) { mSliceRows = std::max<std::size_t>(rows, 1); }
    // Whether a refresh is still going through the rows in slices.
    bool sweeping() const { return mSweepNext < mSweepEnd; }

    // A hidden list refreshes nothing: its rows are brought up to date when it is shown,
    // or one by one as they are read. A shown list works out again only the rows whose
    // start has gone by and those whose flag the tick wrote (`written`, positions in the
    // task file), and tells the view only of rows that changed; every row on a new day (the
    // words say the day from today) or when the list is new.
    void refresh(const platform::DateTime& now, bool anew = false,
                 const std::vector<std::int32_t>& written = {});

    // The soonest job and its next start in words, for the next-item box while no job is
    // near; empty when no job starts. soonestWhole: the same with the job's name whole.
    const QString& soonest() const { return mSoonest; }
    const QString& soonestWhole() const { return mSoonestWhole; }

signals:
    // The soonest job may have changed: after a fill, and after a refresh of a shown list.
    void soonestChanged();

private:
    // A row's coming start, packed (JobListModel::startKey): 16 bytes an entry, and the
    // heap orders by the start, then the row.
    struct StartOfRow {
        std::int64_t when;
        std::uint32_t row;
        friend auto operator<=>(const StartOfRow&, const StartOfRow&) = default;
    };

    // The rows are about to be listed anew: every start found so far is dropped.
    void beginFill(std::size_t rows, std::size_t nameBytes);
    // One row brought up to date at once, hidden or not, as a start or a failed start of
    // its job changes its mark.
    void showJobStateNow(const std::string& description);
    void showSoonest(bool anew);
    // Brings up the next slice of rows of the refresh under way; posts the next one.
    void sweep();
    void postSweep();
    void stopSweep();
    bool startStillHolds(const StartOfRow& start) const;
    // result: the job's latest, as LastResultOf gives it.
    NextStart nextStartOfRow(std::size_t row, const std::string& description,
                             const JobResult* result, const platform::DateTime& now) const;
    bool showJobState(std::size_t row, const platform::DateTime& now);
    void rowChanged(std::size_t row);
    void clearSoonest();

    JobListModel* mJobs;
    QListView* mList;
    QLabel* mSoonestLabel;

    QString mSoonest;
    QString mSoonestWhole;
    // The row and start mSoonest was made for.
    std::optional<StartOfRow> mSoonestMadeFor;
    // The latest refresh, counted, and the time it was for.
    std::uint32_t mRefresh = 0;
    platform::DateTime mRefreshTime;
    bool mListStale = true;
    // The rows with a coming start, as a heap by that start and then by row: the top is the
    // soonest job, and a tick works out again only the rows at the top whose start has gone
    // by. An entry whose row has since found another start is dropped once it comes up.
    std::vector<StartOfRow> mStarts;
    bool mStartsFilling = false; // entries pushed unordered, made a heap after the fill
    // The rows of the refresh under way not looked at yet: mSweepNext to mSweepEnd.
    std::size_t mSweepNext = 0;
    std::size_t mSweepEnd = 0;
    // A slice takes a few milliseconds at most, so that a reload with its first slice stays
    // well within what a user feels.
    std::size_t mSliceRows = 4096;
};

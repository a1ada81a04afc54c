// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DateTime.h"

#include <QAbstractListModel>
#include <QIcon>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What keeps the job list's rows up to date with the engine (JobRows): a row left behind
// while no one looked is brought up to date before it is read, and a row's tool tip is made
// only when it is shown.
class JobRowSource {
public:
    virtual ~JobRowSource() = default;
    virtual void bringUpToDate(std::size_t row) = 0;
    virtual QString tipOf(std::size_t row) const = 0;
};

// The rows of the main window's job list, one a job in file order: the description, the
// next start as shown at the row's right, the tool tip and the failure mark. Its source
// writes them; the list view reads them.
class JobListModel final : public QAbstractListModel {
public:
    // What each row holds besides its caption (the same numbers as frmMain's roles).
    static constexpr int DescriptionRole = Qt::UserRole;
    static constexpr int NextStartRole = Qt::UserRole + 1;
    static constexpr int ResultRole = Qt::UserRole + 2;

    // What a row shows, as its source last set it: only what drawing it needs. The words of
    // its next start are made from `when` for the rows drawn, and its tool tip is asked of the
    // source when it is shown, so that a big list holds no text per row.
    struct Row {
        // Where the row's description starts in the model's one store of names (see
        // description()); its length is nameSize, below, where it packs with the flags.
        std::size_t nameAt = 0;
        // The job's last result in brief, between the description and the next start; none
        // for a job that has not run, as most rows of a big list: see resultOf.
        std::unique_ptr<QString> result;
        // The start the row shows and the day its words are said from ("today",
        // "tomorrow"), each packed into one number (see when()).
        std::int64_t whenKey = kNoStart;
        std::int32_t wordsDayKey = 0;
        // The refresh that last set this row (see JobRowSource::bringUpToDate).
        std::uint32_t madeIn = 0;
        std::uint32_t nameSize = 0;
        bool hasWords = false;
        bool marked = false;

        // The start the row shows; nullopt for none.
        std::optional<platform::DateTime> when() const;
    };
    static constexpr std::int64_t kNoStart = -1;
    // A start packed into one number that orders as the starts do (Row::whenKey); kNoStart
    // for none.
    static std::int64_t startKey(const std::optional<platform::DateTime>& when);

    // A row's result words; empty for none.
    static QString resultOf(const Row& row) { return row.result ? *row.result : QString(); }

    explicit JobListModel(QIcon mark, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Empties the list at once.
    void clear();
    // Rows appended between beginFill and endFill reach the view in one insertion at the end.
    void beginFill();
    void endFill();
    // Makes room for that many rows and their descriptions' bytes, so that a fill moves
    // none of them.
    void reserve(std::size_t rows, std::size_t nameBytes);
    // Appends a row with its description only; its state comes with the next refresh.
    void append(std::string_view description);

    std::size_t size() const { return mRows.size(); }
    const Row& row(std::size_t i) const { return mRows[i]; }
    // The row's description as the task file spells it; the caption is made from it only for
    // the rows drawn. Valid until the next append or clear.
    std::string_view description(std::size_t i) const {
        return std::string_view(mNames).substr(mRows[i].nameAt, mRows[i].nameSize);
    }
    // The row of that description, or -1.
    int find(std::string_view description) const;

    // Sets a row's next start (when, its words said from wordsDay) and mark; true when
    // anything shown changed. Tells the view nothing: see rowsChanged.
    bool setNextWords(std::size_t i, const std::optional<platform::DateTime>& when,
                      const platform::DateTime& wordsDay);
    bool sameNextWords(std::size_t i, const std::optional<platform::DateTime>& when,
                       const platform::DateTime& wordsDay) const;
    bool setMark(std::size_t i, bool marked);
    // The words of a row's next start, as its right side shows them ("today 5:00 PM").
    QString nextWords(std::size_t i) const;
    // What brings a row up to date before any read of it and makes its tool tip.
    void setSource(JobRowSource* source) { mSource = source; }
    // Sets the row's result words; true when they changed.
    bool setResult(std::size_t i, const QString& words);
    void setMadeIn(std::size_t i, std::uint32_t refresh) { mRows[i].madeIn = refresh; }
    // Tells the view that rows first..last changed.
    void rowsChanged(std::size_t first, std::size_t last);

    // Every call that read or wrote a row since the model was made: a seam for tests that
    // guard against work done for a list no one sees.
    std::size_t calls() const { return mCalls; }

private:
    std::vector<Row> mRows;
    // Every row's description, one after another: one block for the whole list rather than
    // a string a row.
    std::string mNames;
    std::size_t mShown = 0; // rows the view has been told of; fewer while filling
    bool mFilling = false;
    QIcon mMark;
    JobRowSource* mSource = nullptr;
    mutable std::size_t mCalls = 0;
};

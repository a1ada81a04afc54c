// SPDX-License-Identifier: MIT
#include "frmHistory.h"

#include "HistoryModel.h"
#include "engine/JobResults.h"
#include "engine/RunHistory.h"
#include "platform/Clock.h"
#include "ui/main/OutputWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// Lists the recorded runs of one job, or of all jobs, in a sortable table and opens the kept
// output of the current one. The check box, the history watch and showJob all lead to refresh,
// which fetches the runs anew, puts the current row back and updates the output button; moving to
// another row updates the button alone. The view's rows are in the order of mSorted, so a row must
// be mapped to its source before mRuns is asked for the run.
frmHistory::frmHistory(const std::string& description, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmHistory"));
    // Closing deletes the window, so it must be created with new and not used by its creator after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    mRuns = new HistoryModel(style()->standardIcon(QStyle::SP_MessageBoxWarning), this);
    mSorted = new QSortFilterProxyModel(this);
    mSorted->setSourceModel(mRuns);
    // Without this role the proxy would compare the displayed words, and times and spans would
    // sort as text.
    mSorted->setSortRole(HistoryModel::SortRole);

    chkAllJobs = new QCheckBox(QStringLiteral("&All jobs"), this);
    chkAllJobs->setObjectName(QStringLiteral("chkAllJobs"));

    tblRuns = new QTableView(this);
    tblRuns->setObjectName(QStringLiteral("tblRuns"));
    tblRuns->setAccessibleName(QStringLiteral("Runs"));
    tblRuns->setModel(mSorted);
    tblRuns->setSortingEnabled(true);
    tblRuns->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRuns->setSelectionMode(QAbstractItemView::SingleSelection);
    tblRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRuns->setWordWrap(false);
    // Tab leaves the table for the buttons; the arrows move within it.
    tblRuns->setTabKeyNavigation(false);
    tblRuns->verticalHeader()->hide();
    tblRuns->sortByColumn(HistoryModel::Started, Qt::DescendingOrder);
    tblRuns->installEventFilter(this);

    cmdOutput = new QPushButton(QStringLiteral("Show &output"), this);
    cmdOutput->setObjectName(QStringLiteral("cmdOutput"));
    // Buttons in a dialog are auto-default unless told otherwise, and Enter could then press one.
    cmdOutput->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkAllJobs);
    buttons->addStretch();
    buttons->addWidget(cmdOutput);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tblRuns);
    layout->addLayout(buttons);

    connect(chkAllJobs, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(cmdOutput, &QPushButton::clicked, this, &frmHistory::showOutput);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(tblRuns, &QTableView::doubleClicked, this, &frmHistory::showOutput);
    // Must come after setModel, which gives the view a new selection model; a connection to the
    // earlier one would never fire.
    connect(tblRuns->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &frmHistory::showCurrentState);
    // The callback holds this window's pointer, so the destructor has to end the watch.
    mWatch = WatchRunHistory([this] { refresh(); });

    showJob(description);
    // As wide as the columns need, on the screen; room for a score of runs.
    const QMargins margins = layout->contentsMargins();
    const QFontMetrics metrics(tblRuns->font());
    // Read after showJob has fitted the columns to their contents. Frame, scroll bar, margins and
    // two characters to spare are added, so that no column starts out cut off unless the screen is
    // narrower.
    const int needed = tblRuns->horizontalHeader()->length() + 2 * tblRuns->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() +
                       margins.right() + 2 * metrics.averageCharWidth();
    const int room = screen() ? screen()->availableGeometry().width() : needed;
    resize(std::min(needed, room), metrics.lineSpacing() * 24);
    tblRuns->setFocus();
}

frmHistory::~frmHistory() {
    UnwatchRunHistory(mWatch);
}

void frmHistory::showJob(const std::string& description) {
    mJob = description;
    // Setting the box would otherwise fire toggled and refresh once more; the call below does it
    // once, whether or not the box changes.
    const QSignalBlocker quiet(chkAllJobs);
    chkAllJobs->setChecked(description.empty());
    // Without a job of its own there is nothing to narrow to.
    chkAllJobs->setEnabled(!description.empty());
    refresh();
    tblRuns->resizeColumnsToContents();
}

void frmHistory::refresh() {
    // A job renamed in the editor while the window is open keeps its window.
    if (!mJob.empty())
        mJob = RunHistoryNameOf(mJob);
    // An empty job name also means all jobs, whatever the box says.
    const bool all = chkAllJobs->isChecked() || mJob.empty();
    setWindowTitle(all ? QStringLiteral("History of all jobs")
                       : QStringLiteral("History of \"%1\"").arg(QString::fromStdString(mJob)));
    // The run shown current stays current when the rows are made again.
    std::optional<std::pair<std::string, platform::DateTime>> current;
    if (const QModelIndex at = tblRuns->currentIndex(); at.isValid()) {
        const HistoryRun& run = mRuns->run(mSorted->mapToSource(at).row());
        // Copied, not referenced, because setRuns replaces the rows. A row number would not do
        // either, as a new run shifts the others; job and start time identify the run.
        current = std::make_pair(run.description, run.result.started);
    }
    mRuns->setRuns(RunsOf(all ? std::string() : mJob));
    // The top row in the current sort order, used when nothing was current or the run is no longer
    // listed.
    int row = 0;
    if (current)
        for (int i = 0; i < mRuns->rowCount(); ++i)
            if (mRuns->run(i).description == current->first &&
                mRuns->run(i).result.started == current->second) {
                // From model row to view row: with five runs given newest first and sorted by
                // start ascending, model row 0 is view row 4.
                row = mSorted->mapFromSource(mRuns->index(i, 0)).row();
                break;
            }
    if (mSorted->rowCount() > 0)
        tblRuns->setCurrentIndex(mSorted->index(row, 0));
    // A model reset clears the current row without a signal, so with no runs left only this call
    // disables the button.
    showCurrentState();
}

void frmHistory::showCurrentState() {
    cmdOutput->setEnabled(!currentOutput().empty());
}

std::string frmHistory::currentOutput() const {
    const QModelIndex at = tblRuns->currentIndex();
    // No current row, as in an empty table, means no output; showCurrentState and showOutput both
    // rely on the empty string for that.
    if (!at.isValid())
        return {};
    const HistoryRun& run = mRuns->run(mSorted->mapToSource(at).row());
    if (run.output.empty())
        return {};
    // Only a file the job's kept output still holds: older ones have gone to make room.
    return KeptOutputFileNow(run.description, run.output);
}

void frmHistory::showOutput() {
    // Asked again rather than trusting the button's state: a double click or Enter gets here even
    // when the button is disabled.
    const std::string file = currentOutput();
    if (file.empty())
        return;
    const HistoryRun& run = mRuns->run(mSorted->mapToSource(tblRuns->currentIndex()).row());
    // The job's kept runs, this one shown: the window offers the others too.
    std::vector<KeptRun> runs = KeptRunsOf(run.description);
    const auto shown = std::find_if(runs.begin(), runs.end(),
                                    [&file](const KeptRun& kept) { return kept.file == file; });
    // The file has to be among the kept runs as well, or there would be no position to show.
    if (shown == runs.end())
        return;
    // Worked out before the list is moved into the output window, which leaves the iterators here
    // unusable.
    const int index = static_cast<int>(shown - runs.begin());
    // As a child of this window, the output window goes when this one is deleted.
    auto* output = new OutputWindow(run.description, std::move(runs), LastResultOf(run.description),
                                    platform::clock().now(), this);
    output->showRun(index);
    output->show();
}

// Enter on a run opens its output; the dialog's own Enter would close it.
bool frmHistory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tblRuns && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries the keypad modifier, so that one is masked out; with Ctrl, Shift or
        // Alt held the key goes on to the base class.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            showOutput();
            // Reports the key as handled even when the run has no output to open, so neither the
            // table nor the dialog sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// SPDX-License-Identifier: MIT
#pragma once

#include "engine/JobResults.h"
#include "platform/DateTime.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;

// A job's kept output, read-only, in a window of its own: the text of one run's output file,
// as the capture cut it, shown from its end, where the latest lines and the cut note are.
// The other kept runs of the job are offered newest first. Modeless; it deletes itself when
// closed.
class OutputWindow final : public QDialog {
    Q_OBJECT
public:
    // Shows the first of runs (newest first, as KeptRunsOf gives them); last is the job's
    // last result, which tells whether a run not marked ended is still going; now is the time
    // the runs' starts are said from. A file that cannot be read shows why instead.
    OutputWindow(const std::string& description, std::vector<KeptRun> runs, const JobResult* last,
                 const platform::DateTime& now, QWidget* parent = nullptr);

    // The run shown, by its place in the runs.
    void showRun(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString runWords(const KeptRun& run) const;
    void scrollToEnd();

    std::string mDescription;
    std::vector<KeptRun> mRuns;
    bool mJobRunning = false;
    platform::DateTime mNow;
    QLabel* lblRuns;
    QComboBox* cboRuns;
    QPlainTextEdit* txtOutput;
};

// The most of an output file the window reads: what the capture keeps of a run and room for
// the line that says it cut the rest. A longer file (not the capture's) is cut here too, so
// the window never holds more than a megabyte of text.
inline constexpr qint64 kOutputShownBytes = static_cast<qint64>(kKeptOutputBytes) + 4096;

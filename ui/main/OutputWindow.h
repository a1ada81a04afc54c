// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;

// A job's kept output, read-only, in a window of its own: the text of one output file, as
// the capture cut it. Modeless; it deletes itself when closed.
class OutputWindow final : public QDialog {
    Q_OBJECT
public:
    // Shows the file of the job's run; a file that cannot be read shows why instead. The
    // caption is the title given, or else says it is the job's last output.
    OutputWindow(const std::string& description, const std::string& file, QWidget* parent = nullptr,
                 const QString& title = {});

private:
    QPlainTextEdit* txtOutput;
};

// The most of an output file the window reads: the capture's 1 MB of a run and room for the
// line that says it cut the rest. A longer file (not the capture's) is cut here too, so the
// window never holds more than a megabyte of text.
inline constexpr qint64 kOutputShownBytes = 1024 * 1024 + 4096;

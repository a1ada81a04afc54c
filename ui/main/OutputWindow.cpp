// SPDX-License-Identifier: MIT
#include "OutputWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The file's text, at most kOutputShownBytes of it, or why it could not be read.
QString outputText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The output could not be read: ") + file.errorString();
    const QByteArray bytes = file.read(kOutputShownBytes);
    QString text = QString::fromUtf8(bytes);
    if (!file.atEnd())
        text += QStringLiteral("\n[The rest of the file is not shown.]\n");
    return text;
}

} // namespace

OutputWindow::OutputWindow(const std::string& description, std::vector<KeptRun> runs,
                           const JobResult* last, const platform::DateTime& now, QWidget* parent)
    : QDialog(parent), mDescription(description), mRuns(std::move(runs)),
      mJobRunning(last && last->running > 0), mNow(now) {
    setObjectName(QStringLiteral("OutputWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    lblRuns = new QLabel(QStringLiteral("&Run:"), this);
    cboRuns = new QComboBox(this);
    cboRuns->setObjectName(QStringLiteral("cboRuns"));
    lblRuns->setBuddy(cboRuns);
    for (const KeptRun& run : mRuns)
        cboRuns->addItem(runWords(run));
    txtOutput = new QPlainTextEdit(this);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    txtOutput->setAccessibleName(QStringLiteral("Output"));
    txtOutput->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the output"));
    txtOutput->horizontalScrollBar()->setAccessibleName(
        QStringLiteral("Scroll the output sideways"));
    txtOutput->setReadOnly(true);
    // Long lines unwrapped: laying out a megabyte of wrapped text would hold the window up.
    txtOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(lblRuns);
    runRow->addWidget(cboRuns, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(runRow);
    layout->addWidget(txtOutput);
    layout->addWidget(buttons);
    // A job with one kept run has no other to offer.
    lblRuns->setVisible(mRuns.size() > 1);
    cboRuns->setVisible(mRuns.size() > 1);
    connect(cboRuns, &QComboBox::currentIndexChanged, this, &OutputWindow::showRun);
    // Room for a terminal's line of 80 characters and 24 lines of it.
    const QFontMetrics metrics(txtOutput->font());
    resize(metrics.horizontalAdvance(QLatin1Char('x')) * 84, metrics.lineSpacing() * 28);
    showRun(0);
}

// "5:00 PM today, exit code 23": when the run started and how it ended.
QString OutputWindow::runWords(const KeptRun& run) const {
    std::string words = RunStartWords(run.started, mNow) + ", ";
    if (run.ended)
        words += EndInBrief(*run.ended, run.code);
    else
        words += mJobRunning ? "running" : "end not seen";
    return QString::fromStdString(words);
}

void OutputWindow::showRun(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= mRuns.size())
        return;
    KeptRun& run = mRuns[static_cast<std::size_t>(index)];
    // A run that went on when the window opened may have ended since.
    run = KeptRunNow(run);
    cboRuns->setItemText(index, runWords(run));
    if (cboRuns->currentIndex() != index)
        cboRuns->setCurrentIndex(index);
    setWindowTitle(QString::fromStdString(mDescription) + QStringLiteral(", ") + runWords(run));
    txtOutput->setPlainText(outputText(run.file));
    txtOutput->setToolTip(QString::fromStdString(run.file));
    scrollToEnd();
}

void OutputWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a laid-out view knows how far its end is.
    scrollToEnd();
}

// The end of the text in view, with its lines from their start.
void OutputWindow::scrollToEnd() {
    txtOutput->moveCursor(QTextCursor::End);
    txtOutput->ensureCursorVisible();
    txtOutput->horizontalScrollBar()->setValue(0);
}

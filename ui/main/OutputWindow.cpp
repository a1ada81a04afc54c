// SPDX-License-Identifier: MIT
#include "OutputWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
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

OutputWindow::OutputWindow(const std::string& description, const std::string& file, QWidget* parent,
                           const QString& title)
    : QDialog(parent) {
    setObjectName(QStringLiteral("OutputWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(
        title.isEmpty()
            ? QStringLiteral("Last output of \"%1\"").arg(QString::fromStdString(description))
            : title);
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
    txtOutput->setPlainText(outputText(file));
    txtOutput->setToolTip(QString::fromStdString(file));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtOutput);
    layout->addWidget(buttons);
    // Room for a terminal's line of 80 characters and 24 lines of it.
    const QFontMetrics metrics(txtOutput->font());
    resize(metrics.horizontalAdvance(QLatin1Char('x')) * 84, metrics.lineSpacing() * 28);
}

// SPDX-License-Identifier: MIT
// The group box frame drawn from the picture read as PNG looks exactly as Fusion's own.
#include "ui/common/GroupBoxStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QStyleFactory>
#include <QTest>

#include <memory>

// Draws the same group box twice, once under Fusion and once under GroupBoxStyle, and requires the
// two images to be equal pixel for pixel. Each row of the data slot gives the title, the check box
// setting and the size for one such pair.
class GroupBoxStyleTest : public QObject {
    Q_OBJECT
private slots:
    void drawsAsFusion_data();
    void drawsAsFusion();
};

void GroupBoxStyleTest::drawsAsFusion_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QSize>("size");
    QTest::newRow("titled, taller than the frame picture")
        << "Current INI Entries:" << false << QSize(420, 260);
    QTest::newRow("without a title") << "" << false << QSize(300, 60);
    QTest::newRow("checkable without a title") << "" << true << QSize(200, 120);
}

void GroupBoxStyleTest::drawsAsFusion() {
    QFETCH(QString, title);
    QFETCH(bool, checkable);
    QFETCH(QSize, size);
    const auto picture = [&](QStyle* style) {
        QGroupBox box(title);
        box.setCheckable(checkable);
        box.setStyle(style);
        box.resize(size);
        return box.grab().toImage();
    };
    // A widget does not take over the style given to setStyle(), so the pointer keeps it alive
    // here until both pictures are taken.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    GroupBoxStyle ours;
    const QImage expected = picture(fusion.get());
    // Two null images compare equal, so an empty grab has to be caught before the comparison.
    QVERIFY(!expected.isNull());
    QCOMPARE(picture(&ours), expected);
}

QTEST_MAIN(GroupBoxStyleTest)
#include "GroupBoxStyleTest.moc"

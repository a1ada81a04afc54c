// SPDX-License-Identifier: MIT
// One Ticklane per program folder: the lock, and a later start asking the first to show.
#include "platform/SingleInstance.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void laterStartInTheSameFolderIsNotFirst();
    void laterStartAsksTheFirstToShow();
    void lockGoesWithItsHolder();
};

void SingleInstanceTest::laterStartInTheSameFolderIsNotFirst() {
    TempDir folder, other;
    platform::SingleInstance first(folder.path());
    platform::SingleInstance second(folder.path());
    platform::SingleInstance elsewhere(other.path());
    QVERIFY(first.isFirst());
    QVERIFY(!second.isFirst());
    QVERIFY(elsewhere.isFirst());
}

void SingleInstanceTest::laterStartAsksTheFirstToShow() {
    TempDir folder;
    platform::SingleInstance first(folder.path());
    QSignalSpy shown(&first, &platform::SingleInstance::showRequested);
    platform::SingleInstance second(folder.path());
    QVERIFY(second.askFirstToShow());
    QTRY_COMPARE(shown.size(), 1);
    // A second request is heard as well.
    platform::SingleInstance third(folder.path());
    QVERIFY(third.askFirstToShow());
    QTRY_COMPARE(shown.size(), 2);
}

void SingleInstanceTest::lockGoesWithItsHolder() {
    TempDir folder;
    auto first = std::make_unique<platform::SingleInstance>(folder.path());
    first.reset();
    platform::SingleInstance next(folder.path());
    QVERIFY(next.isFirst());
    QSignalSpy shown(&next, &platform::SingleInstance::showRequested);
    platform::SingleInstance later(folder.path());
    QVERIFY(later.askFirstToShow());
    QTRY_COMPARE(shown.size(), 1);
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"

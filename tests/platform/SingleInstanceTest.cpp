// SPDX-License-Identifier: MIT
// One Ticklane per program folder: the lock, and a later start asking the first to show,
// with the activation token it was started with.
#include "platform/SingleInstance.h"
#include "platform/ProcessLauncher.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Checks the lock that makes one SingleInstance per folder the first, and the request by which a
// later one makes it emit showRequested. The instances share one process and one event loop, which
// QTRY_COMPARE keeps turning until the signal has come. A token goes from the caller's argument or
// environment into the message, and from there to the first's environment and activationToken()
// while the signal is handled. Both ends see the same environment, so it matters when a test sets
// the variable. Two table tests take the writing and the reading of the message alone, without a
// socket.
constexpr char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";

// What a handler of showRequested sees: the token by both ways it can be read.
struct SeenToken {
    // One entry for each signal, so the sizes also count the shows.
    QStringList fromEnvironment;
    QStringList fromInstance;
};

// The slot keeps a reference to seen, so no signal may be emitted once seen is gone. With first as
// the context object, the connection ends together with it.
void watchTokens(platform::SingleInstance& first, SeenToken& seen) {
    QObject::connect(&first, &platform::SingleInstance::showRequested, &first, [&first, &seen] {
        // An unset variable gives a null string, which is still appended and compares equal to an
        // empty one. A show without a token thus leaves an entry too.
        seen.fromEnvironment << qEnvironmentVariable(kTokenVariable);
        seen.fromInstance << QString::fromStdString(first.activationToken());
    });
}

// A Ticklane of folder made with runtime as the session's runtime folder, where its socket
// then is: at the path socketPathUnder gives.
std::unique_ptr<platform::SingleInstance> instanceUnder(const TempDir& runtime,
                                                        const TempDir& folder) {
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    auto instance = std::make_unique<platform::SingleInstance>(folder.path());
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    return instance;
}

std::string socketPathUnder(const TempDir& runtime, const TempDir& folder) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(folder.path()),
                                                       QCryptographicHash::Sha1);
    return runtime.path() + "/ticklane-" + digest.toHex().left(20).toStdString();
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Callers of a socket that connect and never write, held by processes of their own (so
// that the test's own descriptors stay free) until end.
class SilentCrowd {
public:
    SilentCrowd(const std::string& path, int callers) {
        crowd_.start(TICKLANE_SILENT_CALLERS,
                     {QString::fromStdString(path), QString::number(callers)});
        started_ = crowd_.waitForReadyRead(20000) && crowd_.readLine().startsWith("ready ");
    }
    ~SilentCrowd() { end(); }
    SilentCrowd(const SilentCrowd&) = delete;
    SilentCrowd& operator=(const SilentCrowd&) = delete;

    // Each of its processes has made its first round of calls.
    bool started() const { return started_; }
    void end() {
        crowd_.kill();
        crowd_.waitForFinished();
    }

private:
    QProcess crowd_;
    bool started_ = false;
};

// The descriptors this process has open.
int openDescriptors() {
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}

// Processor time this process has used, user and system, in milliseconds.
long processorMs() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000L +
           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000L;
}

// Sets this process's soft limit of descriptors, and puts the old one back at its end.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = std::min(soft, old_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { restore(); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    void restore() { ::setrlimit(RLIMIT_NOFILE, &old_); }

private:
    rlimit old_{};
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void laterStartInTheSameFolderIsNotFirst();
    void laterStartAsksTheFirstToShow();
    void lockGoesWithItsHolder();
    void requestMessage_data();
    void requestMessage();
    void requestHeard_data();
    void requestHeard();
    void tokenReachesTheFirstForTheShowOnly();
    void tokenComesFromTheEnvironment();
    void callerThatNeverHangsUpIsHeard();
    void silentCallersDoNotSpinTheLoop_data();
    void silentCallersDoNotSpinTheLoop();
};

void SingleInstanceTest::laterStartInTheSameFolderIsNotFirst() {
    TempDir folder, other;
    platform::SingleInstance first(folder.path());
    // Both instances live in the same process, so the lock has to tell two holders apart even
    // there; one owned by the process as a whole would let this one in.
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
    // True says that the request was passed on. The signal comes only once the event loop runs,
    // hence the QTRY_COMPARE.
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
    // Destroying the holder must free the lock at once, with no file or socket left that keeps the
    // next one out.
    first.reset();
    platform::SingleInstance next(folder.path());
    QVERIFY(next.isFirst());
    QSignalSpy shown(&next, &platform::SingleInstance::showRequested);
    platform::SingleInstance later(folder.path());
    // Being first is not enough: the successor must also listen where its predecessor did.
    QVERIFY(later.askFirstToShow());
    QTRY_COMPARE(shown.size(), 1);
}

void SingleInstanceTest::requestMessage_data() {
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("message");
    // Every message starts with the "show\n" that a first of an older build reads alone.
    QTest::newRow("no token") << QByteArray() << QByteArray("show\n");
    // One token with letters, digits and each of the punctuation marks _ - . : that this table
    // expects to pass.
    QTest::newRow("token") << QByteArray("a1B2_c3-d4.e5:f6")
                           << QByteArray("show\ntoken=a1B2_c3-d4.e5:f6\n");
    // A token that does not fit is dropped whole, but the show is still sent: losing the token
    // must not lose the request.
    QTest::newRow("a line break would end it early")
        << QByteArray("abc\nshow") << QByteArray("show\n");
    QTest::newRow("space") << QByteArray("a b") << QByteArray("show\n");
    QTest::newRow("control byte") << QByteArray("a\x1b[2J") << QByteArray("show\n");
    QTest::newRow("not ASCII") << QByteArray("caf\xc3\xa9") << QByteArray("show\n");
    // 1024 bytes is the last length that passes; at 1025 the token is left out, not shortened.
    QTest::newRow("longest") << QByteArray(1024, 'x')
                             << "show\ntoken=" + QByteArray(1024, 'x') + "\n";
    QTest::newRow("too long") << QByteArray(1025, 'x') << QByteArray("show\n");
}

void SingleInstanceTest::requestMessage() {
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, message);
    QCOMPARE(QByteArray::fromStdString(platform::ShowRequestMessage(token.toStdString())), message);
}

void SingleInstanceTest::requestHeard_data() {
    QTest::addColumn<QByteArray>("heard");
    QTest::addColumn<bool>("show");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("older caller") << QByteArray("show\n") << true << QByteArray();
    QTest::newRow("token") << QByteArray("show\ntoken=abc123\n") << true << QByteArray("abc123");
    // Without its line break the token may be incomplete, so it is dropped; the show line before
    // it was whole and still counts.
    QTest::newRow("token cut off") << QByteArray("show\ntoken=abc1") << true << QByteArray();
    QTest::newRow("empty token") << QByteArray("show\ntoken=\n") << true << QByteArray();
    // The literal is split because a hex escape takes in every hex digit that follows: "\x07c"
    // would be the single byte 0x7c.
    QTest::newRow("control byte in token") << QByteArray("show\ntoken=ab\x07"
                                                         "c\n")
                                           << true << QByteArray();
    // A token counts only when its line is the single one after the show; another line makes it
    // void but not the show.
    QTest::newRow("two lines after the show")
        << QByteArray("show\ntoken=abc\nmore\n") << true << QByteArray();
    QTest::newRow("a later kind of line") << QByteArray("show\nscreen=2\n") << true << QByteArray();
    // Without a complete first line "show\n" there is no request, whatever else was heard.
    QTest::newRow("nothing") << QByteArray() << false << QByteArray();
    QTest::newRow("show cut off") << QByteArray("sho") << false << QByteArray();
    QTest::newRow("other word") << QByteArray("shout\n") << false << QByteArray();
    QTest::newRow("token alone") << QByteArray("token=abc\n") << false << QByteArray();
}

void SingleInstanceTest::requestHeard() {
    QFETCH(QByteArray, heard);
    QFETCH(bool, show);
    QFETCH(QByteArray, token);
    const platform::ShowRequest request = platform::ParseShowRequest(heard.toStdString());
    QCOMPARE(request.show, show);
    QCOMPARE(QByteArray::fromStdString(request.activationToken), token);
}

void SingleInstanceTest::tokenReachesTheFirstForTheShowOnly() {
    TempDir folder;
    // The first's own start left a token of its own: it is not the later start's.
    qputenv(kTokenVariable, "left-from-the-first-start");
    platform::SingleInstance first(folder.path());
    SeenToken seen;
    watchTokens(first, seen);
    platform::SingleInstance second(folder.path());
    // The token is passed as an argument, so it cannot be confused with what the environment
    // holds.
    QVERIFY(second.askFirstToShow(std::string("0123456789abcdef")));
    QTRY_COMPARE(seen.fromInstance.size(), 1);
    // These values were read inside the handler, the only time at which the token is there to be
    // seen.
    QCOMPARE(seen.fromEnvironment, QStringList{"0123456789abcdef"});
    QCOMPARE(seen.fromInstance, QStringList{"0123456789abcdef"});
    // Gone once the show is handled: a job started later must not inherit it.
    QVERIFY(!qEnvironmentVariableIsSet(kTokenVariable));
    QVERIFY(first.activationToken().empty());

    // A later start without a token leaves none behind from the one before.
    QVERIFY(second.askFirstToShow(std::string()));
    QTRY_COMPARE(seen.fromInstance.size(), 2);
    QCOMPARE(seen.fromEnvironment.last(), QString());
    QCOMPARE(seen.fromInstance.last(), QString());
}

void SingleInstanceTest::tokenComesFromTheEnvironment() {
    TempDir folder;
    platform::SingleInstance first(folder.path());
    SeenToken seen;
    watchTokens(first, seen);
    platform::SingleInstance second(folder.path());
    // Set after first was constructed and just before the request, so the token seen can only have
    // come by way of second.
    qputenv(kTokenVariable, "given-by-the-launcher");
    QVERIFY(second.askFirstToShow());
    QTRY_COMPARE(seen.fromInstance.size(), 1);
    QCOMPARE(seen.fromInstance, QStringList{"given-by-the-launcher"});
}

void SingleInstanceTest::callerThatNeverHangsUpIsHeard() {
    // The socket lives in the session's runtime folder: one of the test's own here.
    TempDir runtime, folder;
    const auto first = instanceUnder(runtime, folder);
    QSignalSpy shown(first.get(), &platform::SingleInstance::showRequested);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    const sockaddr_un address = addressOf(socketPathUnder(runtime, folder));
    QVERIFY(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    QCOMPARE(::send(fd, "show\ntok", 9, MSG_NOSIGNAL), 9);
    // Heard as far as it came once the first's patience runs out; nothing hangs on it.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
    ::close(fd);
}

void SingleInstanceTest::silentCallersDoNotSpinTheLoop_data() {
    QTest::addColumn<bool>("noneToSpare");
    // The usual limit: callers that never write must not use up the descriptors a job's
    // start needs, nor keep the loop awake.
    QTest::newRow("1,024 descriptors") << false;
    // Only a few descriptors left: accepting fails, and must not be retried at once.
    QTest::newRow("a few to spare") << true;
}

void SingleInstanceTest::silentCallersDoNotSpinTheLoop() {
    QFETCH(bool, noneToSpare);
    constexpr int kCallers = 1500;
    constexpr int kMeasuredMs = 3000;
    TempDir runtime, folder;
    const auto first = instanceUnder(runtime, folder);
    QSignalSpy shown(first.get(), &platform::SingleInstance::showRequested);
    // The crowd calls while the first's loop does not run yet: the first hears them only
    // once the limit is in place.
    SilentCrowd crowd(socketPathUnder(runtime, folder), kCallers);
    QVERIFY(crowd.started());
    DescriptorLimit limit(noneToSpare ? static_cast<rlim_t>(openDescriptors() + 6) : 1024);

    const long before = processorMs();
    QTest::qWait(kMeasuredMs);
    const long used = processorMs() - before;
    qInfo("%d silent callers: %ld ms of processor time in %d ms", kCallers, used, kMeasuredMs);
    QVERIFY2(used < kMeasuredMs / 20, qPrintable(QString("%1 ms of processor time").arg(used)));
    if (!noneToSpare) {
        // A job due now still starts.
        const std::string marker = runtime.file("job-ran");
        QVERIFY(platform::StartProcess("touch " + marker, 1));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QString::fromStdString(marker)), 5000);
    }

    // Once the crowd has gone, a later start is heard again. It asks from a thread of its
    // own, as from a process of its own, while the first's loop runs.
    crowd.end();
    limit.restore();
    const auto second = instanceUnder(runtime, folder);
    QVERIFY(!second->isFirst());
    auto asked =
        std::async(std::launch::async, [&second] { return second->askFirstToShow(std::string()); });
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
    QVERIFY(asked.get());
}

// Runs with a QCoreApplication, which gives the event loop that the signals need without requiring
// a display.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"

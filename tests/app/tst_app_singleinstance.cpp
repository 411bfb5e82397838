#include "TestSupport.h"

#include "SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

namespace {

constexpr int StartLimitMs = 20000;

QProcessEnvironment programEnvironment() {
    // TestEnvironment has pointed HOME and the XDG folders into its temporary folder.
    return TestEnvironment::programEnvironment();
}

// True when process pid holds the lock file at path, as the kernel's lock
// table says. Looking is all this does: trying the lock ourselves would make a
// starting copy believe another one runs.
bool lockHeldBy(const QString &path, qint64 pid) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QString inodeSuffix = u':' + QString::number(info.st_ino);
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
        // "<n>: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"; waiters carry "->".
        if (fields.size() >= 6 && fields.at(1) == QLatin1String("FLOCK") &&
            fields.at(4) == QString::number(pid) && fields.at(5).endsWith(inodeSuffix))
            return true;
    }
    return false;
}

bool waitForLock(QProcess &process, const QString &lockPath) {
    const QDeadlineTimer deadline(StartLimitMs);
    while (!deadline.hasExpired()) {
        if (process.state() == QProcess::NotRunning)
            return false;
        if (lockHeldBy(lockPath, process.processId()))
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

class TstAppSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void oneCopyPerSession();
    void otherSessionRunsItsOwnCopy();

private:
    void start(QProcess &process, const QProcessEnvironment &environment);

    std::unique_ptr<TestEnvironment> FEnv;
    QString FLockPath;
};

void TstAppSingleInstance::initTestCase() {
#ifndef Q_OS_LINUX
    QSKIP("reads the kernel's lock table");
#endif
    FEnv = std::make_unique<TestEnvironment>();
    QVERIFY(QFile::exists(builtProgram("app/tessaro")));
    FLockPath = SingleInstanceLock(QStringLiteral("Tessaro")).location();
    QVERIFY(FLockPath.startsWith(FEnv->root()));
}

void TstAppSingleInstance::start(QProcess &process, const QProcessEnvironment &environment) {
    process.setProcessEnvironment(environment);
    process.setProgram(builtProgram("app/tessaro"));
    process.start();
    QVERIFY2(process.waitForStarted(StartLimitMs), qPrintable(process.errorString()));
}

void TstAppSingleInstance::oneCopyPerSession() {
    // QProcess kills a copy that is still running when it goes out of scope.
    QProcess first;
    start(first, programEnvironment());
    QVERIFY2(waitForLock(first, FLockPath), first.readAllStandardError().constData());

    QProcess second;
    start(second, programEnvironment());
    QVERIFY(second.waitForFinished(StartLimitMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // A copy that dies without cleaning up does not lock the user out.
    first.kill();
    QVERIFY(first.waitForFinished(StartLimitMs));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);

    QProcess third;
    start(third, programEnvironment());
    QVERIFY2(waitForLock(third, FLockPath), third.readAllStandardError().constData());
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    QVERIFY(third.waitForFinished(StartLimitMs));
}

void TstAppSingleInstance::otherSessionRunsItsOwnCopy() {
    QProcess mine;
    start(mine, programEnvironment());
    QVERIFY(waitForLock(mine, FLockPath));

    // Another user's session: its own home and runtime folder.
    const QString other = FEnv->root() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other + QStringLiteral("/home")));
    QVERIFY(QDir().mkpath(other + QStringLiteral("/runtime")));
    QFile::setPermissions(other + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("HOME"), other + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), other + QStringLiteral("/runtime"));

    QProcess theirs;
    start(theirs, environment);
    QVERIFY(waitForLock(theirs, other + QStringLiteral("/runtime/Tessaro.lock")));
    QCOMPARE(mine.state(), QProcess::Running);

    theirs.kill();
    mine.kill();
    QVERIFY(theirs.waitForFinished(StartLimitMs));
    QVERIFY(mine.waitForFinished(StartLimitMs));
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TstAppSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_singleinstance.moc"

/*
 * Checks claimSingleInstance, which takes two InstanceLock objects per start: one for a lock file
 * in the runtime folder and one in the settings folder. Two starts are played as two pairs of
 * locks in one process. Each row builds a runtime, another runtime and a settings folder in a
 * temporary home, and spoils them as the row asks. It then makes a first claim and checks the
 * warnings a MessageCatcher collected. Next it makes a second claim while the first pair is still
 * held. Last, it releases all four locks and expects a third claim to succeed.
 */
#include "app/linux/InstanceLock.h"
#include "fakes/FileModes.h"
#include "fakes/MessageCatcher.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Two starts of the program, as two pairs of locks in one process: flock
// locks of two opens of one file exclude each other as two processes' do.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartIsRefused_data();
    void secondStartIsRefused();
};

namespace {
// How the runtime folder looks to the first start. OtherUsable alone gives the second start a
// different runtime folder, and None passes an empty path to both starts.
enum class Runtime { Usable, ReadOnly, None, LockPathIsAFolder, OtherUsable, LockFileThenReadOnly };
} // namespace
Q_DECLARE_METATYPE(Runtime)

void TestSingleInstance::secondStartIsRefused_data()
{
    QTest::addColumn<Runtime>("runtime");
    // When false, a folder is made where the settings lock file goes, so the settings folder
    // cannot hold the lock.
    QTest::addColumn<bool>("settingsUsable");
    // What the first start says, if anything, and whether the second runs.
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("secondRuns");

    // Each row's first claim returns true. A row only changes what the first start warns and
    // whether the second is refused.
    QTest::newRow("runtime folder usable") << Runtime::Usable << true << QString() << false;
    QTest::newRow("runtime folder read-only")
        << Runtime::ReadOnly << true << "cannot hold the single-instance lock (Permission denied)" << false;
    QTest::newRow("no runtime folder") << Runtime::None << true
                                       << "cannot hold the single-instance lock (there is none)" << false;
    QTest::newRow("a folder where the lock goes")
        << Runtime::LockPathIsAFolder << true << "cannot hold the single-instance lock (Is a directory)" << false;
    // The second start sees another runtime folder (started without
    // XDG_RUNTIME_DIR, say): the settings folder still tells.
    QTest::newRow("second start in another runtime folder") << Runtime::OtherUsable << true << QString() << false;
    // A lock file made before the folder turned read-only serves as it is.
    QTest::newRow("lock file, then the folder read-only")
        << Runtime::LockFileThenReadOnly << true << QString() << false;
    // The runtime lock alone is enough to refuse the second start, and no warning is expected.
    QTest::newRow("runtime folder usable, settings folder not") << Runtime::Usable << false << QString() << false;
    // Nowhere to hold it: said, and the second start runs.
    QTest::newRow("nowhere") << Runtime::None << false << "a second instance will not be refused" << true;
}

void TestSingleInstance::secondStartIsRefused()
{
    QFETCH(Runtime, runtime);
    QFETCH(bool, settingsUsable);
    QFETCH(QString, said);
    QFETCH(bool, secondRuns);

    QTemporaryDir home;
    const QString runtimeFolder = home.filePath(QStringLiteral("runtime"));
    const QString otherRuntimeFolder = home.filePath(QStringLiteral("other-runtime"));
    const QString settingsFolder = home.filePath(QStringLiteral("settings"));
    for (const QString &folder : {runtimeFolder, otherRuntimeFolder, settingsFolder})
        QVERIFY(QDir().mkpath(folder));
    // A folder under the lock file's name cannot be opened as the lock file.
    if (!settingsUsable)
        QVERIFY(QDir(settingsFolder).mkpath(QLatin1String(InstanceLock::fileName)));

    FileModes::HeldToModes heldToModes;
    // Owner read and search without write, so no file can be created in the folder.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    // Gives the owner write access back when the case ends, by any path, including QSKIP. Without
    // it, QTemporaryDir could not delete entries in a folder left read-only.
    auto undo = qScopeGuard([&] { QFile::setPermissions(runtimeFolder, readOnly | QFileDevice::WriteOwner); });
    switch (runtime) {
    case Runtime::ReadOnly:
        QVERIFY(QFile::setPermissions(runtimeFolder, readOnly));
        // A process that can create a file in a read-only folder, such as one run as root, cannot
        // show the refusal this row expects.
        if (QFile(runtimeFolder + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
            QSKIP("this process writes past file modes and cannot drop that");
        break;
    case Runtime::LockFileThenReadOnly: {
        // The lock file is made while the folder is still writable, then both it and the folder
        // lose write access.
        QFile lockFile(runtimeFolder + QStringLiteral("/") + QLatin1String(InstanceLock::fileName));
        QVERIFY(lockFile.open(QIODevice::WriteOnly));
        lockFile.close();
        QVERIFY(lockFile.setPermissions(QFileDevice::ReadOwner));
        QVERIFY(QFile::setPermissions(runtimeFolder, readOnly));
        // The same probe as above, this time on the read-only lock file itself.
        if (lockFile.open(QIODevice::ReadWrite))
            QSKIP("this process writes past file modes and cannot drop that");
        break;
    }
    case Runtime::LockPathIsAFolder:
        QVERIFY(QDir(runtimeFolder).mkpath(QLatin1String(InstanceLock::fileName)));
        break;
    case Runtime::Usable:
    case Runtime::None:
    case Runtime::OtherUsable:
        break;
    }
    // Rows with Runtime::None pass an empty runtime path, which the first warning reports as
    // "there is none".
    const QString firstRuntime = runtime == Runtime::None ? QString() : runtimeFolder;
    // Only OtherUsable splits the starts across two runtime folders. The settings folder is shared
    // by all starts.
    const QString secondRuntime = runtime == Runtime::OtherUsable ? otherRuntimeFolder : firstRuntime;

    MessageCatcher messages;
    InstanceLock firstRuntimeLock;
    InstanceLock firstSettingsLock;
    // The first start runs in every row, even where it has to warn.
    QVERIFY(claimSingleInstance(firstRuntimeLock, firstSettingsLock, firstRuntime, settingsFolder));
    const QStringList warnings = messages.warnings();
    if (said.isEmpty()) {
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    } else {
        // Exactly one line for a row that expects a warning, never one per lock.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(said), qPrintable(warnings.first()));
        // With a usable settings folder, the warning also names that folder as the place the lock
        // is still held.
        if (settingsUsable)
            QVERIFY2(warnings.first().contains(QStringLiteral("held in the settings folder ") + settingsFolder),
                qPrintable(warnings.first()));
    }

    InstanceLock secondRuntimeLock;
    InstanceLock secondSettingsLock;
    // Made while the first pair is held. Only the "nowhere" row, where neither folder can hold a
    // lock, lets the second start run.
    QCOMPARE(claimSingleInstance(secondRuntimeLock, secondSettingsLock, secondRuntime, settingsFolder), secondRuns);

    // Once the first ends, a start runs.
    firstRuntimeLock.release();
    // All four are released, so that no lock left from the second claim can refuse the third.
    firstSettingsLock.release();
    secondRuntimeLock.release();
    secondSettingsLock.release();
    InstanceLock thirdRuntimeLock;
    InstanceLock thirdSettingsLock;
    // The third start uses the second start's runtime path, which for OtherUsable is the other
    // folder.
    QVERIFY(claimSingleInstance(thirdRuntimeLock, thirdSettingsLock, secondRuntime, settingsFolder));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

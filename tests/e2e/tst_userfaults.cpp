#include "fakes/FileModes.h"
#include "support/ProgramSession.h"

#include <QJsonArray>
#include <QSettings>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

// Things a user does to the program's files and folders while it runs, which
// once lost a change, switched the alert off or let a second copy run: the
// real program against a real simulated runtime.
namespace {

// Where the critical slider's + button sits on the dashboard, in panel pixels.
constexpr int criticalPlusX = 1710;
constexpr int criticalY = 313;

constexpr int keyCount = 24;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The settings file as a later run reads it: every key there, and this one
// with this value; empty when so.
QString wholeFileProblem(const QString &path, const QString &key, const QString &value)
{
    const QByteArray text = readFile(path);
    const int keys = text.count('=');
    QSettings onDisk(path, QSettings::IniFormat);
    if (keys != keyCount || onDisk.value(key).toString() != value)
        return QStringLiteral("%1 keys, %2=%3").arg(keys).arg(key, onDisk.value(key).toString());
    return QString();
}

void writeDefaultsWith(const QString &path, const QByteArray &from, const QByteArray &to)
{
    QByteArray text = readFile(QStringLiteral(VOLTARO_TEST_DATA_DIR "/settings/OxaSettings.defaults.ini"));
    QVERIFY(text.contains(from));
    text.replace(from, to);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), qint64(text.size()));
}

const QFileDevice::Permissions ownerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

enum class LockFault { ReadOnly, Unset, NotTheUsers, LockPathIsAFolder };

} // namespace

Q_DECLARE_METATYPE(LockFault)

class TestUserFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void changeThatCannotBeSaved_data();
    void changeThatCannotBeSaved();
    void settingsFileGoneMidRun_data();
    void settingsFileGoneMidRun();
    void nonsenseDuration_data();
    void nonsenseDuration();
    void runtimeFolderCannotHoldTheLock_data();
    void runtimeFolderCannotHoldTheLock();
};

void TestUserFaults::initTestCase()
{
    // Read-only folders and files stop the program only when it is held to
    // file modes, which a root test otherwise is not.
    FileModes::holdChildrenToModes();
}

void TestUserFaults::changeThatCannotBeSaved_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");

    QTest::newRow("read-only folder") << true << "no file can be made in its folder";
    QTest::newRow("read-only file") << false << "the file cannot be written";
}

// The critical threshold raised to 25 while nothing could be written: the new
// value was in use but never reached the disk, nothing said so, and a restart
// brought 20 back.
void TestUserFaults::changeThatCannotBeSaved()
{
    QFETCH(bool, folder);
    QFETCH(QString, reason);

    ProgramSession session({Left {70}, Internal {80}, Right {90}});
    QVERIFY(session.start());
    const QString file = session.runtime.settingsFile();
    const QString folderPath = QFileInfo(file).path();
    QTRY_COMPARE(readFile(file).count('='), keyCount);

    const QString locked = folder ? folderPath : file;
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    auto undo = qScopeGuard([&] { QFile::setPermissions(locked, ownerAll); });
    const bool held = folder
        ? FileModes::childrenSeeModes(folderPath)
        : QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral(": >> \"$0\""), file}) != 0;
    if (!held)
        QSKIP("programs started here write past file modes");

    QCOMPARE(session.runtime.run({QStringLiteral("dashboard"), QStringLiteral("open")}).exitCode, 0);
    session.click(criticalPlusX, criticalY);
    QTRY_VERIFY_WITH_TIMEOUT(session.program->output().contains(QLatin1String("Could not save the settings")), 10000);
    const QString said = session.program->output();
    QVERIFY2(said.contains(file) && said.contains(reason), qPrintable(said));
    QCOMPARE(session.storedSetting(QStringLiteral("Alerts/Battery/CriticalThreshold")).toInt(), 20);

    // In use all the same: a pack at 25 is critical now, and keeps the HUD
    // well past the 5 s a warning is shown for.
    session.machine.setLeft(25);
    QTRY_VERIFY_WITH_TIMEOUT(session.hud().value(QStringLiteral("visible")).toBool(), 10000);
    QTest::qWait(6500);
    QVERIFY(session.hud().value(QStringLiteral("visible")).toBool());
    QCOMPARE(session.program->output().count(QLatin1String("Could not save the settings")), 1);

    // Writable again: saved within a retry or two, whole, and said once.
    QVERIFY(QFile::setPermissions(locked, folder ? ownerAll : QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    undo.dismiss();
    QTRY_VERIFY_WITH_TIMEOUT(
        session.storedSetting(QStringLiteral("Alerts/Battery/CriticalThreshold")).toInt() == 25, 20000);
    const QString problem = wholeFileProblem(file, QStringLiteral("Alerts/Battery/CriticalThreshold"), "25");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTRY_VERIFY(session.program->output().contains(QLatin1String("Settings saved to ")));
    QCOMPARE(session.program->output().count(QLatin1String("Could not save the settings")), 1);
}

void TestUserFaults::settingsFileGoneMidRun_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("deleted") << true;
    QTest::newRow("emptied") << false;
}

// The lasting HUD hid 0.4 s after the file went, and stayed hidden: the next
// record was all zeros and the runtime refused a width of 0. A click then wrote
// a file of one key.
void TestUserFaults::settingsFileGoneMidRun()
{
    QFETCH(bool, removed);

    ProgramSession session({Left {15}, Internal {80}, Right {90}});
    QVERIFY(session.start());
    const QString file = session.runtime.settingsFile();
    QTRY_VERIFY_WITH_TIMEOUT(session.hud().value(QStringLiteral("visible")).toBool(), 10000);
    QCOMPARE(session.runtime.run({QStringLiteral("dashboard"), QStringLiteral("open")}).exitCode, 0);
    session.click(criticalPlusX, criticalY);
    QTRY_COMPARE_WITH_TIMEOUT(
        session.storedSetting(QStringLiteral("Alerts/Battery/CriticalThreshold")).toInt(), 25, 5000);

    if (removed) {
        QVERIFY(QFile::remove(file));
    } else {
        QFile emptied(file);
        QVERIFY(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    // Back within a look or two at the disk, with the value in use.
    QTRY_VERIFY_WITH_TIMEOUT(
        wholeFileProblem(file, QStringLiteral("Alerts/Battery/CriticalThreshold"), "25").isEmpty(), 10000);
    // Longer than the HUD took to hide.
    QTest::qWait(1500);
    const QJsonObject hud = session.hud();
    QVERIFY(hud.value(QStringLiteral("visible")).toBool());
    QVERIFY(std::abs(hud.value(QStringLiteral("widthInMeters")).toDouble() - 0.05) < 1e-3);

    session.click(criticalPlusX, criticalY);
    QTRY_VERIFY_WITH_TIMEOUT(
        wholeFileProblem(file, QStringLiteral("Alerts/Battery/CriticalThreshold"), "30").isEmpty(), 5000);
    QVERIFY2(!session.program->output().contains(QLatin1String("setting overlay width")),
        qPrintable(session.program->output()));
    QVERIFY(session.hud().value(QStringLiteral("visible")).toBool());
}

void TestUserFaults::nonsenseDuration_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("nan") << QByteArray("nan");
    QTest::newRow("-1") << QByteArray("-1");
}

// The warning HUD was in view for a few milliseconds: never seen.
void TestUserFaults::nonsenseDuration()
{
    QFETCH(QByteArray, text);

    ProgramSession session({Left {70}, Internal {80}, Right {90}});
    QVERIFY(session.runtime.start());
    writeDefaultsWith(session.runtime.settingsFile(), "Battery\\Duration=5\n", "Battery\\Duration=" + text + "\n");
    QVERIFY(session.startProgram());

    session.machine.setLeft(38);
    QTRY_VERIFY_WITH_TIMEOUT(session.hud().value(QStringLiteral("visible")).toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!session.hud().value(QStringLiteral("visible")).toBool(), 20000);
    // Timed by the runtime's own clock.
    const QJsonObject hidden = session.hud();
    const double shownFor
        = hidden.value(QStringLiteral("hiddenAt")).toDouble() - hidden.value(QStringLiteral("shownAt")).toDouble();
    QVERIFY2(shownFor > 4.5, qPrintable(QString::number(shownFor)));
    const QString said = QStringLiteral("Setting Alerts/Battery/Duration=%1 makes no sense; using its default 5")
                             .arg(QString::fromLatin1(text));
    QCOMPARE(session.program->output().count(said), 1);
}

void TestUserFaults::runtimeFolderCannotHoldTheLock_data()
{
    QTest::addColumn<LockFault>("fault");

    QTest::newRow("read-only runtime folder") << LockFault::ReadOnly;
    QTest::newRow("no runtime folder set") << LockFault::Unset;
    QTest::newRow("runtime folder of another user") << LockFault::NotTheUsers;
    QTest::newRow("a folder where the lock goes") << LockFault::LockPathIsAFolder;
}

// No lock was taken and a second copy ran, saying nothing.
void TestUserFaults::runtimeFolderCannotHoldTheLock()
{
    QFETCH(LockFault, fault);

    ProgramSession session({Left {70}, Internal {80}, Right {90}});
    QVERIFY(session.runtime.start());
    const QString runtimeFolder = session.runtime.runtimeDir();
    // The settings library's own way out, a folder of the user's in the
    // temporary folder, leads nowhere: a file has its name.
    const QString temporaryFolder = session.runtime.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporaryFolder));
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user);
    QFile blocker(temporaryFolder + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    session.runtime.setEnvironmentValue(QStringLiteral("TMPDIR"), temporaryFolder);
    switch (fault) {
    case LockFault::ReadOnly:
        QVERIFY(QFile::setPermissions(runtimeFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case LockFault::Unset:
        session.runtime.setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), QString());
        break;
    case LockFault::NotTheUsers:
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::chown(QFile::encodeName(runtimeFolder).constData(), 65534, 65534), 0);
        break;
    case LockFault::LockPathIsAFolder:
        QVERIFY(QDir(runtimeFolder).mkpath(QStringLiteral("TarvixBatteryOverlayAppMutex")));
        break;
    }
    auto undo = qScopeGuard([&] {
        QFile::setPermissions(runtimeFolder, ownerAll);
        if (::geteuid() == 0) [[maybe_unused]]
            const int ignored = ::chown(QFile::encodeName(runtimeFolder).constData(), 0, 0);
    });

    QVERIFY(session.startProgram());
    const QString settingsFolder = QFileInfo(session.runtime.settingsFile()).path();
    const QString said = session.program->output();
    QCOMPARE(said.count(QLatin1String("cannot hold the single-instance lock")), 1);
    QVERIFY2(said.contains(QStringLiteral("it is held in the settings folder ") + settingsFolder), qPrintable(said));

    VoltaroProcess second(session.runtime, session.machine.tree.root());
    QVERIFY(second.waitForExit(20000));
    QCOMPARE(second.exitCode(), 255);
    QVERIFY2(second.output().contains(QLatin1String("Only one instance of this application is allowed at a time.")),
        qPrintable(second.output()));
    QVERIFY(session.program->isRunning());
}

QTEST_GUILESS_MAIN(TestUserFaults)
#include "tst_userfaults.moc"

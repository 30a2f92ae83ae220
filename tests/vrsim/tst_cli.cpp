/*
 * Tests the `vrsim` command line against runtimes of the test's own. One runtime is started in
 * initTestCase and shared by every test function; tests that need no runtime at all, or one that
 * ends, make their own VrsimRuntime. Each refusal is checked with verifyFailure, which sets the
 * shape of a failed command: the exit code, an empty stdout and a single line on stderr. After
 * every test that touches the shared runtime, a `status` call or a process-state check shows that
 * it is still serving.
 */
#include "support/VrsimRuntime.h"

#include <openvr.h>

#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

#include <csignal>

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void refusedCommands_data();
    void refusedCommands();
    void noRuntimeRunning();
    void versionAndUsageNeedNoRuntime();
    void secondRuntimeIsRefused();
    void otherUsersAreTurnedAway();
    void snapshotTimesOutWithoutSubmits();
    void signalsEndTheRuntimeCleanly_data();
    void signalsEndTheRuntimeCleanly();

private:
    // Started once in initTestCase and never restarted, so a test that left it stopped would make
    // every later test that uses it fail.
    VrsimRuntime m_runtime;
};

namespace {

// A failed command says why in one line on stderr and prints nothing else.
void verifyFailure(const VrsimRuntime::Result &result, int exitCode)
{
    // The table's pattern: 2 when the arguments do not parse (unknown command, extra word,
    // non-number), 1 when they parse but the request is turned down (no such overlay, unknown
    // method, code 0, a count of 0).
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.out.isEmpty(), result.out.constData());
    // stderr is the failure message itself, so a second line or a missing "vrsim" prefix fails the
    // check and is printed.
    QVERIFY2(result.err.startsWith("vrsim") && result.err.endsWith('\n') && result.err.count('\n') == 1,
        result.err.constData());
}

} // namespace

void TestCli::initTestCase()
{
    // Test mode keeps QStandardPaths in this process away from the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    // If the shared runtime does not come up, no test function runs.
    QVERIFY(m_runtime.start());
}

void TestCli::refusedCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("nothing") << QStringList() << 2;
    QTest::newRow("unknown command") << QStringList {"launch"} << 2;
    QTest::newRow("status with an argument") << QStringList {"status", "now"} << 2;
    QTest::newRow("snapshot without file") << QStringList {"snapshot", "key"} << 2;
    QTest::newRow("snapshot timeout not a number") << QStringList {"snapshot", "k", "f.png", "--timeout", "soon"} << 2;
    QTest::newRow("snapshot of no overlay") << QStringList {"snapshot", "nowhere", "f.png"} << 1;
    QTest::newRow("dashboard sideways") << QStringList {"dashboard", "sideways"} << 2;
    QTest::newRow("quit with an argument") << QStringList {"quit", "now"} << 2;
    QTest::newRow("fail an unknown method") << QStringList {"fail", "GetOverlayTexture", "1"} << 1;
    QTest::newRow("fail with code 0") << QStringList {"fail", "CreateOverlay", "0"} << 1;
    QTest::newRow("fail with a word for code") << QStringList {"fail", "CreateOverlay", "KeyInUse"} << 2;
    QTest::newRow("fail no times") << QStringList {"fail", "CreateOverlay", "17", "--count", "0"} << 1;
    QTest::newRow("serve at 0 Hz") << QStringList {"serve", "--hz", "0"} << 2;
    QTest::newRow("serve with negative photons") << QStringList {"serve", "--photons", "-1"} << 2;
    QTest::newRow("serve with an unknown option") << QStringList {"serve", "--fast"} << 2;
}

void TestCli::refusedCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    // run() uses the default 20 s timeout, so a command that hung instead of refusing would fail
    // on the exit code, which stays -1.
    verifyFailure(m_runtime.run(arguments), exitCode);
    // A refused command leaves the runtime running.
    QVERIFY(m_runtime.server()->state() == QProcess::Running);
}

void TestCli::noRuntimeRunning()
{
    // Never started, so its folders exist but nothing listens at its socket; each of the three
    // commands must fail with code 1.
    VrsimRuntime nobody;
    for (const QStringList &arguments : {QStringList {"status"}, QStringList {"stop"}, QStringList {"quit"}})
        verifyFailure(nobody.run(arguments), 1);
}

void TestCli::versionAndUsageNeedNoRuntime()
{
    VrsimRuntime nobody;
    // The version line is exactly "vrsim" plus a dotted number and a newline: "vrsim 0.3\n"
    // matches, while "vrsim 1\n" and anything on a second line do not.
    const VrsimRuntime::Result version = nobody.run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^vrsim \\d+(\\.\\d+)+\n$")).match(QString::fromUtf8(version.out)).hasMatch(),
        version.out.constData());
    QVERIFY(version.err.isEmpty());
    const VrsimRuntime::Result usage = nobody.run({QStringLiteral("--help")});
    QCOMPARE(usage.exitCode, 0);
    // The usage must name --version and list `quit` on its own line indented by two spaces.
    QVERIFY2(usage.out.contains("--version") && usage.out.contains("  quit\n"), usage.out.constData());
}

void TestCli::secondRuntimeIsRefused()
{
    QProcess second;
    second.setProcessEnvironment(m_runtime.environment());
    // Started by hand, not through VrsimRuntime, with the shared runtime's environment and state
    // folder, so it tries to take the same place.
    second.start(QStringLiteral(VOLTARO_BIN_DIR "/vrsim"),
        {QStringLiteral("serve"), QStringLiteral("--headless"), QStringLiteral("--state"), m_runtime.stateDir()});
    // It must give up on its own; a second runtime that went on serving would hold this wait until
    // the 10 s run out.
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().contains("already"));
    // The first runtime still answers at its socket.
    QCOMPARE(m_runtime.run({QStringLiteral("status")}).exitCode, 0);
}

void TestCli::otherUsersAreTurnedAway()
{
    if (::geteuid() != 0)
        QSKIP("running a command as another user needs root");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv (util-linux) is missing");
    // Open the folders and the socket to everyone, so that only the runtime's own check stands.
    const QFileInfo socket(m_runtime.socketPath());
    // Folders get owner rwx and rx for group and others (0755); the socket also gets write for
    // group and others, making it 0777.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    // The folder above the socket's folder is opened too, so that another user can reach the
    // socket at all.
    QVERIFY(QFile::setPermissions(socket.dir().absolutePath() + QStringLiteral("/.."), open));
    QVERIFY(QFile::setPermissions(socket.dir().absolutePath(), open));
    QVERIFY(QFile::setPermissions(socket.filePath(), open | QFileDevice::WriteOther | QFileDevice::WriteGroup));

    QProcess other;
    other.setProcessEnvironment(m_runtime.environment());
    // setpriv drops to uid and gid 65534 with no extra groups before running `vrsim status` with
    // this runtime's environment.
    other.start(setpriv,
        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            QStringLiteral(VOLTARO_BIN_DIR "/vrsim"), QStringLiteral("status")});
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitCode(), 1);
    QVERIFY(other.readAllStandardOutput().isEmpty());
    const QByteArray error = other.readAllStandardError();
    // With the file permissions opened, the only refusal left is the runtime closing a connection
    // from the wrong user, which the CLI reports in these words.
    QVERIFY2(error.contains("closed the connection"), error.constData());
    // Turning that user away must leave the runtime serving its own user.
    QCOMPARE(m_runtime.run({QStringLiteral("status")}).exitCode, 0);
}

void TestCli::snapshotTimesOutWithoutSubmits()
{
    // This process becomes an overlay client of the shared runtime.
    m_runtime.useInThisProcess();
    vr::EVRInitError error;
    QVERIFY(vr::VR_Init(&error, vr::VRApplication_Overlay));
    vr::VROverlayHandle_t handle;
    // The overlay gets no texture, so no frame ever arrives for the snapshot to write.
    QCOMPARE(vr::VROverlay()->CreateOverlay("idle", "idle", &handle), vr::VROverlayError_None);
    const QString file = m_runtime.filePath(QStringLiteral("idle.png"));
    QElapsedTimer timer;
    timer.start();
    // A 0.3 s timeout: the command must wait at least 300 ms before failing, not fail at once.
    verifyFailure(m_runtime.run({"snapshot", "idle", file, "--timeout", "0.3"}), 1);
    QVERIFY(timer.elapsed() >= 300);
    // A timed-out snapshot writes no file, not even an empty one.
    QVERIFY(!QFile::exists(file));
    // Disconnects before the next test, since the shared runtime outlives this one.
    vr::VR_Shutdown();
}

void TestCli::signalsEndTheRuntimeCleanly_data()
{
    QTest::addColumn<int>("signal");
    // Stored as int because the column is declared int; each row sends that signal number.
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCli::signalsEndTheRuntimeCleanly()
{
    QFETCH(int, signal);

    // A runtime of its own, since this one ends.
    VrsimRuntime ending;
    QVERIFY(ending.start());
    QVERIFY(QFile::exists(ending.socketPath()));
    // The signal goes straight to the server's pid, bypassing stop().
    QCOMPARE(::kill(static_cast<pid_t>(ending.server()->processId()), signal), 0);
    QVERIFY(ending.server()->waitForFinished(10000));
    // NormalExit with code 0 means the runtime handled the signal and returned; dying of the
    // signal would count as a crash.
    QCOMPARE(ending.server()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(ending.server()->exitCode(), 0);
    // Ending cleanly includes removing the socket file.
    QVERIFY(!QFile::exists(ending.socketPath()));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

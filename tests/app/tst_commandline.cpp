/*
 * Runs the real voltaro binary as a child process against a simulated VR runtime that each test
 * starts for itself, then checks the exit code, the console output, the log file and what the
 * runtime holds registered for the application. The helpers merge the server's environment with a
 * test's extra variables, read the log file beside the settings file, and fetch the registered
 * entry under the application's key, where an empty object means nothing is registered. Several
 * tests first tell the runtime to fail one named call with a given code, so that the program's
 * message for that code can be checked.
 */
#include "support/VrsimRuntime.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

// The program's command line, run as the real binary against a simulated
// runtime of the test's own.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void installAndUninstallTogetherOnlyInstall();
    void installWithPositionalArgument();
    void uninstallOfUnknownApplicationRegistersThenRemoves();
    void invalidArguments_data();
    void invalidArguments();
    void noRuntime();
    void noHeadset();
    void refusedRegistration();
    void missingManifest();

private:
    // The server's environment is copied first and the extras are inserted after it, so an extra
    // variable replaces the server's value for the same name.
    static VrsimRuntime::Result voltaro(
        const VrsimRuntime &server, const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment environment = server.environment();
        for (const QString &key : extra.keys())
            environment.insert(key, extra.value(key));
        return VrsimRuntime::runProgram(VrsimRuntime::binary(QStringLiteral("voltaro")), arguments, environment);
    }
    // The program's log file, beside its settings file.
    static QString logText(const VrsimRuntime &server)
    {
        QFile log(QFileInfo(server.settingsFile()).dir().filePath(QStringLiteral("voltaro.log")));
        // An unreadable or absent log gives an empty string, so a later `contains` or pattern
        // check fails and prints the empty text instead of stopping the test.
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    static QJsonObject app(const VrsimRuntime &server)
    {
        return server.application(QStringLiteral("Tarvix.BatteryMonitor"));
    }
};

void TestCommandLine::installAndUninstallTogetherOnlyInstall()
{
    VrsimRuntime server;
    QVERIFY(server.start());

    // With both flags given, only the install runs: the program exits with 0, the uninstall
    // message never appears and the application stays registered.
    const auto result = voltaro(server, {QStringLiteral("--install"), QStringLiteral("--uninstall")});
    QVERIFY2(result.finished, qPrintable(result.output()));
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.output().contains(QLatin1String("Uninstalling...")));

    const QJsonObject registered = app(server);
    QVERIFY2(!registered.isEmpty(), qPrintable(result.output()));
    // The registered manifest is the one beside the binary, compared as a cleaned path so that
    // separators or `..` parts cannot make equal paths differ.
    QCOMPARE(registered.value(QStringLiteral("manifest")).toString(),
        QDir::cleanPath(VrsimRuntime::binary(QStringLiteral("Ampora.vrmanifest"))));
    QCOMPARE(registered.value(QStringLiteral("autoLaunch")).toBool(), true);
    // Debug-level steps land in the log file too, each with its time.
    QVERIFY2(QRegularExpression(QStringLiteral("(^|\\n)\\d{4}-\\d\\d-\\d\\dT[^ ]+ debug Adding manifest file: "))
                 .match(logText(server))
                 .hasMatch(),
        qPrintable(logText(server)));

    // A second install finds the application known.
    const auto again = voltaro(server, {QStringLiteral("--install")});
    // The second run also exits with 0 but never adds the manifest again, because the runtime
    // already lists the application.
    QCOMPARE(again.exitCode, 0);
    QVERIFY(!again.output().contains(QLatin1String("Adding manifest file:")));
}

void TestCommandLine::installWithPositionalArgument()
{
    VrsimRuntime server;
    QVERIFY(server.start());
    // An extra positional argument does not make the arguments invalid; the install still runs and
    // registers the application.
    const auto result = voltaro(server, {QStringLiteral("--install"), QStringLiteral("extra")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!app(server).isEmpty());
}

void TestCommandLine::uninstallOfUnknownApplicationRegistersThenRemoves()
{
    VrsimRuntime server;
    QVERIFY(server.start());

    const auto result = voltaro(server, {QStringLiteral("--uninstall")});
    QCOMPARE(result.exitCode, 0);
    // An application the runtime does not know is registered first and then removed, so both
    // messages must appear in that order. Because `removing > installing` is only tested after
    // `installing >= 0`, the check fails if either message is missing.
    const int installing = result.output().indexOf(QLatin1String("Adding manifest file:"));
    const int removing = result.output().indexOf(QLatin1String("Application installed, uninstalling..."));
    QVERIFY2(installing >= 0 && removing > installing, qPrintable(result.output()));
    QVERIFY(app(server).isEmpty());
}

void TestCommandLine::invalidArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Help flags count as invalid arguments here, as do a single-dash long word and a misspelt
    // flag, and each of these rows must end with exit code 255.
    QTest::newRow("--help") << QStringList {QStringLiteral("--help")};
    QTest::newRow("-h") << QStringList {QStringLiteral("-h")};
    QTest::newRow("-install (a cluster of letters)") << QStringList {QStringLiteral("-install")};
    QTest::newRow("misspelt") << QStringList {QStringLiteral("--instal")};
}

void TestCommandLine::invalidArguments()
{
    QFETCH(QStringList, arguments);

    VrsimRuntime server;
    QVERIFY(server.start());
    const auto result = voltaro(server, arguments);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 255);
    QVERIFY2(result.output().contains(QLatin1String("Invalid Arguments")), qPrintable(result.output()));
    // Invalid arguments stop the program before it registers anything with the runtime.
    QVERIFY(app(server).isEmpty());

    // The settings file was created before the arguments were even read.
    QFile settings(server.settingsFile());
    QVERIFY2(settings.open(QIODevice::ReadOnly), qPrintable(server.settingsFile()));
    // QSettings writes the key `Alerts/Battery/EnableHUD` as `Battery\EnableHUD` under an
    // `[Alerts]` section, so this line shows that the defaults were written.
    QVERIFY(settings.readAll().contains("Battery\\EnableHUD=true"));
    // So does the log file, although the process ends with exit().
    QVERIFY2(logText(server).contains(QLatin1String(" critical Invalid Arguments\n")), qPrintable(logText(server)));
}

void TestCommandLine::noRuntime()
{
    VrsimRuntime server;
    QProcessEnvironment elsewhere;
    // The socket path points into the test's folder, where no server was started, so the program
    // finds no runtime to connect to.
    elsewhere.insert(QStringLiteral("VRSIM_SOCKET"), server.filePath(QStringLiteral("runtime/nobody.sock")));

    // The program fails the same way with no arguments and with `--install`, because the runtime
    // is needed on both paths.
    for (const QStringList &arguments : {QStringList {}, QStringList {QStringLiteral("--install")}}) {
        const auto result = voltaro(server, arguments, elsewhere);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 255);
        QVERIFY2(result.output().contains(QLatin1String("Error Initializing HMD: 301")), qPrintable(result.output()));
    }
}

void TestCommandLine::noHeadset()
{
    VrsimRuntime server;
    // The runtime is started with its `--no-hmd` option, which makes the program report a
    // different initialization code than when no runtime is found.
    QVERIFY(server.start({QStringLiteral("--no-hmd")}));
    const auto result = voltaro(server, {QStringLiteral("--install")});
    QCOMPARE(result.exitCode, 255);
    QVERIFY2(result.output().contains(QLatin1String("Error Initializing HMD: 108")), qPrintable(result.output()));
}

void TestCommandLine::refusedRegistration()
{
    VrsimRuntime server;
    QVERIFY(server.start());

    // `server.run` with `fail`, a call name and a code tells the running simulator to fail that
    // call; exit code 0 only means the simulator accepted the command.
    QCOMPARE(
        server.run({QStringLiteral("fail"), QStringLiteral("AddApplicationManifest"), QStringLiteral("107")}).exitCode,
        0);
    auto result = voltaro(server, {QStringLiteral("--install")});
    // A refused registration is reported in the output, yet the program still exits with 0 and
    // nothing is registered.
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.output().contains(QLatin1String("Error installing manifest: 107")), qPrintable(result.output()));
    QVERIFY(app(server).isEmpty());

    QCOMPARE(server.run({QStringLiteral("fail"), QStringLiteral("SetApplicationAutoLaunch"), QStringLiteral("104")})
                 .exitCode,
        0);
    // This time the registration itself goes through, so the application is listed even though
    // setting it to auto-launch failed.
    result = voltaro(server, {QStringLiteral("--install")});
    QVERIFY2(result.output().contains(QLatin1String("Failed to set application auto launch: 104")),
        qPrintable(result.output()));
    QVERIFY(!app(server).isEmpty());

    QCOMPARE(server.run({QStringLiteral("fail"), QStringLiteral("RemoveApplicationManifest"), QStringLiteral("105")})
                 .exitCode,
        0);
    // When removal fails, uninstall still exits with 0 and the application stays registered.
    result = voltaro(server, {QStringLiteral("--uninstall")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.output().contains(QLatin1String("Failed to remove application manifest: 105")),
        qPrintable(result.output()));
    QVERIFY(!app(server).isEmpty());
}

void TestCommandLine::missingManifest()
{
    VrsimRuntime server;
    QVERIFY(server.start());

    // The program and the openvr_api it loads from beside itself, without its manifest.
    QTemporaryDir alone;
    // The program and its library are copied into an empty folder, because the program looks for
    // both its manifest and the library beside itself.
    const QString program = alone.filePath(QStringLiteral("voltaro"));
    QVERIFY(QFile::copy(VrsimRuntime::binary(QStringLiteral("voltaro")), program));
    QVERIFY(QFile::copy(
        VrsimRuntime::binary(QStringLiteral("libopenvr_api.so")), alone.filePath(QStringLiteral("libopenvr_api.so"))));

    // The copy is started directly, not through `voltaro()`, which always runs the binary from the
    // build folder.
    const auto result = VrsimRuntime::runProgram(program, {QStringLiteral("--install")}, server.environment());
    QCOMPARE(result.exitCode, 0);
    // The expected message quotes the cleaned path of the manifest in the copy's own folder.
    const QString expected = QStringLiteral("Failed to find manifest file: \"%1\"")
                                 .arg(QDir::cleanPath(alone.path() + QStringLiteral("/Ampora.vrmanifest")));
    QVERIFY2(result.output().contains(expected), qPrintable(result.output()));
    QVERIFY(app(server).isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

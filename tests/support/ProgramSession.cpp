/*
 * Runs the program under test and drives it only from outside. launchProgram starts a process
 * against the session's runtime and polls the runtime's status until both overlays are registered.
 * The other methods reach the dashboard through vrsim subcommands and read settings from the file
 * on disk, so the runtime must already be running.
 */
#include "ProgramSession.h"

#include <QDeadlineTimer>
#include <QSettings>
#include <QtTest>

std::unique_ptr<VoltaroProcess> ProgramSession::launchProgram() const
{
    // With no root of its own, the session points the program at the fixture machine's tree.
    auto started = std::make_unique<VoltaroProcess>(
        runtime, m_powerSupplyRoot.isEmpty() ? machine.tree.root() : m_powerSupplyRoot);
    const QDeadlineTimer deadline(30000);
    // Polls every 50 ms for up to 30 s and gives up early if the process exits; overlayIn returns
    // an empty object until that overlay exists.
    while (!deadline.hasExpired() && started->isRunning()) {
        const QJsonObject status = runtime.status();
        if (!VrsimRuntime::overlayIn(status, hudKey()).isEmpty()
            && !VrsimRuntime::overlayIn(status, dashboardKey()).isEmpty())
            return started;
        QTest::qWait(50);
    }
    qWarning().noquote() << started->output();
    return nullptr;
}

QImage ProgramSession::snapshot(const QString &key) const
{
    const QString file = runtime.filePath(key + QStringLiteral(".png"));
    const auto result
        = runtime.run({QStringLiteral("snapshot"), key, file, QStringLiteral("--timeout"), QStringLiteral("10")});
    if (result.exitCode != 0)
        qWarning().noquote() << result.output();
    // A failed snapshot leaves no file, so the QImage is null and stays null after conversion.
    return QImage(file).convertToFormat(QImage::Format_RGBA8888);
}

void ProgramSession::input(const QStringList &arguments) const
{
    const auto result = runtime.run(QStringList {QStringLiteral("input"), dashboardKey()} + arguments);
    // A failed check records the failure and returns from this function only, so the caller keeps
    // going.
    QVERIFY2(result.exitCode == 0, qPrintable(result.output()));
}

void ProgramSession::click(int x, int y) const
{
    // Move, press and release, in that order, make one left click at panel coordinates.
    input({QStringLiteral("move"), QString::number(x), QString::number(y)});
    input({QStringLiteral("down"), QStringLiteral("left")});
    input({QStringLiteral("up"), QStringLiteral("left")});
}

QVariant ProgramSession::storedSetting(const QString &key) const
{
    return QSettings(runtime.settingsFile(), QSettings::IniFormat).value(key);
}

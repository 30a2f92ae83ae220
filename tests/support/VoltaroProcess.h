#pragma once

#include "support/VrsimRuntime.h"

#include <QProcess>
#include <QStringList>

// The real program, started against a test's own simulated runtime. Its
// batteries come from a fixture power-supply tree that umockdev's preload
// library shows it as /sys, so the program reads them exactly as it reads a
// machine's own (it has no test switch), as root or as a normal user.
class VoltaroProcess
{
public:
    // powerSupplyRoot is the fixture's sys/class/power_supply folder; the
    // folder above its sys/ is the test bed.
    VoltaroProcess(const VrsimRuntime &server, const QString &powerSupplyRoot, const QStringList &arguments = {})
    {
        m_process.setProcessEnvironment(withBatteries(server.environment(), powerSupplyRoot));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(VrsimRuntime::binary(QStringLiteral("voltaro")), arguments);
        m_process.waitForStarted(5000);
    }

    // `environment` for a program that reads the fixture at powerSupplyRoot as /sys.
    static QProcessEnvironment withBatteries(QProcessEnvironment environment, const QString &powerSupplyRoot)
    {
        const QString suffix = QStringLiteral("/sys/class/power_supply");
        if (!powerSupplyRoot.endsWith(suffix))
            qFatal("not a test bed's power-supply folder: %s", qPrintable(powerSupplyRoot));
        environment.insert(QStringLiteral("UMOCKDEV_DIR"), powerSupplyRoot.chopped(suffix.size()));
        // A sanitizer's runtime must come first among the preloaded libraries.
        const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
        const QString umockdev = QStringLiteral("libumockdev-preload.so.0");
        environment.insert(
            QStringLiteral("LD_PRELOAD"), preload.isEmpty() ? umockdev : preload + QLatin1Char(':') + umockdev);
        return environment;
    }

    ~VoltaroProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

    bool waitForExit(int timeoutMs)
    {
        const bool finished = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
        output();
        return finished;
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QProcess m_process;
    QString m_output;
};

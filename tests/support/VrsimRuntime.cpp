/*
 * Manages a vrsim server in a temporary folder for tests. The constructor lays out HOME, XDG and
 * runtime subfolders. launch starts `vrsim serve` and waits until its socket accepts a connection,
 * while run, status and counter call the vrsim client with the same environment so it finds that
 * server. environment() builds every child's variables from the folder, the socket mode and the
 * values stored by setEnvironmentValue, so those values only reach processes started afterwards.
 * stop asks the server to quit through the client, and kill is the fallback.
 */
#include "VrsimRuntime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

namespace {

QJsonObject entryWithKey(const QJsonArray &entries, const QString &key)
{
    for (const QJsonValue &entry : entries) {
        // Linear search returning the first match; an empty object means no entry had this key.
        if (entry.toObject().value(QStringLiteral("key")).toString() == key)
            return entry.toObject();
    }
    return QJsonObject();
}

} // namespace

VrsimRuntime::VrsimRuntime(Socket socket)
    : m_socket(socket)
{
    for (const char *sub : {"state", "config", "data", "runtime"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    // Owner-only access (0700), as the XDG base directory spec requires of XDG_RUNTIME_DIR.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

VrsimRuntime::~VrsimRuntime()
{
    // A graceful stop comes first; the server is killed only if it does not exit cleanly within
    // stop's 10 s.
    if (m_server && m_server->state() != QProcess::NotRunning && !stop())
        kill();
}

QString VrsimRuntime::filePath(const QString &name) const
{
    return m_dir.filePath(name);
}

QString VrsimRuntime::runtimeDir() const
{
    return m_dir.filePath(QStringLiteral("runtime"));
}

QString VrsimRuntime::socketPath() const
{
    // Default puts the socket where vrsim looks under XDG_RUNTIME_DIR; Override puts it elsewhere,
    // and children learn its path from VRSIM_SOCKET.
    if (m_socket == Socket::Default)
        return runtimeDir() + QStringLiteral("/vrsim/runtime.sock");
    return m_dir.filePath(QStringLiteral("sock/runtime.sock"));
}

QString VrsimRuntime::stateDir() const
{
    return m_dir.filePath(QStringLiteral("state"));
}

QString VrsimRuntime::settingsFile() const
{
    return m_dir.filePath(QStringLiteral("data/Tarvix/Voltaro/OxaSettings.ini"));
}

QProcessEnvironment VrsimRuntime::environment() const
{
    // Starts from the system environment so PATH and sanitizer settings pass through to children.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    if (m_socket == Socket::Override)
        environment.insert(QStringLiteral("VRSIM_SOCKET"), socketPath());
    else
        environment.remove(QStringLiteral("VRSIM_SOCKET"));
    for (auto change = m_environmentChanges.cbegin(); change != m_environmentChanges.cend(); ++change) {
        // A null value removes the variable; any other value, empty included, sets it.
        if (change.value().isNull())
            environment.remove(change.key());
        else
            environment.insert(change.key(), change.value());
    }
    return environment;
}

void VrsimRuntime::setEnvironmentValue(const QString &name, const QString &value)
{
    m_environmentChanges.insert(name, value);
}

QString VrsimRuntime::binary(const QString &name)
{
    return QStringLiteral(VOLTARO_BIN_DIR "/") + name;
}

void VrsimRuntime::useInThisProcess() const
{
    // Mirrors environment()'s socket rules for clients created inside the test process itself.
    if (m_socket == Socket::Override) {
        qputenv("VRSIM_SOCKET", QFile::encodeName(socketPath()));
    } else {
        qunsetenv("VRSIM_SOCKET");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    }
}

bool VrsimRuntime::start(const QStringList &extraArguments)
{
    return launch(QStringList {QStringLiteral("--headless")} + extraArguments, environment());
}

bool VrsimRuntime::startWithViewer(const QProcessEnvironment &environment)
{
    return launch({}, environment);
}

bool VrsimRuntime::restart(const QStringList &extraArguments)
{
    if (!stop())
        kill();
    return start(extraArguments);
}

bool VrsimRuntime::launch(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // Cleared so serverOutput shows only this launch.
    m_serverOutput.clear();
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(environment);
    // The runtime's warnings belong in the test's log; what it says on stdout is for the test.
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->start(binary(QStringLiteral("vrsim")),
        QStringList {QStringLiteral("serve"), QStringLiteral("--state"), stateDir()} + arguments);
    if (!m_server->waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(15000);
    // Each round tries a 200 ms connect, then sleeps 10 ms, for up to 15 s; a server that exits
    // ends the wait at once with failure.
    while (!deadline.hasExpired()) {
        if (m_server->state() != QProcess::Running)
            return false;
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(10);
    }
    return false;
}

QString VrsimRuntime::serverOutput() const
{
    if (!m_server)
        return QString();
    // Without an event loop, this zero-timeout wait pulls pending stdout into the buffer; output
    // accumulates across calls.
    m_server->waitForReadyRead(0);
    m_serverOutput += QString::fromUtf8(m_server->readAllStandardOutput());
    return m_serverOutput;
}

bool VrsimRuntime::stop()
{
    // No server, or one already gone, counts as stopped.
    if (!m_server || m_server->state() == QProcess::NotRunning)
        return true;
    run({QStringLiteral("stop")});
    // Success needs a normal exit with code 0 within 10 s; a crash or a timeout sends the
    // destructor and restart to kill.
    return m_server->waitForFinished(10000) && m_server->exitStatus() == QProcess::NormalExit
        && m_server->exitCode() == 0;
}

void VrsimRuntime::kill()
{
    if (!m_server || m_server->state() == QProcess::NotRunning)
        return;
    m_server->kill();
    m_server->waitForFinished(10000);
}

VrsimRuntime::Result VrsimRuntime::run(const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(binary(QStringLiteral("vrsim")), arguments);
    Result result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
        result.err = "vrsim did not finish in time";
        return result;
    }
    // A crash is reported as exit code -1 so it never passes for success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

VrsimRuntime::Result VrsimRuntime::runProgram(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merged channels put stdout and stderr together in out.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Result result;
    // A program that cannot start returns the default-constructed Result.
    if (!process.waitForStarted(5000))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    // The exit code is set only on a normal finish within the timeout.
    if (result.finished && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.out = process.readAll();
    return result;
}

QJsonObject VrsimRuntime::status() const
{
    const Result result = run({QStringLiteral("status")});
    // Any client failure gives an empty object, which overlayIn and application read as nothing
    // registered.
    if (result.exitCode != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(result.out).object();
}

qint64 VrsimRuntime::counter(const QString &name) const
{
    const Result result = run({QStringLiteral("counters")});
    if (result.exitCode != 0)
        return -1;
    // -1 marks a failed client run; a name absent from the reply yields 0, since an undefined
    // value converts to an invalid QVariant.
    return QJsonDocument::fromJson(result.out).object().value(name).toVariant().toLongLong();
}

QJsonObject VrsimRuntime::overlayIn(const QJsonObject &status, const QString &key)
{
    // Static, so one status fetch can serve several lookups, as launchProgram does for both
    // overlays.
    return entryWithKey(status.value(QStringLiteral("overlays")).toArray(), key);
}

QJsonObject VrsimRuntime::application(const QString &key) const
{
    // Each call runs the client again for fresh status.
    return entryWithKey(status().value(QStringLiteral("apps")).toArray(), key);
}

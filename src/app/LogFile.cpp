#include "app/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

// "2026-12-12T23:45:01.123+01:00 warning text", one such line for each line of
// the message: local time with its offset, so a line can be matched with what
// the user remembers and with another machine's log.
QByteArray stampedLines(QtMsgType type, const QString &message)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray stamp
        = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8() + ' ' + levelName(type) + ' ';
    QByteArray lines;
    for (QStringRef line : message.splitRef(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines += stamp + line.toUtf8() + '\n';
    }
    return lines;
}

void reportToStderr(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

struct LogFile::Writer
{
    using Clock = std::chrono::steady_clock;

    Options options;
    QString folder;
    QString path;
    QString olderPath;

    // Shared with the callers.
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable progress;
    QByteArray pending;
    quint64 dropped = 0;
    quint64 queued = 0;
    quint64 done = 0;
    bool stopping = false;
    bool finished = false;
    std::thread thread;

    // The writer thread's own.
    QFile file;
    bool failing = false;
    Clock::time_point retryAt;
    quint64 missed = 0;

    void run()
    {
        for (;;) {
            QByteArray batch;
            quint64 droppedNow = 0;
            quint64 taken = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                work.wait(lock, [this] { return stopping || !pending.isEmpty() || dropped > 0; });
                if (pending.isEmpty() && dropped == 0)
                    break; // stopping, and all written
                batch.swap(pending);
                droppedNow = dropped;
                dropped = 0;
                taken = queued;
            }
            if (droppedNow > 0)
                batch.prepend(stampedLines(QtWarningMsg,
                    QStringLiteral("%1 messages are missing here: the log file could not keep up").arg(droppedNow)));
            writeBatch(batch);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                done = taken;
            }
            progress.notify_all();
        }
        file.close();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        progress.notify_all();
    }

    void report(const QString &text) { options.report ? options.report(text) : reportToStderr(text); }

    void fail(const QString &what)
    {
        file.close();
        if (!failing)
            report(QStringLiteral("Cannot write the log file %1 (%2); messages go on elsewhere, and it is tried again")
                       .arg(QDir::toNativeSeparators(path), what));
        failing = true;
        retryAt = Clock::now() + std::chrono::milliseconds(options.retryIntervalMs);
    }

    bool open(QIODevice::OpenMode mode)
    {
        if (!QDir().mkpath(folder)) {
            fail(QStringLiteral("cannot make its folder"));
            return false;
        }
        file.setFileName(path);
        if (!file.open(mode | QIODevice::WriteOnly | QIODevice::Text)) {
            fail(file.errorString());
            return false;
        }
        return true;
    }

    // The current file becomes the older one. Where it cannot be renamed
    // (another process holds it open on Windows), it starts over instead:
    // the size limit holds either way.
    bool rotate()
    {
        file.close();
        QFile::remove(olderPath);
        if (QFile::rename(path, olderPath))
            return open(QIODevice::Append);
        return open(QIODevice::Truncate);
    }

    void writeBatch(const QByteArray &batch)
    {
        if (!file.isOpen()) {
            if (failing && Clock::now() < retryAt) {
                missed += static_cast<quint64>(batch.count('\n'));
                return;
            }
            if (!open(QIODevice::Append)) {
                missed += static_cast<quint64>(batch.count('\n'));
                return;
            }
        }
        QByteArray text = batch;
        if (failing) {
            failing = false;
            report(QStringLiteral("Writing the log file %1 again").arg(QDir::toNativeSeparators(path)));
            text.prepend(stampedLines(QtWarningMsg,
                QStringLiteral("%1 lines are missing here: the log file could not be written").arg(missed)));
            missed = 0;
        }
        if (file.size() > 0 && file.size() + text.size() > options.maxBytes && !rotate()) {
            missed += static_cast<quint64>(text.count('\n'));
            return;
        }
        if (file.write(text) != text.size() || !file.flush()) {
            missed += static_cast<quint64>(text.count('\n'));
            fail(file.errorString());
        }
    }
};

LogFile::LogFile(const QString &folder)
    : LogFile(folder, Options())
{ }

LogFile::LogFile(const QString &folder, Options options)
    : m_writer(std::make_shared<Writer>())
{
    m_writer->options = std::move(options);
    m_writer->folder = folder;
    m_writer->path = folder + QLatin1Char('/') + QLatin1String(fileName);
    m_writer->olderPath = folder + QLatin1Char('/') + QLatin1String(olderFileName);
    // The thread shares the writer, so a thread left behind at the end (stuck
    // in a file that never answers) still has everything it touches.
    m_writer->thread = std::thread([writer = m_writer] { writer->run(); });
}

LogFile::~LogFile()
{
    {
        const std::lock_guard<std::mutex> lock(m_writer->mutex);
        m_writer->stopping = true;
    }
    m_writer->work.notify_all();
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(m_writer->mutex);
        finished = m_writer->progress.wait_for(
            lock, std::chrono::milliseconds(m_writer->options.finalWaitMs), [this] { return m_writer->finished; });
    }
    // A writer stuck in the file is left to the end of the process rather
    // than holding the program's exit.
    if (finished)
        m_writer->thread.join();
    else
        m_writer->thread.detach();
}

QString LogFile::filePath() const
{
    return m_writer->path;
}

void LogFile::write(QtMsgType type, const QString &message)
{
    const QByteArray lines = stampedLines(type, message);
    {
        const std::lock_guard<std::mutex> lock(m_writer->mutex);
        if (m_writer->pending.size() + lines.size() > m_writer->options.maxQueuedBytes) {
            ++m_writer->dropped;
            return;
        }
        m_writer->pending += lines;
        ++m_writer->queued;
    }
    m_writer->work.notify_one();
}

bool LogFile::flush(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_writer->mutex);
    const quint64 target = m_writer->queued;
    return m_writer->progress.wait_for(lock, std::chrono::milliseconds(timeoutMs),
        [this, target] { return m_writer->done >= target || m_writer->finished; });
}

namespace {

std::atomic<LogFile *> g_logFile {nullptr};
QtMessageHandler g_previousHandler = nullptr;

void copyToLogFile(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogFile *log = g_logFile.load()) {
        log->write(type, message);
        // The process ends right after this one: give it a moment to land.
        if (type == QtFatalMsg)
            log->flush(1000);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        reportToStderr(qFormatLogMessage(type, context, message));
}

// Lives until the process ends, so the messages of an exit() path and of the
// static clean-up that follows (created after it, so gone before it) land too.
struct InstalledLogFile
{
    explicit InstalledLogFile(const QString &folder)
        : file(folder)
    {
        g_logFile = &file;
        g_previousHandler = qInstallMessageHandler(copyToLogFile);
    }
    ~InstalledLogFile()
    {
        qInstallMessageHandler(g_previousHandler);
        g_logFile = nullptr;
    }
    LogFile file;
};

} // namespace

void startLogFile(const QString &folder)
{
    static InstalledLogFile installed(folder);
}

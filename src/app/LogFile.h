#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// The program's messages in a file a user can find and send: voltaro.log in
// the settings folder, each line with its local time. The file is kept under
// a size: when a write would take it past the limit it becomes voltaro.1.log
// (replacing the one before) and a new voltaro.log begins.
//
// Writing happens on a thread of the log's own. A caller only queues the text,
// so a slow or stuck disk (a network folder, a scanner holding the file) never
// holds up the GUI thread; what a stuck writer cannot take is counted and left
// out, and the file says how many lines it missed. A folder that cannot be
// written is reported once (to stderr by default) and tried again now and then.
class LogFile
{
public:
    struct Options
    {
        qint64 maxBytes = 1024 * 1024;
        // Text waiting for the writer beyond this is left out.
        qint64 maxQueuedBytes = 256 * 1024;
        // After a failed open or write, how long the writer leaves the file alone.
        int retryIntervalMs = 10000;
        // How long destruction waits for the queue to be written.
        int finalWaitMs = 2000;
        // Where failures of the file itself are reported; stderr when empty.
        std::function<void(const QString &)> report;
    };

    static constexpr const char *fileName = "voltaro.log";
    static constexpr const char *olderFileName = "voltaro.1.log";

    explicit LogFile(const QString &folder);
    LogFile(const QString &folder, Options options);
    // Writes what is queued, waiting at most finalWaitMs for a stuck file.
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    QString filePath() const;

    // From any thread; returns at once. A message of several lines gets the
    // time on each line.
    void write(QtMsgType type, const QString &message);

    // Waits until everything queued so far is written or given up, for at
    // most `timeoutMs`; true when it was.
    bool flush(int timeoutMs);

private:
    struct Writer;
    std::shared_ptr<Writer> m_writer;
};

// Copies every message of the Qt message log into a LogFile over `folder`,
// besides passing it on to where it went before, for the rest of the process.
// A later call does nothing.
void startLogFile(const QString &folder);

/*
 * Exercises LogFile, which turns messages into `<time> <level> <text>` lines in a file inside a
 * given folder without keeping its callers waiting. `write` hands over a message and returns at
 * once, while `flush` waits up to the given time for what was handed over to reach the file and
 * returns false when that time runs out. Each test builds its Options from `quietOptions`, so
 * problems go to a list instead of being shown, and changes `maxBytes`, `maxQueuedBytes` or
 * `retryIntervalMs` to reach its case. The lines are read back with `linesOf` and split into
 * stamp, level and text with `linePattern`.
 */
#include "app/LogFile.h"
#include "base/VerboseLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns an empty list when the file cannot be opened.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A file that ends in a newline splits into one empty piece at the end, which is dropped here,
    // so the list holds exactly the written lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "<time> <level> <text>": the text of a line, or a null string when it is not so made.
const QRegularExpression linePattern(
    QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(?:[+-]\\d\\d:\\d\\d|Z)) (\\w+) (.*)$"));

// With no list given, reports are thrown away. The lambda keeps the pointer, not a copy of the
// list, so any list passed in must outlive the LogFile.
LogFile::Options quietOptions(QStringList *reports = nullptr)
{
    LogFile::Options options;
    options.report = [reports](const QString &text) {
        if (reports)
            reports->append(text);
    };
    return options;
}

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void everyLineCarriesItsTimeAndLevel();
    void rotatesToOneOlderFile();
    void earlierRunsCountAgainstTheLimit();
    void unwritableFolderIsReportedOnceAndTriedAgain();
    void stuckFileHoldsNoCallerUp();
    void verboseLinesOnlyWhenAskedFor_data();
    void verboseLinesOnlyWhenAskedFor();
};

void TestLogFile::everyLineCarriesItsTimeAndLevel()
{
    QTemporaryDir folder;
    // The window around the writes is widened by a millisecond on each side, because stamps carry
    // whole milliseconds only.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    {
        LogFile log(folder.path(), quietOptions());
        log.write(QtWarningMsg, QStringLiteral("Battery reading failed"));
        // A message with line breaks becomes one line per piece, each with its own stamp and
        // level. Leading spaces and tabs are kept, and a `\r\n` counts as a single break.
        log.write(QtDebugMsg, QStringLiteral("Got new settings:\n   IsVisible: true\r\n\tDistance: 0.3"));
        log.write(QtCriticalMsg, QStringLiteral("Ünïcode stays UTF-8"));
        QVERIFY(log.flush(10000));
    }
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QStringList lines = linesOf(folder.filePath(QString::fromLatin1(LogFile::fileName)));
    const QStringList expected {QStringLiteral("warning Battery reading failed"),
        QStringLiteral("debug Got new settings:"), QStringLiteral("debug    IsVisible: true"),
        QStringLiteral("debug \tDistance: 0.3"), QStringLiteral("critical Ünïcode stays UTF-8")};
    QCOMPARE(lines.size(), expected.size());
    for (int index = 0; index < lines.size(); ++index) {
        const QRegularExpressionMatch match = linePattern.match(lines.at(index));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(index)));
        // Level and text are joined with one space, so each line must match its expected entry
        // exactly, spaces included.
        QCOMPARE(match.captured(2) + QLatin1Char(' ') + match.captured(3), expected.at(index));
        // The stamp is the moment of writing, in local time with its offset.
        const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        QVERIFY2(stamp >= before && stamp <= after, qPrintable(match.captured(1)));
    }
}

void TestLogFile::rotatesToOneOlderFile()
{
    QTemporaryDir folder;
    LogFile::Options options = quietOptions();
    // A line here is roughly 100 bytes (a stamp of about 29 characters, the level, `line N ` and
    // 60 x's), so a 2000-byte file holds fewer than 20 lines and the 200 writes rotate the file
    // many times.
    options.maxBytes = 2000;
    const QString text = QStringLiteral("line %1 ") + QString(60, QLatin1Char('x'));
    {
        LogFile log(folder.path(), options);
        for (int index = 0; index < 200; ++index) {
            log.write(QtWarningMsg, text.arg(index));
            // One message at a time, as a running program writes them.
            QVERIFY(log.flush(10000));
        }
    }

    const QString current = folder.filePath(QString::fromLatin1(LogFile::fileName));
    const QString older = folder.filePath(QString::fromLatin1(LogFile::olderFileName));
    QVERIFY(QFileInfo(current).size() <= options.maxBytes);
    QVERIFY(QFileInfo(older).size() <= options.maxBytes);
    // Only two files may exist, the current one and one older one; rotating deletes anything
    // older.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);

    // The newest line last, and nothing lost between the two files.
    const QStringList lines = linesOf(older) + linesOf(current);
    // More than 20 lines means that the older file holds lines too.
    QVERIFY(lines.size() > 20);
    for (int index = 0; index < lines.size(); ++index) {
        const int number = 200 - lines.size() + index;
        QVERIFY2(lines.at(index).contains(QStringLiteral(" line %1 ").arg(number)), qPrintable(lines.at(index)));
    }
}

void TestLogFile::earlierRunsCountAgainstTheLimit()
{
    QTemporaryDir folder;
    const QString current = folder.filePath(QString::fromLatin1(LogFile::fileName));
    {
        QFile earlier(current);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // A 1501-byte file from an earlier run is already in place before the log is opened.
        earlier.write(QByteArray(1500, 'e') + '\n');
    }
    LogFile::Options options = quietOptions();
    options.maxBytes = 2000;
    {
        LogFile log(folder.path(), options);
        // About 640 more bytes would push the file past 2000, so the earlier run's file is moved
        // to the older name first and the new line starts a fresh file.
        log.write(QtWarningMsg, QString(600, QLatin1Char('n')));
        QVERIFY(log.flush(10000));
    }
    QCOMPARE(linesOf(folder.filePath(QString::fromLatin1(LogFile::olderFileName))).value(0), QString(1500, 'e'));
    QCOMPARE(linesOf(current).size(), 1);
}

void TestLogFile::unwritableFolderIsReportedOnceAndTriedAgain()
{
    QTemporaryDir home;
    // A file where the folder should be: no folder can be made there, even by root.
    const QString blocker = home.filePath(QStringLiteral("Voltaro"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList reports;
    LogFile::Options options = quietOptions(&reports);
    // A retry interval of 0 makes every write try the folder again, so each of the five writes
    // fails on its own.
    options.retryIntervalMs = 0;
    LogFile log(blocker, options);
    for (int index = 0; index < 5; ++index) {
        log.write(QtWarningMsg, QStringLiteral("lost %1").arg(index));
        QVERIFY(log.flush(10000));
    }
    // Five failed attempts still give only one report.
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.at(0).startsWith(QStringLiteral("Cannot write the log file")), qPrintable(reports.at(0)));

    // Once the file is removed, the folder can be created, and the next write succeeds and is
    // reported as working again.
    QVERIFY(QFile::remove(blocker));
    log.write(QtWarningMsg, QStringLiteral("kept"));
    QVERIFY(log.flush(10000));
    QCOMPARE(reports.size(), 2);
    QVERIFY2(reports.at(1).startsWith(QStringLiteral("Writing the log file")), qPrintable(reports.at(1)));
    const QStringList lines = linesOf(blocker + QLatin1Char('/') + QLatin1String(LogFile::fileName));
    QCOMPARE(lines.size(), 2);
    // The five lost messages are not written; a single line counting them is written in their
    // place, before the next message.
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("5 lines are missing here: the log file could not be written")),
        qPrintable(lines.at(0)));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" kept")));
}

void TestLogFile::stuckFileHoldsNoCallerUp()
{
    // A named pipe nobody reads: opening it for writing blocks, as a file on a
    // network folder that stopped answering does.
    QTemporaryDir folder;
    const QByteArray pipePath = QFile::encodeName(folder.filePath(QString::fromLatin1(LogFile::fileName)));
    // The pipe is created where the log file would be, so LogFile opens the pipe.
    QCOMPARE(::mkfifo(pipePath.constData(), 0600), 0);

    LogFile::Options options = quietOptions();
    // The queue holds 4096 bytes, far less than 2000 messages take, so most of them must be
    // dropped.
    options.maxQueuedBytes = 4096;
    int reader = -1;
    {
        LogFile log(folder.path(), options);
        // Far more than the queue holds; each call returns although nothing is written.
        for (int index = 0; index < 2000; ++index)
            log.write(QtWarningMsg, QStringLiteral("message %1").arg(index));
        // The writer is stuck opening the pipe, so nothing can be written within 50 ms.
        QVERIFY(!log.flush(50));

        // The file answers again: what was queued arrives, with a count of what was not.
        reader = ::open(pipePath.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QVERIFY(log.flush(10000));
        log.write(QtWarningMsg, QStringLiteral("after"));
        QVERIFY(log.flush(10000));
        QByteArray received;
        char buffer[65536];
        ssize_t count = 0;
        while ((count = ::read(reader, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<int>(count));
        const QString text = QString::fromUtf8(received);
        QVERIFY2(text.contains(QStringLiteral(" message 0\n")), qPrintable(text.left(200)));
        // The last messages found the queue full and were dropped, so only the oldest ones reach
        // the pipe.
        QVERIFY(!text.contains(QStringLiteral(" message 1999\n")));
        // A warning line gives the number of dropped messages, because the count depends on
        // timing.
        QVERIFY2(QRegularExpression(QStringLiteral(" warning \\d+ messages are missing here: the log file could not "
                                                   "keep up\n"))
                     .match(text)
                     .hasMatch(),
            qPrintable(text.right(300)));
        // The later message still comes last, after the count of the lost ones.
        QVERIFY(text.endsWith(QStringLiteral(" after\n")));
    }
    ::close(reader);
}

void TestLogFile::verboseLinesOnlyWhenAskedFor_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<bool>("verbose");

    // The verbose category's debug lines are off unless Qt's rules turn them on or the program's
    // variable is set to a value other than 0.
    QTest::newRow("by default") << QString() << QByteArray() << false;
    QTest::newRow("Qt's rules") << QStringLiteral("voltaro.verbose.debug=true") << QByteArray() << true;
    QTest::newRow("the program's switch") << QString() << QByteArray("1") << true;
    QTest::newRow("the switch at 0") << QString() << QByteArray("0") << false;
}

void TestLogFile::verboseLinesOnlyWhenAskedFor()
{
    QFETCH(QString, rules);
    QFETCH(QByteArray, environment);
    QFETCH(bool, verbose);

    QLoggingCategory::setFilterRules(rules);
    if (environment.isEmpty())
        qunsetenv(VerboseLog::environmentVariable);
    else
        qputenv(VerboseLog::environmentVariable, environment);
    // Reads the variable set just above, so each row begins from its own settings.
    VerboseLog::applyEnvironment();

    QTemporaryDir folder;
    {
        LogFile log(folder.path(), quietOptions());
        QtMessageHandler previous = nullptr;
        // The handler must be a lambda with no captures to convert to `QtMessageHandler`, so it
        // reaches the log through a static pointer.
        static LogFile *current = nullptr;
        current = &log;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &message) { current->write(type, message); });
        // The same stream in a debug and a warning message shows that only the category's debug
        // level is gated; its warning and plain `qDebug` always arrive.
        qCDebug(verboseLog) << "Skipped" << 3 << "Frames";
        qDebug() << "Adding manifest file:";
        qCWarning(verboseLog) << "a warning of the category";
        // The earlier handler is put back before `flush` and before the log is destroyed, so no
        // message reaches a destroyed LogFile through the static pointer.
        qInstallMessageHandler(previous);
        QVERIFY(log.flush(10000));
    }
    // Rules and variable are cleared, so the row's settings cannot leak into the next row or the
    // next test.
    QLoggingCategory::setFilterRules(QString());
    qunsetenv(VerboseLog::environmentVariable);

    QStringList texts;
    for (const QString &line : linesOf(folder.filePath(QString::fromLatin1(LogFile::fileName))))
        texts.append(linePattern.match(line).captured(3));
    QStringList expected {QStringLiteral("Adding manifest file:"), QStringLiteral("a warning of the category")};
    if (verbose)
        expected.prepend(QStringLiteral("Skipped 3 Frames"));
    QCOMPARE(texts, expected);
}

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"

#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

class QSettings;
class QTimer;

// Keeps the settings file whole and the wearer's changes safe.
//
// The program runs on the values in force: the last values read from a whole
// file, with its own writes on top. When the file goes missing, is emptied or
// damaged while the program runs, the keys it lacks are put back with those
// values, so the alert never reads a key as absent (which switched it off).
// What a damaged file held is copied to OxaSettings.ini.bak first, because the
// settings library drops every line it cannot parse when it next writes.
//
// Every write is checked on disk. A change that cannot be saved stays in use;
// the failure is logged once, with the path and the reason, when saving starts
// to fail, and once when it works again. Meanwhile every key in force waits in
// the store to be written, so the file is whole whatever the disk held, and
// the save is tried again on the next write and every few seconds.
//
// One per process, used on the GUI thread only.
class SettingsKeeper
{
public:
    static SettingsKeeper &instance();

    // Puts back every key that `store` lacks, with its value in force (its
    // default while none is known), and saves the file. The values of a store
    // that lacks nothing are left as they are and become the values in force.
    // Returns the number of keys put back.
    int restore(QSettings &store);

    // After the file changed on disk: reads it again, then restores it.
    void refresh(QSettings &store);

    // Sets one key, keeps it in force whether or not it reaches the disk, and
    // saves the file, restored first if it went missing or lost keys.
    void write(QSettings &store, const QString &key, const QVariant &value);

    // What the program runs on for a key of the table: its last known value,
    // or its default text while none is known.
    QVariant valueInForce(const char *key) const;

    bool isSavePending() const { return m_pending; }
    // Saves that failed since saving last worked; for tests.
    int failedSaves() const { return m_failedSaves; }
    int retryIntervalMs() const { return m_retryIntervalMs; }
    void setRetryIntervalMs(int milliseconds);

    // Starts over: no value in force, nothing pending. For tests.
    void forget();

private:
    SettingsKeeper() = default;

    static QStringList missingKeys(const QSettings &store);
    // Sets every key the store lacks to its value in force; saves nothing.
    int putBackMissing(QSettings &store);
    void remember(const QSettings &store);
    bool save(QSettings &store);
    void retry();

    QHash<QString, QVariant> m_inForce;
    bool m_pending = false;
    int m_failedSaves = 0;
    QString m_pendingPath;
    int m_retryIntervalMs = 5000;
    QPointer<QTimer> m_retryTimer;
};

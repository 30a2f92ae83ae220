#include "settings/SettingsKeeper.h"

#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>

namespace {

QString backupPath(const QString &filePath)
{
    return filePath + QStringLiteral(".bak");
}

// A copy of what the user had, before the settings library rewrites it.
void backUp(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!info.isFile() || info.size() == 0)
        return;
    const QString backup = backupPath(filePath);
    // A link in its place is removed, never written through.
    if ((QFileInfo::exists(backup) || QFileInfo(backup).isSymLink()) && !QFile::remove(backup)) {
        qWarning() << "Could not replace the settings backup" << backup;
        return;
    }
    if (!QFile::copy(filePath, backup))
        qWarning() << "Could not back up the settings file to" << backup;
}

// The settings library says only that it could not write; this finds out why,
// without touching the file.
QString whyNotSaved(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (info.isDir())
        return QStringLiteral("a folder is in its place");
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("its folder cannot be made");
    if (info.exists()) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadWrite))
            return QStringLiteral("the file cannot be written: ") + file.errorString();
    }
    // The library writes a new file beside the old one and renames it over.
    QTemporaryFile probe(folder + QStringLiteral("/OxaSettings.XXXXXX"));
    if (!probe.open())
        return QStringLiteral("no file can be made in its folder: ") + probe.errorString();
    const QByteArray block(4096, '\n');
    if (probe.write(block) != block.size() || !probe.flush())
        return QStringLiteral("writing failed: ") + probe.errorString();
    return QStringLiteral("the settings library could not write it");
}

// True when what the stores of this process hold for `filePath` is on disk.
bool flushed(const QString &filePath)
{
    // A store's status keeps its first error for good, so each look is a new
    // store; it shares the values, and the pending writes, of every other.
    for (int look = 0; look < 2; ++look) {
        QSettings probe(filePath, QSettings::IniFormat);
        probe.sync();
        if (probe.status() == QSettings::NoError)
            return true;
        // A damaged file read before the write hides how the write went; a
        // file that was written reads clean the second time.
        if (probe.status() != QSettings::FormatError)
            return false;
    }
    return false;
}

} // namespace

SettingsKeeper &SettingsKeeper::instance()
{
    static SettingsKeeper keeper;
    return keeper;
}

QStringList SettingsKeeper::missingKeys(const QSettings &store)
{
    QStringList missing;
    for (const SettingsKeys::Entry &entry : SettingsKeys::entries) {
        const QString key = QString::fromLatin1(entry.key);
        if (!store.contains(key))
            missing.append(key);
    }
    return missing;
}

void SettingsKeeper::remember(const QSettings &store)
{
    for (const SettingsKeys::Entry &entry : SettingsKeys::entries) {
        const QString key = QString::fromLatin1(entry.key);
        m_inForce.insert(key, store.value(key));
    }
}

QVariant SettingsKeeper::valueInForce(const char *key) const
{
    const auto known = m_inForce.constFind(QString::fromLatin1(key));
    if (known != m_inForce.constEnd())
        return *known;
    const char *text = SettingsKeys::defaultText(key);
    return text ? QVariant(QString::fromLatin1(text)) : QVariant();
}

int SettingsKeeper::putBackMissing(QSettings &store)
{
    const QStringList missing = missingKeys(store);
    if (missing.isEmpty())
        return 0;

    // Only the file's own content is worth keeping: a store over a file that
    // does not exist yet already holds every value and never gets here.
    backUp(store.fileName());
    qWarning().nospace() << "Settings file lacked " << missing.size() << " of " << SettingsKeys::count
                         << " keys; writing the values in use";
    for (const QString &key : missing)
        store.setValue(key, valueInForce(key.toLatin1().constData()));
    return missing.size();
}

int SettingsKeeper::restore(QSettings &store)
{
    // A store over a new file holds every value and has yet to write them,
    // so it is saved even when nothing was missing.
    const int putBack = putBackMissing(store);
    save(store);
    remember(store);
    return putBack;
}

void SettingsKeeper::refresh(QSettings &store)
{
    // A store reads its file again only when told to.
    store.sync();
    restore(store);
}

void SettingsKeeper::write(QSettings &store, const QString &key, const QVariant &value)
{
    // The file may have gone or lost keys since the last look: written into
    // as it is, it would keep only this one key. One save then writes both
    // what was put back and the change: a slider sends a write per step.
    store.sync();
    putBackMissing(store);
    remember(store);
    store.setValue(key, value);
    m_inForce.insert(key, value);
    save(store);
}

bool SettingsKeeper::save(QSettings &store)
{
    const QString path = store.fileName();
    bool saved = flushed(path);
    if (saved) {
        // The file went between the last look and the write, which then held
        // only what had changed: write it again, whole.
        const QStringList missing = missingKeys(store);
        if (!missing.isEmpty()) {
            for (const QString &key : missing)
                store.setValue(key, valueInForce(key.toLatin1().constData()));
            saved = flushed(path);
        }
    }

    if (saved) {
        m_failedSaves = 0;
        if (m_pending) {
            m_pending = false;
            qInfo().noquote() << QStringLiteral("Settings saved to %1 again").arg(path);
        }
        if (m_retryTimer)
            m_retryTimer->stop();
        return true;
    }

    ++m_failedSaves;
    if (!m_pending) {
        m_pending = true;
        qWarning().noquote() << QStringLiteral(
            "Could not save the settings to %1: %2. The changes stay in use; saving is tried again every %3 s")
                                    .arg(path, whyNotSaved(path))
                                    .arg(m_retryIntervalMs / 1000.0);
    }
    m_pendingPath = path;
    // Every key waits to be written, so that the write that works leaves a
    // whole file whatever the disk holds by then.
    for (const SettingsKeys::Entry &entry : SettingsKeys::entries) {
        const QString key = QString::fromLatin1(entry.key);
        store.setValue(key, store.contains(key) ? store.value(key) : valueInForce(entry.key));
    }

    if (!m_retryTimer) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return false;
        // Owned by the application, so it goes while the event loop's thread still exists.
        m_retryTimer = new QTimer(application);
        QObject::connect(m_retryTimer.data(), &QTimer::timeout, m_retryTimer.data(), [this] { retry(); });
    }
    m_retryTimer->setInterval(m_retryIntervalMs);
    if (!m_retryTimer->isActive())
        m_retryTimer->start();
    return false;
}

void SettingsKeeper::retry()
{
    if (!m_pending) {
        m_retryTimer->stop();
        return;
    }
    // The stores that held the pending values may all be gone by now, and a
    // new one reads what the disk has: the values in force are put in again.
    QSettings store(m_pendingPath, QSettings::IniFormat);
    for (const SettingsKeys::Entry &entry : SettingsKeys::entries)
        store.setValue(QString::fromLatin1(entry.key), valueInForce(entry.key));
    save(store);
}

void SettingsKeeper::setRetryIntervalMs(int milliseconds)
{
    m_retryIntervalMs = milliseconds;
    if (m_retryTimer)
        m_retryTimer->setInterval(milliseconds);
}

void SettingsKeeper::forget()
{
    m_inForce.clear();
    m_pending = false;
    m_failedSaves = 0;
    m_pendingPath.clear();
    if (m_retryTimer)
        m_retryTimer->stop();
}

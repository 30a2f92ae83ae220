/*
 * Enforces one running instance on Linux with flock locks on a named file in the runtime folder
 * and in the settings folder. InstanceLock::claim opens or creates the file, takes a non-blocking
 * exclusive lock and keeps the descriptor while it holds the lock. claimSingleInstance takes the
 * runtime lock first and then the settings one, and drops the first when another instance holds
 * the second. acquireSingleInstance keeps both locks in function statics so they last until the
 * process ends.
 */
#include "app/SingleInstance.h"

#include "app/linux/InstanceLock.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::Claim InstanceLock::claim(const QString &folder)
{
    // Any earlier descriptor is closed first, so a repeated claim never leaks one or holds two
    // locks.
    release();
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/") + QLatin1String(fileName));
    // O_NOFOLLOW makes the open fail when the name is a symbolic link; O_CLOEXEC keeps the
    // descriptor out of programs this one starts.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A lock file made before its folder turned read-only still serves: a
    // lock needs no write access.
    int error = errno;
    if (fd < 0 && (error == EACCES || error == EROFS)) {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // No such file: what stops the lock is what stopped making one.
        if (fd < 0 && errno != ENOENT)
            error = errno;
    }
    if (fd < 0) {
        m_problem = QString::fromLocal8Bit(std::strerror(error));
        return Claim::Unusable;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; any other error
    // means the file cannot carry a lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Claim::HeldByAnother;
        m_problem = QString::fromLocal8Bit(std::strerror(error));
        return Claim::Unusable;
    }
    m_fd = fd;
    return Claim::Taken;
}

void InstanceLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool claimSingleInstance(
    InstanceLock &runtimeLock, InstanceLock &settingsLock, const QString &runtimeFolder, const QString &settingsFolder)
{
    QString runtimeProblem = QStringLiteral("there is none");
    bool runtimeHeld = false;
    if (!runtimeFolder.isEmpty()) {
        switch (runtimeLock.claim(runtimeFolder)) {
        case InstanceLock::Claim::HeldByAnother:
            return false;
        case InstanceLock::Claim::Taken:
            runtimeHeld = true;
            break;
        case InstanceLock::Claim::Unusable:
            runtimeProblem = runtimeLock.problem();
            break;
        }
    }

    const QString runtimeName = runtimeFolder.isEmpty() ? QStringLiteral("-") : runtimeFolder;
    switch (settingsLock.claim(settingsFolder)) {
    case InstanceLock::Claim::HeldByAnother:
        // The runtime lock is given back, so a refused start holds nothing.
        runtimeLock.release();
        return false;
    case InstanceLock::Claim::Taken:
        if (!runtimeHeld)
            qWarning().noquote() << QStringLiteral("The runtime folder %1 cannot hold the single-instance lock (%2); "
                                                   "it is held in the settings folder %3")
                                        .arg(runtimeName, runtimeProblem, settingsFolder);
        return true;
    case InstanceLock::Claim::Unusable:
        // The runtime folder's lock alone still refuses a second start of the same session.
        if (!runtimeHeld)
            qWarning().noquote() << QStringLiteral("Neither the runtime folder %1 (%2) nor the settings folder %3 (%4) "
                                                   "can hold the single-instance lock; a second instance will not be "
                                                   "refused")
                                        .arg(runtimeName, runtimeProblem, settingsFolder, settingsLock.problem());
        return true;
    }
    return true;
}

bool acquireSingleInstance()
{
    // Held for the life of the process.
    static InstanceLock runtimeLock;
    static InstanceLock settingsLock;
    const QString settingsFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The settings folder may not exist yet on a first start; the open in claim would then fail
    // with ENOENT and report the folder unusable.
    QDir().mkpath(settingsFolder);
    return claimSingleInstance(
        runtimeLock, settingsLock, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), settingsFolder);
}

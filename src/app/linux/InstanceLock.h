#pragma once

#include <QString>

// An exclusive advisory lock on the file TarvixBatteryOverlayAppMutex in a
// folder, held while the object lives (or until released) and dropped by the
// kernel when the process ends, however it ends.
class InstanceLock
{
public:
    static constexpr const char *fileName = "TarvixBatteryOverlayAppMutex";

    enum class Claim {
        Taken,
        HeldByAnother,
        // No lock can be made there; problem() says why.
        Unusable,
    };

    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    Claim claim(const QString &folder);
    void release();
    bool isHeld() const { return m_fd >= 0; }
    QString problem() const { return m_problem; }

private:
    int m_fd = -1;
    QString m_problem;
};

// The single-instance rule: advisory locks on a file in the user's runtime
// folder and on one in the settings folder (empty runtimeFolder: there is
// none). The kernel drops them when the process ends, so a crash never leaves
// a stale claim. Both are taken: two starts that see different runtime folders
// (one without XDG_RUNTIME_DIR, say) still share the settings folder, and a
// runtime folder that cannot hold the lock (read-only, not the user's, none at
// all) leaves the settings folder to do it alone, which is said once. False
// when another instance holds either lock.
bool claimSingleInstance(
    InstanceLock &runtimeLock, InstanceLock &settingsLock, const QString &runtimeFolder, const QString &settingsFolder);

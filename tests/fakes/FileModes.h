#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Root writes past file modes, so a read-only file or folder stops only a
// normal user. These make modes count for root too, where the kernel lets it
// drop the override; a test that needs modes checks that they count and skips
// otherwise. As a normal user they change nothing.
namespace FileModes {

#ifdef Q_OS_LINUX
// While it lives, the calling thread (and only it) is held to file modes.
class HeldToModes
{
public:
    HeldToModes()
    {
        if (::geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~HeldToModes()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    HeldToModes(const HeldToModes &) = delete;
    HeldToModes &operator=(const HeldToModes &) = delete;

private:
    __user_cap_header_struct m_header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};

// Every program this process starts from now on is held to file modes, root
// or not (the drop from the bounding set cannot be undone in this process, so
// call it only in a test binary whose children all may be held so).
inline void holdChildrenToModes()
{
    if (::geteuid() == 0)
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
}
#else
class HeldToModes
{ };
inline void holdChildrenToModes() { }
#endif

// True when a program started now cannot make a file in `readOnlyFolder`.
inline bool childrenSeeModes(const QString &readOnlyFolder)
{
    const QString probe = readOnlyFolder + QStringLiteral("/.probe");
    const int status = QProcess::execute(QStringLiteral("touch"), {probe});
    if (status == 0) {
        QFile::remove(probe);
        return false;
    }
    return true;
}

} // namespace FileModes

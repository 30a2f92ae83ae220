#include "app/SingleInstance.h"

#include "app/InstanceMutexRule.h"

#include <windows.h>

static_assert(InstanceMutexRule::errorAccessDenied == ERROR_ACCESS_DENIED, "the rule's codes are the system's");
static_assert(InstanceMutexRule::errorAlreadyExists == ERROR_ALREADY_EXISTS, "the rule's codes are the system's");

namespace {
// Held for the rest of the process; the end of the process releases it.
HANDLE g_instanceMutex = nullptr;
} // namespace

bool acquireSingleInstance()
{
    g_instanceMutex = CreateMutexW(nullptr, FALSE, L"TarvixBatteryOverlayAppMutex");
    const DWORD error = GetLastError();
    if (InstanceMutexRule::anotherInstanceHolds(g_instanceMutex != nullptr, error)) {
        if (g_instanceMutex)
            CloseHandle(g_instanceMutex);
        g_instanceMutex = nullptr;
        return false;
    }
    return true;
}

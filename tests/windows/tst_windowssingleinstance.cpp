// The program's single-instance claim, made by separate processes under one
// session: the first holds it, a second is refused, and once the first has
// ended a new one gets it.

#include "WindowsTest.h"

#include "app/SingleInstance.h"

#include <windows.h>

#include <string>

namespace {

std::wstring g_self;

// Starts this program again with `arguments`; the caller owns the handle.
HANDLE startSelf(const std::wstring &arguments)
{
    std::wstring commandLine = L"\"" + g_self + L"\" " + arguments;
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(
            g_self.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("CreateProcess failed");
    CloseHandle(process.hThread);
    return process.hProcess;
}

DWORD exitCodeOf(HANDLE process)
{
    WaitForSingleObject(process, 60000);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

enum Outcome : DWORD { First = 0, Refused = 1 };

// The child: claims the instance; with events named, it signals the first
// and holds the claim until the second is set.
int child(int argc, wchar_t **argv)
{
    const bool first = acquireSingleInstance();
    if (argc >= 4 && first) {
        HANDLE claimed = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
        HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
        SetEvent(claimed);
        WaitForSingleObject(release, 60000);
    }
    return first ? First : Refused;
}

WT_CASE(singleInstance, secondProcessIsRefused)
{
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring claimedName = L"VoltaroTestClaimed" + tag;
    const std::wstring releaseName = L"VoltaroTestRelease" + tag;
    HANDLE claimed = CreateEventW(nullptr, TRUE, FALSE, claimedName.c_str());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());

    HANDLE holder = startSelf(L"--claim " + claimedName + L" " + releaseName);
    HANDLE waitFor[] = {claimed, holder};
    // The holder either claims or ends (refused: some other process holds it).
    WT_COMPARE(WaitForMultipleObjects(2, waitFor, FALSE, 60000), DWORD(WAIT_OBJECT_0));

    WT_COMPARE(exitCodeOf(startSelf(L"--claim")), DWORD(Refused));
    WT_COMPARE(exitCodeOf(startSelf(L"--claim")), DWORD(Refused));

    SetEvent(release);
    WT_COMPARE(exitCodeOf(holder), DWORD(First));
    // The end of the holder's process released the claim.
    WT_COMPARE(exitCodeOf(startSelf(L"--claim")), DWORD(First));
    CloseHandle(claimed);
    CloseHandle(release);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc >= 2 && std::wstring(argv[1]) == L"--claim")
        return child(argc, argv);
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    g_self.assign(path, length);
    return windowstest::runCases("");
}

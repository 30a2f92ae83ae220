#include "app/ParentConsole.h"

#include <windows.h>

#include <cstdio>

namespace {
bool usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}
} // namespace

void attachParentConsole()
{
    // A stream the parent redirected to a file or a pipe (`2> log.txt`) is
    // inherited and stays where it goes; asked before attaching, which may
    // hand the console to the unset ones.
    const bool outputRedirected = usable(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool errorsRedirected = usable(GetStdHandle(STD_ERROR_HANDLE));

    // Fails when started by the VR runtime or from the desktop: no console,
    // and the messages go to the debugger and the log file as before.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;

    // Qt's message handler writes to stderr once the process has a console
    // window; the C runtime's streams of a GUI program point nowhere until
    // they are opened on it.
    FILE *reopened = nullptr;
    if (!outputRedirected)
        freopen_s(&reopened, "CONOUT$", "w", stdout);
    if (!errorsRedirected)
        freopen_s(&reopened, "CONOUT$", "w", stderr);
}

#include "app/PlatformRuntime.h"

#include "battery/windows/HResultError.h"

#include <roapi.h>

void initializePlatformRuntime()
{
    // The GUI thread joins the multithreaded apartment, and stays there: the
    // battery binding blocks this thread while it waits for the runtime, whose
    // completion handlers then come on threads of its own. Qt, which would
    // have wanted a single-threaded apartment for OLE, warns that
    // OleInitialize failed; that costs this program nothing, as it uses
    // neither drag and drop nor the clipboard.
    throwIfFailed(RoInitialize(RO_INIT_MULTITHREADED), "RoInitialize");
}

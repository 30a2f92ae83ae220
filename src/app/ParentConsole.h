#pragma once

// The program is a GUI-subsystem executable on Windows: started from a
// terminal it has no console of its own, and every message went to the
// debugger only. When the parent has a console (`voltaro --install` typed at a
// prompt), the messages go there too. Call it first thing in main, before any
// message and before console handlers are registered (attaching resets them).
// A no-op where programs share their parent's terminal anyway.
void attachParentConsole();

#include "app/ParentConsole.h"

// A Linux program writes to the terminal it was started from already.
void attachParentConsole() { }

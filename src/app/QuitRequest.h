#pragma once

// Asks the Qt event loop to return, so the program tears down in order. Safe
// from any thread (a signal listener, a console handler); does nothing when
// there is no application object. Free of Qt in its interface, so the
// platform units that hear the requests need no Qt of their own.
void requestQuit();

#pragma once

#include "battery/IBatteryPlatform.h"

#include <windows.h>

// A failed Windows call. The code is the HRESULT; the text names the call and
// says what went wrong, in the platform's words where it left any.
class HResultError : public BatteryPlatformError
{
public:
    HResultError(HRESULT hr, const char *call);

    HRESULT hresult() const { return static_cast<HRESULT>(code()); }
};

// Raises HResultError for a failure code; success codes (S_FALSE too) pass.
void throwIfFailed(HRESULT hr, const char *call);

// Takes whatever error objects earlier calls left with this thread and drops
// them. Code that ignores a failure (the thread is the GUI thread; anything
// may run on it between two calls) leaves its object behind, and one of the
// same code would otherwise be reported as the next failure's cause.
void clearThreadErrors();

// Makes one runtime call, `makeCall` returning its HRESULT, on a thread with
// no error object left from before, and raises HResultError when it fails:
// the error object found then is that call's own.
template<typename Call>
void checkedCall(const char *call, Call &&makeCall)
{
    clearThreadErrors();
    throwIfFailed(makeCall(), call);
}

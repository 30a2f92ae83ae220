#pragma once

#include <cstdint>

// What the outcome of creating the program's named mutex says about other
// instances. Kept apart from the Windows call so the rule can be tested
// anywhere; the Windows unit checks that the codes match the system's.
namespace InstanceMutexRule {

constexpr uint32_t errorAccessDenied = 5;
constexpr uint32_t errorAlreadyExists = 183;

// `created`: the call returned a handle. `lastError`: GetLastError right after.
// An existing mutex is another instance's. So is one this caller may not open:
// a first instance with more rights (started elevated) made it, and the call
// fails with access denied instead of handing it out. Any other failure lets
// the program run as the only instance, as it always has.
constexpr bool anotherInstanceHolds(bool created, uint32_t lastError)
{
    return lastError == errorAlreadyExists || (!created && lastError == errorAccessDenied);
}

} // namespace InstanceMutexRule

#pragma once

#include "battery/IBatteryPlatform.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// A reading pass waits, on the GUI thread, for the platform's asynchronous
// operations. A service that never answers (a hung battery driver, a busy
// device broker) must not stop the program with it, so every wait ends at a
// deadline: the operation is cancelled and the pass fails with
// OperationTimedOut, which the battery model treats as any failed pass.

// The completion notice shared by the waiting thread and the platform's
// notifier. Either side may be the last to let it go: a notice can come after
// the waiter has given up.
class CompletionNotice
{
public:
    // From any thread, any number of times.
    void complete();
    // True when complete() came before `deadline`.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex m_mutex;
    std::condition_variable m_completed;
    bool m_done = false;
};

// One asynchronous platform operation, as the wait sees it.
class IPendingOperation
{
public:
    virtual ~IPendingOperation() = default;
    // True when it has completed already, so there is nothing to wait for.
    virtual bool hasCompleted() = 0;
    // Has `notice` completed, on any thread, when the operation ends however
    // it ends; at once when it ended since hasCompleted() was asked.
    virtual void notifyOnCompletion(std::shared_ptr<CompletionNotice> notice) = 0;
    // Asks the operation to stop. Failures are the operation's own affair:
    // the pass has given up on it already.
    virtual void cancel() = 0;
};

// A wait that reached its deadline. The code is the platform's "timed out"
// (HRESULT_FROM_WIN32(ERROR_TIMEOUT)).
class OperationTimedOut : public BatteryPlatformError
{
public:
    static constexpr int32_t timeoutCode = static_cast<int32_t>(0x800705B4u);
    OperationTimedOut(const std::string &call, std::chrono::milliseconds limit);
};

// How long one operation may take. Battery enumeration and lookups answer in
// tens of milliseconds; five seconds is a service that is stuck.
constexpr std::chrono::milliseconds operationTimeLimit {5000};

// Returns once the operation has completed, however it completed (its results
// then say how), or cancels it and throws OperationTimedOut when `limit`
// passes first. `call` names the operation in the error.
void awaitCompletion(IPendingOperation &operation, std::chrono::milliseconds limit, const std::string &call);

/*
 * Waits, up to a deadline, for one asynchronous platform operation. awaitCompletion hands the
 * operation a shared CompletionNotice and blocks on it; complete() may come from any thread.
 */
#include "battery/BoundedWait.h"

void CompletionNotice::complete()
{
    {
        // Setting the flag under the lock keeps a waiter from checking it and then missing the
        // notification.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_completed.notify_all();
}

bool CompletionNotice::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate ignores spurious wakeups and returns true at once when complete() came first.
    return m_completed.wait_until(lock, deadline, [this] { return m_done; });
}

OperationTimedOut::OperationTimedOut(const std::string &call, std::chrono::milliseconds limit)
    : BatteryPlatformError(
        call + " did not finish within " + std::to_string(limit.count()) + " ms and was cancelled", timeoutCode)
{ }

void awaitCompletion(IPendingOperation &operation, std::chrono::milliseconds limit, const std::string &call)
{
    // The deadline runs from before the handler is registered, so a slow
    // registration counts against it too.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (operation.hasCompleted())
        return;

    // Shared, so the notifier can still complete it after this function has thrown.
    const auto notice = std::make_shared<CompletionNotice>();
    operation.notifyOnCompletion(notice);
    if (notice->waitUntil(deadline))
        return;

    // Cancelled before throwing, so the abandoned operation is asked to stop.
    operation.cancel();
    throw OperationTimedOut(call, limit);
}

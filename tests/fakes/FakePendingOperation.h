#pragma once

#include "battery/BoundedWait.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// An asynchronous platform operation whose ending a test chooses: done before
// anyone asks, done the moment a handler is registered, done later on a thread
// of its own, or never (a hung service).
class FakePendingOperation : public IPendingOperation
{
public:
    enum class Ending {
        AlreadyDone,
        DoneOnRegistration,
        DoneLater,
        Never,
    };

    explicit FakePendingOperation(Ending ending, std::chrono::milliseconds after = std::chrono::milliseconds(0))
        : m_ending(ending)
        , m_after(after)
    { }

    ~FakePendingOperation() override
    {
        if (m_finisher.joinable())
            m_finisher.join();
    }

    bool hasCompleted() override { return m_ending == Ending::AlreadyDone; }

    void notifyOnCompletion(std::shared_ptr<CompletionNotice> notice) override
    {
        ++registrations;
        if (m_ending == Ending::DoneOnRegistration)
            notice->complete();
        else if (m_ending == Ending::DoneLater)
            // The platform's thread holds the notice as long as it needs it,
            // which may be past the waiter's deadline.
            m_finisher = std::thread([notice, after = m_after] {
                std::this_thread::sleep_for(after);
                notice->complete();
            });
    }

    void cancel() override { ++cancels; }

    // Lets a late completion run to its end.
    void finish()
    {
        if (m_finisher.joinable())
            m_finisher.join();
    }

    std::atomic<int> registrations {0};
    std::atomic<int> cancels {0};

private:
    const Ending m_ending;
    const std::chrono::milliseconds m_after;
    std::thread m_finisher;
};

#pragma once

#include "openvr/RepeatingFailure.h"

#include <openvr.h>

#include <string>
#include <utility>

// A value the program wants the runtime to hold, driven there until a call
// takes it: what was asked stays pending through refusals, and a run of
// refusals is logged once when it starts and once when it ends.
template<class T>
class PendingCall
{
public:
    PendingCall(const char *call, T initial)
        : m_value(std::move(initial))
        , m_failure(call)
    { }

    void ask(T value)
    {
        m_value = std::move(value);
        m_pending = true;
    }
    // Asks again for the value already held.
    void askAgain() { m_pending = true; }

    const T &value() const { return m_value; }
    bool isPending() const { return m_pending; }

    // Makes the call if something is pending. `call` takes the value and
    // returns the runtime's answer; `report` writes the first failure of a run.
    // True when the call took effect now.
    template<class Call, class Report>
    bool apply(const std::string &overlayName, Call &&call, Report &&report)
    {
        if (!m_pending)
            return false;
        const vr::EVROverlayError error = call(m_value);
        if (error != vr::VROverlayError_None) {
            if (m_failure.failed())
                report(error);
            return false;
        }
        m_failure.succeeded(overlayName);
        m_pending = false;
        return true;
    }

private:
    T m_value;
    bool m_pending = false;
    RepeatingFailure m_failure;
};

/*
 * Paces frame requests for one overlay so that at most one is outstanding at a time, spaced at
 * least kRequestIntervalMs apart. Each arriving frame raises the held submit count and triggers
 * the next request.
 */
#include "FrameFeed.h"

#include "Runtime.h"

namespace vrsim {

namespace {

// 1000 / 30 rounds down to 33 ms, which would allow about 30.3 requests a second; adding 1 gives
// 34 ms, keeping the rate below kMaxFramesPerSecond.
constexpr qint64 kRequestIntervalMs = 1000 / FrameFeed::kMaxFramesPerSecond + 1;

} // namespace

FrameFeed::FrameFeed(Runtime &runtime, QObject *parent)
    : QObject(parent)
    , m_runtime(runtime)
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &FrameFeed::request);
    connect(&m_runtime, &Runtime::frameArrived, this, &FrameFeed::receive);
    connect(&m_runtime, &Runtime::overlayRemoved, this, &FrameFeed::forget);
}

void FrameFeed::follow(quint64 handle)
{
    // Following the same overlay again keeps its held submit count and any request still out.
    if (handle == m_handle)
        return;
    m_handle = handle;
    m_requested = false;
    m_heldSubmits = 0;
    m_next.stop();
    request();
}

void FrameFeed::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        request();
    else
        m_next.stop();
}

void FrameFeed::request()
{
    if (!m_active || m_handle == 0 || m_requested || m_next.isActive())
        return;
    // Too soon after the last request: the single-shot timer calls request() again when the rest
    // of the interval has passed.
    if (m_sinceRequest.isValid() && m_sinceRequest.elapsed() < kRequestIntervalMs) {
        m_next.start(static_cast<int>(kRequestIntervalMs - m_sinceRequest.elapsed()));
        return;
    }
    m_requested = true;
    m_sinceRequest.start();
    m_runtime.wantFrame(m_handle, m_heldSubmits);
}

void FrameFeed::receive(quint64 handle, const QImage &image, quint64 submits)
{
    // Frames a snapshot asked for count too: the application has answered every request so far.
    if (handle != m_handle)
        return;
    m_requested = false;
    m_heldSubmits = submits;
    emit frameArrived(image);
    request();
}

void FrameFeed::forget(quint64 handle)
{
    if (handle == m_handle)
        follow(0);
}

} // namespace vrsim

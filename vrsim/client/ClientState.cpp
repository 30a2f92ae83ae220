/*
 * Keeps the application-side copy of what the runtime pushes: the overlays this program created,
 * each with its own event queue, a system event queue, the dashboard flag, the armed-failure mask
 * and pending frame requests. Decoded runtime pushes arrive through the apply() overloads, and
 * syncReply() reports each overlay's submit count and texture size back for a Sync. The overlay
 * list and the queues are guarded by `mutex`, which find() expects its callers to hold.
 */
#include "ClientState.h"

#include "ApiMethod.h"

namespace vrsim {

namespace {

// A program that stops polling must not make the runtime's pushes grow without bound.
constexpr size_t kMaxQueuedEvents = 1024;

} // namespace

void EventQueue::push(const vr::VREvent_t &event, int64_t nowNs)
{
    // When full, the oldest event is dropped to make room, so with 1024 queued a push leaves the
    // size at 1024.
    if (m_events.size() >= kMaxQueuedEvents)
        m_events.pop_front();
    m_events.push_back({event, nowNs});
}

bool EventQueue::pop(vr::VREvent_t &event)
{
    if (m_events.empty())
        return false;
    const QueuedEvent &front = m_events.front();
    event = front.event;
    // The age runs from the arrival time stamped by push(): an event that arrived 1.5e9 ns ago
    // reports 1.5 seconds.
    event.eventAgeSeconds = static_cast<float>(static_cast<double>(monotonicNs() - front.arrivedNs) * 1e-9);
    m_events.pop_front();
    return true;
}

void ClientState::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Clearing the overlays makes their handles unknown to find(), so later pushes naming them are
    // dropped.
    overlays.clear();
    systemEvents.clear();
    timing = DisplayTiming();
    dashboardVisible = false;
    armedFailures = 0;
    framesWanted = false;
}

LocalOverlay *ClientState::find(vr::VROverlayHandle_t handle)
{
    // The invalid handle marks the system queue, never an overlay.
    if (handle == vr::k_ulOverlayHandleInvalid)
        return nullptr;
    for (LocalOverlay &overlay : overlays) {
        if (overlay.handle == handle)
            return &overlay;
    }
    return nullptr;
}

void ClientState::addOverlay(vr::VROverlayHandle_t handle, bool dashboard, bool visible)
{
    LocalOverlay overlay;
    overlay.handle = handle;
    overlay.dashboard = dashboard;
    overlay.visible = visible;
    overlays.push_back(std::move(overlay));
}

void ClientState::apply(const msg::Event &push)
{
    // Every push fills the mouse fields from x, y and button, whatever its event type.
    vr::VREvent_t event {};
    event.eventType = push.eventType;
    event.trackedDeviceIndex = push.device;
    event.data.mouse.x = static_cast<float>(push.x);
    event.data.mouse.y = static_cast<float>(push.y);
    event.data.mouse.button = push.button;
    // The arrival time is taken before waiting on the lock, so time spent waiting counts toward
    // the event's age.
    const int64_t now = monotonicNs();
    std::lock_guard<std::mutex> lock(mutex);
    if (push.handle == vr::k_ulOverlayHandleInvalid) {
        systemEvents.push(event, now);
    } else if (LocalOverlay *overlay = find(push.handle)) {
        overlay->events.push(event, now);
    }
}

void ClientState::apply(const msg::DashboardState &push)
{
    dashboardVisible = push.open;
}

void ClientState::apply(const msg::OverlayVisibility &push)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (LocalOverlay *overlay = find(push.handle))
        overlay->visible = push.visible;
}

void ClientState::apply(const msg::ArmedFailures &push)
{
    armedFailures = push.mask;
}

void ClientState::apply(const msg::WantFrame &push)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Example: with a last texture, submits 7 and heldSubmits 5, the last texture answers at once;
    // with heldSubmits 7, the request waits for the next submit; heldSubmits 0 takes any texture
    // already submitted.
    if (LocalOverlay *overlay = find(push.handle)) {
        overlay->frameWanted = true;
        // A request that another one left standing keeps its claim on the last texture.
        if (overlay->lastTexture != 0 && overlay->submits > push.heldSubmits)
            overlay->serveFromLastTexture = true;
        if (overlay->serveFromLastTexture)
            framesWanted = true;
    }
}

msg::SyncReply ClientState::syncReply()
{
    msg::SyncReply reply;
    std::lock_guard<std::mutex> lock(mutex);
    // One entry per overlay, in creation order.
    reply.overlays.reserve(overlays.size());
    for (const LocalOverlay &overlay : overlays)
        reply.overlays.push_back({overlay.handle, overlay.submits, overlay.textureWidth, overlay.textureHeight});
    return reply;
}

} // namespace vrsim

#include "openvr/OpenVR_InputRenderer.h"

#include "openvr/OpenVR_System.h"

#include <QDebug>

#include <algorithm>

OpenVR_InputRenderer::OpenVR_InputRenderer(std::string name, std::string key, const char *createCall)
    : m_name(std::move(name))
    , m_key(std::move(key))
    , m_createFailure(createCall)
{
    if (!OpenVR_System::instance().isInitialized())
        qWarning() << "InputRenderer created before OpenVR was initialized";
}

bool OpenVR_InputRenderer::pollEvent(OverlayMouseEvent &event)
{
    // The accessor is null once the runtime has been shut down; from then on
    // the overlay is simply quiet.
    vr::IVROverlay *overlay = vr::VROverlay();
    if (!overlay)
        return false;

    vr::VREvent_t vrEvent;
    while (overlay->PollNextOverlayEvent(m_handle, &vrEvent, sizeof(vrEvent))) {
        // Coordinates and button are copied whatever the event is, as a skipped
        // event leaves them in the record too.
        event.x = vrEvent.data.mouse.x;
        event.y = m_mouseYFromBottom ? m_mouseScaleHeight - vrEvent.data.mouse.y : vrEvent.data.mouse.y;
        switch (vrEvent.data.mouse.button) {
        case vr::VRMouseButton_Left:
            event.button = 0;
            break;
        case vr::VRMouseButton_Right:
            event.button = 1;
            break;
        case vr::VRMouseButton_Middle:
            event.button = 3;
            break;
        default:
            break;
        }

        switch (vrEvent.eventType) {
        case vr::VREvent_MouseMove:
            event.kind = 0;
            return true;
        case vr::VREvent_MouseButtonDown:
            event.kind = 2;
            return true;
        case vr::VREvent_MouseButtonUp:
            event.kind = 1;
            return true;
        case vr::VREvent_OverlayShown:
            askWhetherSeen();
            break;
        default:
            break; // not a mouse event: take the next one
        }
    }
    return false;
}

void OpenVR_InputRenderer::discardEvents()
{
    vr::IVROverlay *overlay = vr::VROverlay();
    if (!overlay)
        return;
    vr::VREvent_t vrEvent;
    while (overlay->PollNextOverlayEvent(m_handle, &vrEvent, sizeof(vrEvent))) { }
    // A shown event may have gone with the rest.
    askWhetherSeen();
}

void OpenVR_InputRenderer::create()
{
    vr::IVROverlay *overlay = vr::VROverlay();
    const vr::EVROverlayError error = overlay ? createInRuntime(overlay) : vr::VROverlayError_RequestFailed;
    if (error != vr::VROverlayError_None) {
        if (m_createFailure.failed())
            reportCreateError(error);
        // A runtime that is still starting gets a moment; one that keeps
        // refusing is asked less often, but never so rarely that the panel
        // stays away for long once it would work.
        m_nextCreateAttempt.setRemainingTime(m_createRetryMs);
        m_createRetryMs = std::min(m_createRetryMs * 2, maxCreateRetryMs);
        return;
    }
    m_created = true;
    askWhetherSeen();
    m_createFailure.succeeded(m_name);
    onCreated();
    // Whatever was asked while there was no overlay: the setters kept it
    // pending without calling the runtime.
    applyPending(overlay);
}

void OpenVR_InputRenderer::tick()
{
    if (!m_created) {
        if (m_nextCreateAttempt.hasExpired())
            create();
        return;
    }
    if (!hasPendingCalls())
        return;
    if (vr::IVROverlay *overlay = vr::VROverlay())
        applyPending(overlay);
}

bool OpenVR_InputRenderer::hasPendingCalls() const
{
    return !m_created || (m_texture.isPending() && !isHiddenOnRequest()) || m_mouseScale.isPending()
        || m_width.isPending() || m_alpha.isPending() || hasOwnPending();
}

void OpenVR_InputRenderer::applyPending(vr::IVROverlay *overlay)
{
    applyMouseScale(overlay);
    applyWidth(overlay);
    applyAlpha(overlay);
    applyOwnPending(overlay);
    applyTexture(overlay);
}

template<class T>
void OpenVR_InputRenderer::ask(PendingCall<T> &call, T value, void (OpenVR_InputRenderer::*apply)(vr::IVROverlay *))
{
    call.ask(std::move(value));
    if (!m_created)
        return;
    if (vr::IVROverlay *overlay = vr::VROverlay())
        (this->*apply)(overlay);
}

void OpenVR_InputRenderer::setTexture(uint32_t textureId)
{
    m_hasTexture = true;
    // A new picture is worth one question.
    askWhetherSeen();
    ask(m_texture, textureId, &OpenVR_InputRenderer::applyTexture);
}

void OpenVR_InputRenderer::resubmitTexture()
{
    if (m_hasTexture)
        m_texture.askAgain();
    askWhetherSeen();
}

void OpenVR_InputRenderer::applyTexture(vr::IVROverlay *overlay)
{
    if (!m_created || !m_texture.isPending() || isHiddenOnRequest())
        return;
    // Nobody sees the overlay: submitting would only cost the runtime a copy.
    // The texture stays pending and goes over once someone can see it. Told
    // so, the overlay does not ask again on every tick (with a real runtime,
    // two calls into another process, 50 times a second while the dashboard
    // is closed): the runtime's shown event ends the wait, and the occasional
    // question covers a shown event that never came.
    if (!m_unseenUntil.hasExpired())
        return;
    if (!overlay->IsDashboardVisible() && !overlay->IsOverlayVisible(m_handle)) {
        m_unseenUntil.setRemainingTime(unseenRecheckMs);
        return;
    }

    m_texture.apply(
        m_name,
        [&](uint32_t id) {
            vr::Texture_t texture;
            texture.handle = reinterpret_cast<void *>(static_cast<uintptr_t>(id));
            texture.eType = vr::TextureType_OpenGL;
            texture.eColorSpace = vr::ColorSpace_Auto;
            return overlay->SetOverlayTexture(m_handle, &texture);
        },
        [&](vr::EVROverlayError error) {
            qDebug() << "Error setting overlay texture, name=" << m_name.c_str() << "Texture=" << m_texture.value()
                     << " error=" << static_cast<int>(error);
        });
}

void OpenVR_InputRenderer::setMouseScale(int32_t width, int32_t height)
{
    ask(m_mouseScale, vr::HmdVector2_t {{static_cast<float>(width), static_cast<float>(height)}},
        &OpenVR_InputRenderer::applyMouseScale);
}

void OpenVR_InputRenderer::applyMouseScale(vr::IVROverlay *overlay)
{
    const bool applied = m_mouseScale.apply(
        m_name, [&](vr::HmdVector2_t scale) { return overlay->SetOverlayMouseScale(m_handle, &scale); },
        [&](vr::EVROverlayError) {
            qCritical() << "Error in SetOverlayMouseScale(), m_handle=" << static_cast<quint64>(m_handle);
        });
    if (applied)
        m_mouseScaleHeight = m_mouseScale.value().v[1];
}

void OpenVR_InputRenderer::setWidthInMeters(float width)
{
    ask(m_width, width, &OpenVR_InputRenderer::applyWidth);
}

void OpenVR_InputRenderer::applyWidth(vr::IVROverlay *overlay)
{
    m_width.apply(
        m_name, [&](float width) { return overlay->SetOverlayWidthInMeters(m_handle, width); },
        [&](vr::EVROverlayError error) {
            qWarning() << "Error (" << static_cast<int>(error) << ") setting overlay width, name:" << m_name.c_str();
        });
}

void OpenVR_InputRenderer::setAlpha(float alpha)
{
    ask(m_alpha, alpha, &OpenVR_InputRenderer::applyAlpha);
}

void OpenVR_InputRenderer::applyAlpha(vr::IVROverlay *overlay)
{
    m_alpha.apply(
        m_name, [&](float alpha) { return overlay->SetOverlayAlpha(m_handle, alpha); },
        [&](vr::EVROverlayError error) {
            qWarning() << "Error (" << static_cast<int>(error) << ") setting overlay alpha, name:" << m_name.c_str();
        });
}

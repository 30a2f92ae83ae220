/*
 * Sets up the battery monitor's two VR panels, the dashboard and the alert. Each is a pipeline of
 * an overlay and a QML window, driven by a controller from the panel's overlay model, and both
 * windows share one battery model. The constructor registers the application with the VR system as
 * an overlay application before anything is built. start builds both pipelines, stop deletes their
 * controllers, and the destructor drops the models and deletes any controllers left. Each
 * controller is held through a raw pointer, so replacing one deletes the old one.
 */
#include "feature/BatteryMonitorFeature.h"

#include "base/Panels.h"
#include "openvr/ApplicationIdentity.h"
#include "openvr/OpenVR_Dashboard.h"
#include "openvr/OpenVR_Overlay.h"
#include "openvr/OpenVR_System.h"
#include "openvr/VROverlayController.h"
#include "qml/QmlBatteryAlert.h"
#include "qml/QmlBatteryAlertModel.h"
#include "qml/QmlBatteryDashboard.h"
#include "qml/QmlBatteryDashboardModel.h"
#include "render/QTTextureView.h"
#include "render/SharedOpenGLContext.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

namespace {
// A panel's pipeline: the window renders the document into a texture view,
// the overlay shows that texture and brings the wearer's pointer back, and
// the controller drives both from the panel's model.
template<class Overlay>
VROverlayController *buildPipeline(
    std::shared_ptr<Overlay> overlay, std::shared_ptr<QmlWindow> window, std::shared_ptr<IOverlayModel> model)
{
    // Every texture view renders through the one shared OpenGL context.
    auto textureView = std::make_shared<QTTextureView>(SharedOpenGLContext::instance().context());
    // The document is loaded before the window is handed to the view.
    window->load();
    textureView->attachWindow(std::move(window));
    // The same overlay fills both of the controller's overlay parameters. The caller owns the
    // returned controller and must delete it.
    return new VROverlayController(overlay, overlay, textureView, std::move(model));
}
} // namespace

BatteryMonitorFeature::BatteryMonitorFeature(std::shared_ptr<IBatteryModel> batteryModel,
    std::shared_ptr<IOverlayModel> alertModel, std::shared_ptr<IOverlayModel> dashboardModel)
    : m_alertModel(std::move(alertModel))
    , m_dashboardModel(std::move(dashboardModel))
    , m_batteryModel(std::move(batteryModel))
{
    // Runs once for each feature, before start builds any overlay.
    OpenVR_System::instance().init(
        vr::VRApplication_Overlay, ApplicationIdentity::manifestFileName, ApplicationIdentity::applicationKey, false);
}

BatteryMonitorFeature::~BatteryMonitorFeature()
{
    m_batteryModel.reset();
    delete m_alertController;
    delete m_dashboardController;
    m_dashboardModel.reset();
    m_alertModel.reset();
}

void BatteryMonitorFeature::start()
{
    if (!m_started)
        m_started = true;
    // Both pipelines are built on every call. Each build deletes the controller it replaces, so a
    // second start swaps the controllers rather than leaking them.
    buildDashboardPipeline();
    buildAlertPipeline();
}

void BatteryMonitorFeature::stop()
{
    // A stop before any start, or a second stop, does nothing.
    if (!m_started)
        return;
    delete m_dashboardController;
    // Nulling the pointers means the destructor's later delete acts on null and frees nothing
    // twice.
    m_dashboardController = nullptr;
    delete m_alertController;
    m_alertController = nullptr;
    m_started = false;
}

void BatteryMonitorFeature::buildDashboardPipeline()
{
    const std::shared_ptr<IOxaSettings> settings = openSettings();
    // The icon and title are read from settings each time this pipeline is built, so a rebuild
    // picks up changed values.
    const std::string icon = Settings::read(settings, SettingsKeys::dashboardIcon).toString().toStdString();
    const std::string title = Settings::read(settings, SettingsKeys::dashboardTitle).toString().toStdString();

    auto overlay = std::make_shared<OpenVR_Dashboard>(title, Panels::dashboard.overlayKey, icon);
    auto window = std::make_shared<QmlBatteryDashboard>(std::make_shared<QmlBatteryDashboardModel>(), m_batteryModel);
    VROverlayController *controller = buildPipeline(std::move(overlay), std::move(window), m_dashboardModel);
    // The new controller is complete before the old one is deleted; when there is no old one yet,
    // deleting null does nothing.
    delete m_dashboardController;
    m_dashboardController = controller;
}

void BatteryMonitorFeature::buildAlertPipeline()
{
    // The alert follows the dashboard's pattern without reading settings: its key and name come
    // from the panel table.
    auto overlay = std::make_shared<OpenVR_Overlay>(Panels::alert.overlayKey, Panels::alert.overlayName);
    auto window = std::make_shared<QmlBatteryAlert>(std::make_shared<QmlBatteryAlertModel>(), m_batteryModel);
    VROverlayController *controller = buildPipeline(std::move(overlay), std::move(window), m_alertModel);
    delete m_alertController;
    m_alertController = controller;
}

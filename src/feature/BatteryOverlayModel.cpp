#include "feature/BatteryOverlayModel.h"

#include "base/Panels.h"
#include "settings/Settings.h"
#include "settings/SettingsChangeWatch.h"
#include "settings/SettingsKeys.h"

BatteryOverlayModel::BatteryOverlayModel(std::shared_ptr<IBatteryModel> batteryModel)
    : m_batteryModel(std::move(batteryModel))
{ }

BatteryOverlayModel::~BatteryOverlayModel() = default;

bool BatteryOverlayModel::anyLevelAtOrBelow(int32_t threshold)
{
    const BatteryLevels levels = m_batteryModel->currentLevels();
    return levels.left <= threshold || levels.right <= threshold || levels.center <= threshold
        || levels.aggregate <= threshold;
}

const BatteryOverlayModel::AlertSettings &BatteryOverlayModel::currentSettings()
{
    if (!m_store) {
        // Without a factory there is nothing to keep; one may exist by the next call.
        m_store = openSettings();
        if (!m_store) {
            m_settings = AlertSettings();
            return m_settings;
        }
        m_watch = std::make_unique<SettingsChangeWatch>(m_store->fileName());
    }

    switch (m_watch->takeChange()) {
    case SettingsChangeWatch::Change::None:
        break;
    case SettingsChangeWatch::Change::OnDisk:
        // A store reads its file only when told to. A file that went, or lost
        // keys, is put back with the values in force: read as it is, it would
        // switch the alert off.
        Settings::refresh(m_store);
        readSettings();
        break;
    case SettingsChangeWatch::Change::Written:
        // Stores over one file share its values in this process.
        readSettings();
        break;
    }
    return m_settings;
}

void BatteryOverlayModel::readSettings()
{
    ++m_reads;
    AlertSettings s;
    s.enable = Settings::read(m_store, SettingsKeys::enableHUD).toBool();
    s.critical = Settings::read(m_store, SettingsKeys::criticalThreshold).toInt();
    s.warning = Settings::read(m_store, SettingsKeys::warningThreshold).toInt();
    // A negative time would hide the warning as soon as it shows.
    s.duration = Settings::readFloat(m_store, SettingsKeys::duration, 0.0f);
    s.fadeOutDuration = Settings::readFloat(m_store, SettingsKeys::fadeOutDuration);
    s.maxAlpha = Settings::readFloat(m_store, SettingsKeys::maxAlpha);
    s.xPos = Settings::readFloat(m_store, SettingsKeys::positionX);
    s.yPos = Settings::readFloat(m_store, SettingsKeys::positionY);
    s.distance = Settings::readFloat(m_store, SettingsKeys::distance);
    s.interpolationSpeed = Settings::readFloat(m_store, SettingsKeys::interpolationSpeed);
    s.scale = Settings::readFloat(m_store, SettingsKeys::scale);
    m_settings = s;
}

OverlaySettings BatteryOverlayModel::getSettings()
{
    const AlertSettings &settings = currentSettings();

    OverlaySettings result;
    result.isVisible = settings.enable && anyLevelAtOrBelow(settings.warning);
    result.isPermanent = settings.enable && anyLevelAtOrBelow(settings.critical);
    result.duration = settings.duration;
    result.fadeOutDuration = settings.fadeOutDuration;
    result.maxAlpha = settings.maxAlpha;
    result.xPos = settings.xPos;
    result.yPos = settings.yPos;
    result.distance = settings.distance;
    result.interpolationSpeed = settings.interpolationSpeed;
    result.pixelWidth = Panels::alert.pixelWidth;
    result.pixelHeight = Panels::alert.pixelHeight;
    result.updateIntervalMs = 20.0f;
    result.scale = settings.scale;
    return result;
}

/*
 * Builds the dashboard panel's overlay record once, in the constructor, and hands out a copy of it
 * on each request.
 */
#include "feature/BatteryDashboardModel.h"

#include "base/Panels.h"

BatteryDashboardModel::BatteryDashboardModel()
{
    m_settings.isVisible = true;
    m_settings.isPermanent = true;
    m_settings.duration = 0.0f;
    m_settings.fadeOutDuration = 0.0f;
    m_settings.maxAlpha = 1.0f;
    m_settings.interpolationSpeed = 0.0f;
    m_settings.xPos = 0.0f;
    m_settings.yPos = 0.0f;
    m_settings.distance = 0.0f;
    // The pixel size comes from the shared panel table, so this record agrees with every other
    // user of Panels::dashboard.
    m_settings.pixelWidth = Panels::dashboard.pixelWidth;
    m_settings.pixelHeight = Panels::dashboard.pixelHeight;
    m_settings.scale = 3.0f;
    m_settings.updateIntervalMs = 20.0f;
}

OverlaySettings BatteryDashboardModel::getSettings()
{
    // Nothing changes the record after construction, so every call returns the same values.
    return m_settings;
}

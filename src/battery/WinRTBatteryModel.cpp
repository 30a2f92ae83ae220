#include "battery/WinRTBatteryModel.h"

#include "battery/BatteryListing.h"

#include <QDebug>
#include <QTimer>

WinRTBatteryModel::WinRTBatteryModel()
    : WinRTBatteryModel(createDefaultBatteryPlatform())
{ }

WinRTBatteryModel::WinRTBatteryModel(std::shared_ptr<IBatteryPlatform> platform)
    : m_platform(std::move(platform))
{
    // The first pass runs here, so a new model already holds a reading. If it
    // throws, the timer does not exist yet and nothing leaks.
    m_levels = readLevels();

    m_refreshTimer = new QTimer;
    m_refreshTimer->setInterval(refreshIntervalMs);
    m_refreshTimer->setSingleShot(false);
    connect(m_refreshTimer, &QTimer::timeout, this, &WinRTBatteryModel::refresh);
    m_refreshTimer->start();
}

WinRTBatteryModel::~WinRTBatteryModel()
{
    delete m_refreshTimer;
}

BatteryLevels WinRTBatteryModel::currentLevels()
{
    return m_levels;
}

void WinRTBatteryModel::refresh()
{
    // A failed pass keeps the previous snapshot whole. Log the change of state
    // only, not every 1.5 s while a battery service stays broken.
    try {
        m_levels = readLevels();
        if (m_failing) {
            qWarning() << "Battery readings recovered";
            m_failing = false;
        }
    } catch (const std::exception &error) {
        if (!m_failing) {
            qWarning() << "Battery reading failed, keeping the last levels:" << error.what();
            m_failing = true;
        }
    }
}

int32_t WinRTBatteryModel::chargePercent(IPlatformBattery &battery)
{
    return chargePercentOf(battery.report());
}

BatteryLevels WinRTBatteryModel::readLevels()
{
    return levelsOf(listBatteries(*m_platform));
}

/*
 * Gives the dashboard panel's window its pixel size, document and context name, copied field by
 * field from Panels::dashboard.
 */
#include "qml/QmlBatteryDashboardModel.h"

#include "base/Panels.h"

QmlWindowSettings QmlBatteryDashboardModel::windowSettings()
{
    QmlWindowSettings settings;
    settings.width = Panels::dashboard.pixelWidth;
    settings.height = Panels::dashboard.pixelHeight;
    settings.url = Panels::dashboard.document;
    settings.contextName = Panels::dashboard.contextName;
    return settings;
}

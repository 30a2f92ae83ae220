/*
 * Gives the alert panel's window its pixel size, document and context name, copied from
 * Panels::alert.
 */
#include "qml/QmlBatteryAlertModel.h"

#include "base/Panels.h"

QmlWindowSettings QmlBatteryAlertModel::windowSettings()
{
    QmlWindowSettings settings;
    settings.width = Panels::alert.pixelWidth;
    settings.height = Panels::alert.pixelHeight;
    settings.url = Panels::alert.document;
    settings.contextName = Panels::alert.contextName;
    return settings;
}

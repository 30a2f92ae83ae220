#pragma once

#include "qml/IQTWindowModel.h"

// The dashboard panel's window, as Panels::dashboard describes it.
class QmlBatteryDashboardModel : public IQTWindowModel
{
public:
    QmlWindowSettings windowSettings() override;
};

#pragma once

#include "qml/IQTWindowModel.h"

// The alert panel's window, as Panels::alert describes it.
class QmlBatteryAlertModel : public IQTWindowModel
{
public:
    QmlWindowSettings windowSettings() override;
};

#pragma once

#include "battery/linux/LinuxBattery.h"

#include <QHash>
#include <QString>
#include <QStringList>

// What one reading pass has read of the power-supply class: the battery
// entries its enumeration found, and each battery's reading, taken the first
// time the pass asks for it. A pass asks for every battery twice, for the
// aggregate and for the battery itself; reading it once halves the pass's
// system calls and gives both the same answer.
class PowerSupplyPass
{
public:
    // Enumerates the system's battery entries under root.
    explicit PowerSupplyPass(QString root);

    // In name order.
    const QStringList &names() const { return m_names; }
    bool contains(const QString &name) const { return m_names.contains(name); }
    // As the battery was when this pass first asked.
    PowerSupplyReading reading(const QString &name);

private:
    QString m_root;
    QStringList m_names;
    QHash<QString, PowerSupplyReading> m_readings;
};

/*
 * Enumerates the battery entries once, at construction, and caches each battery's first reading by
 * name. Later requests in the same pass get that reading unchanged.
 */
#include "battery/linux/PowerSupplyPass.h"

PowerSupplyPass::PowerSupplyPass(QString root)
    : m_root(std::move(root))
    , m_names(LinuxBattery::entryNames(m_root))
{ }

PowerSupplyReading PowerSupplyPass::reading(const QString &name)
{
    const auto known = m_readings.constFind(name);
    if (known != m_readings.constEnd())
        return *known;
    // read() takes the entry as it is now, and the stored copy is what every later call for this
    // name returns. A name outside the enumeration is read and cached too.
    const PowerSupplyReading fresh = LinuxBattery(m_root, name).read();
    m_readings.insert(name, fresh);
    return fresh;
}

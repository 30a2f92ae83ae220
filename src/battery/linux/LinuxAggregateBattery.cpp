#include "battery/linux/LinuxAggregateBattery.h"

#include "battery/linux/PowerSupplyPass.h"

#include <algorithm>
#include <limits>

namespace {

int rank(BatteryStatus status)
{
    switch (status) {
    case BatteryStatus::Charging:
        return 3;
    case BatteryStatus::Discharging:
        return 2;
    case BatteryStatus::Idle:
        return 1;
    case BatteryStatus::NotPresent:
        break;
    }
    return 0;
}

} // namespace

LinuxAggregateBattery::LinuxAggregateBattery(QString root, std::weak_ptr<PowerSupplyPass> pass)
    : m_root(std::move(root))
    , m_pass(std::move(pass))
{ }

std::string LinuxAggregateBattery::deviceId()
{
    // Shorter than 18 bytes: the aggregate never takes a place.
    return "AggregateBattery";
}

BatteryReport LinuxAggregateBattery::report()
{
    BatteryReport aggregate;
    int64_t full = 0;
    int64_t remaining = 0;
    int64_t shares = 0;
    int64_t count = 0;
    bool levelsKnown = true;
    bool allSized = true;

    std::shared_ptr<PowerSupplyPass> pass = m_pass.lock();
    if (!pass)
        pass = std::make_shared<PowerSupplyPass>(m_root);
    for (const QString &name : pass->names()) {
        const PowerSupplyReading battery = pass->reading(name);
        const BatteryReport &report = battery.report;
        if (report.status == BatteryStatus::NotPresent)
            continue;
        if (rank(report.status) > rank(aggregate.status))
            aggregate.status = report.status;
        // A battery whose level nobody knows might be the empty one: the
        // whole is unknown then, as that battery is.
        if (!report.fullChargeCapacityInMilliwattHours || !report.remainingCapacityInMilliwattHours) {
            levelsKnown = false;
            continue;
        }
        const int64_t batteryFull = *report.fullChargeCapacityInMilliwattHours;
        const int64_t batteryRemaining = *report.remainingCapacityInMilliwattHours;
        full += batteryFull;
        remaining += batteryRemaining;
        allSized = allSized && battery.hasEnergySize;
        ++count;
        if (batteryFull > 0)
            shares += std::clamp<int64_t>(batteryRemaining * shareScale / batteryFull, 0, shareScale);
    }

    if (aggregate.status == BatteryStatus::NotPresent || !levelsKnown)
        return aggregate;
    if (!allSized) {
        full = count * shareScale;
        remaining = shares;
    }
    // Each term fits 32 bits, so the 64-bit sums cannot overflow for any
    // plausible count of batteries; only the result must fit again.
    const int64_t limit = std::numeric_limits<int32_t>::max();
    if (full <= limit && remaining <= limit) {
        aggregate.fullChargeCapacityInMilliwattHours = static_cast<int32_t>(full);
        aggregate.remainingCapacityInMilliwattHours = static_cast<int32_t>(remaining);
    }
    return aggregate;
}

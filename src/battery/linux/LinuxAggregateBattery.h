#pragma once

#include "battery/IBatteryPlatform.h"

#include <QString>

#include <memory>

class PowerSupplyPass;

// The system's batteries under the root taken together, as the platform's
// aggregate battery: charging wins over discharging, which wins over idle.
// The capacities are the sums over the batteries that are present when every
// one of them gives energies; when one gives only its share (charge without a
// voltage, or a percentage), no weights are known and each battery counts
// alike. Within a reading pass it takes the batteries as that pass read them;
// outside one it enumerates afresh on every report.
class LinuxAggregateBattery : public IPlatformBattery
{
public:
    explicit LinuxAggregateBattery(QString root, std::weak_ptr<PowerSupplyPass> pass = {});

    std::string deviceId() override;
    BatteryReport report() override;

    // The scale of a report made of shares: a whole battery counts this much.
    static constexpr int32_t shareScale = 1000000;

private:
    QString m_root;
    std::weak_ptr<PowerSupplyPass> m_pass;
};

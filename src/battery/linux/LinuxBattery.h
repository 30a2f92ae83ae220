#pragma once

#include "battery/IBatteryPlatform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class PowerSupplyPass;

// One read of a battery entry: its report, and whether its capacities are
// energies, which add up with other batteries' in the aggregate. A level in
// charge units with no voltage to convert it, or in percent only, gives the
// battery's own share but no size to weigh it by.
struct PowerSupplyReading
{
    BatteryReport report;
    bool hasEnergySize = false;
};

// One battery entry of the kernel's power-supply class, read afresh on every
// call: a battery can be unplugged between two reports. While the reading pass
// that found it lasts, it reports what that pass read of it.
class LinuxBattery : public IPlatformBattery
{
public:
    LinuxBattery(QString root, QString name, std::weak_ptr<PowerSupplyPass> pass = {});

    // \\?\ACPI#PNP0C0A#<uid>#<name>: the ACPI unique id lands at byte 17, where
    // the reading logic looks for its placement character, as it does in the
    // identifiers Windows gives the same batteries. Without a uid the
    // identifier has a fixed non-placing character there.
    std::string deviceId() override;
    BatteryReport report() override;

    // The entry as it is now, whatever a pass read.
    PowerSupplyReading read() const;

    // The system's batteries under root, in name order: peripherals (scope
    // Device) and every other type of supply are left out.
    static QStringList entryNames(const QString &root);
    static bool isBatteryEntry(const QString &root, const QString &name);

private:
    // A level in one unit that both figures share.
    struct Level
    {
        int32_t full = 0;
        int32_t remaining = 0;
        bool isEnergy = false;
    };

    QByteArray attributePath(const char *attribute) const;
    std::optional<QByteArray> readAttribute(const char *attribute) const;
    std::optional<int64_t> readCount(const char *attribute) const;
    BatteryStatus readStatus() const;
    std::optional<Level> energyLevel(const QByteArray &energyFull) const;
    std::optional<Level> chargeLevel() const;
    std::optional<Level> percentLevel() const;

    QString m_name;
    // Only while the pass lasts; afterwards the battery reads afresh.
    std::weak_ptr<PowerSupplyPass> m_pass;
    // The entry's folder in the file system's encoding, as the reads take it.
    QByteArray m_folder;
};

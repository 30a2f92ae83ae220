#include "battery/linux/LinuxBattery.h"

#include "battery/linux/PowerSupplyEntry.h"
#include "battery/linux/PowerSupplyPass.h"
#include "battery/linux/SysfsAttribute.h"

#include <QFile>

#include <limits>

namespace {

constexpr char acpiBatteryPrefix[] = "\\\\?\\ACPI#PNP0C0A#";
static_assert(sizeof(acpiBatteryPrefix) - 1 == 17, "the uid must start at byte 17");

// Byte 17 of this prefix is 'y', so a battery without a uid never takes a
// place, whatever its entry is called.
constexpr char unplacedPrefix[] = "linux:power_supply/";
static_assert(sizeof(unplacedPrefix) - 1 > 17 && unplacedPrefix[17] == 'y', "byte 17 must not place");

std::optional<int32_t> toInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// Micro-units (µWh, µAh) in the thousandfold unit the report carries.
std::optional<int32_t> fromMicro(std::optional<int64_t> value)
{
    return value ? toInt32(*value / 1000) : std::nullopt;
}

} // namespace

LinuxBattery::LinuxBattery(QString root, QString name, std::weak_ptr<PowerSupplyPass> pass)
    : m_name(std::move(name))
    , m_pass(std::move(pass))
    , m_folder(QFile::encodeName(root + QLatin1Char('/') + m_name))
{ }

std::string LinuxBattery::deviceId()
{
    const std::string name = QFile::encodeName(m_name).toStdString();
    const std::optional<QByteArray> uid = readAttribute("device/uid");
    if (!uid)
        return unplacedPrefix + name;
    return acpiBatteryPrefix + uid->toStdString() + '#' + name;
}

BatteryReport LinuxBattery::report()
{
    if (const std::shared_ptr<PowerSupplyPass> pass = m_pass.lock())
        return pass->reading(m_name).report;
    return read().report;
}

PowerSupplyReading LinuxBattery::read() const
{
    PowerSupplyReading reading;
    reading.report.status = readStatus();
    if (reading.report.status == BatteryStatus::NotPresent)
        return reading;

    // Drivers report energy (µWh) or charge (µAh); never mix the two for one
    // battery, or the two figures would rest on different voltages. An
    // energy_full that is there but cannot be read still decides the units.
    std::optional<Level> level;
    const std::optional<QByteArray> energyFull = readAttribute("energy_full");
    if (energyFull || sysfsEntryExists(attributePath("energy_full")))
        level = energyFull ? energyLevel(*energyFull) : std::nullopt;
    else
        level = chargeLevel();
    // The driver's own percentage, for batteries that give nothing else (many
    // do) or whose figures make no sense.
    if (!level)
        level = percentLevel();
    if (!level)
        return reading;

    reading.report.fullChargeCapacityInMilliwattHours = level->full;
    reading.report.remainingCapacityInMilliwattHours = level->remaining;
    reading.hasEnergySize = level->isEnergy;
    return reading;
}

QStringList LinuxBattery::entryNames(const QString &root)
{
    QStringList names;
    for (const PowerSupplyEntry &entry : surveyPowerSupplies(root)) {
        if (entry.kind == PowerSupplyKind::SystemBattery)
            names.append(entry.name);
    }
    return names;
}

bool LinuxBattery::isBatteryEntry(const QString &root, const QString &name)
{
    return isPlainEntryName(name)
        && classifyPowerSupply(QFile::encodeName(root + QLatin1Char('/') + name)).kind
        == PowerSupplyKind::SystemBattery;
}

QByteArray LinuxBattery::attributePath(const char *attribute) const
{
    return m_folder + '/' + attribute;
}

std::optional<QByteArray> LinuxBattery::readAttribute(const char *attribute) const
{
    return readSysfsAttribute(attributePath(attribute));
}

std::optional<int64_t> LinuxBattery::readCount(const char *attribute) const
{
    const std::optional<QByteArray> text = readAttribute(attribute);
    return text ? parseSysfsCount(*text) : std::nullopt;
}

BatteryStatus LinuxBattery::readStatus() const
{
    // Only an explicit 0 hides a battery; many drivers have no such file.
    if (readCount("present") == 0)
        return BatteryStatus::NotPresent;

    const std::optional<QByteArray> status = readAttribute("status");
    if (!status)
        return BatteryStatus::NotPresent;
    if (*status == "Discharging")
        return BatteryStatus::Discharging;
    if (*status == "Charging")
        return BatteryStatus::Charging;
    if (*status == "Full" || *status == "Not charging" || *status == "Unknown")
        return BatteryStatus::Idle;
    return BatteryStatus::NotPresent;
}

std::optional<LinuxBattery::Level> LinuxBattery::energyLevel(const QByteArray &energyFull) const
{
    const std::optional<int32_t> full = fromMicro(parseSysfsCount(energyFull));
    const std::optional<int32_t> remaining = full ? fromMicro(readCount("energy_now")) : std::nullopt;
    if (!remaining)
        return std::nullopt;
    return Level {*full, *remaining, true};
}

std::optional<LinuxBattery::Level> LinuxBattery::chargeLevel() const
{
    const std::optional<int64_t> fullMicroampHours = readCount("charge_full");
    const std::optional<int64_t> nowMicroampHours = fullMicroampHours ? readCount("charge_now") : std::nullopt;
    if (!nowMicroampHours)
        return std::nullopt;

    // The battery's own share needs no voltage, the units cancel; only the
    // aggregate needs energies to add. The design voltage converts as the
    // kernel's own conversions do; a driver without it often has the maximum
    // design voltage, and failing both the present voltage still gives a
    // sound weight, if one that drifts with the load.
    int64_t microvolts = 0;
    for (const char *voltage : {"voltage_min_design", "voltage_max_design", "voltage_now"}) {
        microvolts = readCount(voltage).value_or(0);
        if (microvolts > 0)
            break;
    }
    if (microvolts == 0) {
        const std::optional<int32_t> full = fromMicro(fullMicroampHours);
        const std::optional<int32_t> remaining = fromMicro(nowMicroampHours);
        if (!full || !remaining)
            return std::nullopt;
        return Level {*full, *remaining, false};
    }

    // µAh × µV is 10^-12 Wh; a product beyond 64 bits is far beyond 32 bits of mWh.
    int64_t fullPicowattHours = 0;
    int64_t nowPicowattHours = 0;
    if (__builtin_mul_overflow(*fullMicroampHours, microvolts, &fullPicowattHours)
        || __builtin_mul_overflow(*nowMicroampHours, microvolts, &nowPicowattHours))
        return std::nullopt;
    const std::optional<int32_t> full = toInt32(fullPicowattHours / 1000000000);
    const std::optional<int32_t> remaining = toInt32(nowPicowattHours / 1000000000);
    if (!full || !remaining)
        return std::nullopt;
    return Level {*full, *remaining, true};
}

std::optional<LinuxBattery::Level> LinuxBattery::percentLevel() const
{
    const std::optional<int64_t> percent = readCount("capacity");
    if (!percent)
        return std::nullopt;
    // Above 100 reads as full, as energy_now above energy_full does.
    return Level {100, static_cast<int32_t>(std::min<int64_t>(*percent, 100)), false};
}

/*
 * Turns the platform's batteries into a listing, a snapshot and a text for the user. listBatteries
 * makes one reading pass: the aggregate battery first, then each enumerated device looked up by
 * its identifier, every report reduced to a whole percentage by chargePercentOf and every battery
 * placed by byte 17 of its own identifier. levelsOf folds a listing into BatteryLevels by place,
 * and describeBatteries runs a pass of its own and lays it out in columns, adding what the
 * platform skipped.
 */
#include "battery/BatteryListing.h"

#include <algorithm>
#include <sstream>

namespace {

// Any value the switch does not name, None included, falls through to "none".
const char *nameOf(BatteryPlace place)
{
    switch (place) {
    case BatteryPlace::Left:
        return "left";
    case BatteryPlace::Internal:
        return "internal";
    case BatteryPlace::Right:
        return "right";
    case BatteryPlace::None:
        break;
    }
    return "none";
}

const char *nameOf(BatteryStatus status)
{
    switch (status) {
    case BatteryStatus::Discharging:
        return "discharging";
    case BatteryStatus::Idle:
        return "idle";
    case BatteryStatus::Charging:
        return "charging";
    case BatteryStatus::NotPresent:
        break;
    }
    return "not present";
}

// Pads on the right only; text already as wide or wider comes back whole, so a long entry widens
// its row instead of being cut.
std::string padded(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

} // namespace

BatteryPlace placeOfBattery(const std::string &batteryId)
{
    // An identifier of 17 bytes or fewer has no byte 17, so it takes no place.
    if (batteryId.size() < 18)
        return BatteryPlace::None;
    switch (batteryId[17]) {
    case '1':
        return BatteryPlace::Internal;
    case '2':
        return BatteryPlace::Left;
    case '3':
        return BatteryPlace::Right;
    default:
        return BatteryPlace::None;
    }
}

int32_t chargePercentOf(const BatteryReport &report)
{
    // NotPresent or any other status gives 0, even when capacities were filled in.
    if (report.status != BatteryStatus::Discharging && report.status != BatteryStatus::Idle
        && report.status != BatteryStatus::Charging)
        return 0;
    if (!report.fullChargeCapacityInMilliwattHours || !report.remainingCapacityInMilliwattHours)
        return 0;

    const int32_t full = *report.fullChargeCapacityInMilliwattHours;
    const int32_t remaining = *report.remainingCapacityInMilliwattHours;
    // A zero full capacity would divide by zero.
    if (full == 0)
        return 0;

    // Multiplied before the division: remaining / full × 100 rounds 29 of 100
    // to 28.999999999999996, which truncates to 28. This way an exact
    // percentage stays exact, and the quotient of two 32-bit values is never
    // rounded up to the next whole number.
    double percent = static_cast<double>(remaining) * 100.0 / static_cast<double>(full);
    // Over-full and negative readings are clamped: remaining 52000 of full 50000 gives 104, then
    // 100; a negative remaining gives 0.
    percent = std::max(percent, 0.0);
    percent = std::min(percent, 100.0);
    return static_cast<int32_t>(percent); // truncates: 99.9 % is not full
}

BatteryListing listBatteries(IBatteryPlatform &platform)
{
    const std::string selector = platform.deviceSelector();
    const std::unique_ptr<IDeviceList> devices = platform.findAllDevices(selector);

    BatteryListing listing;
    // Without an aggregate battery the listing keeps 0 % and NotPresent.
    if (std::unique_ptr<IPlatformBattery> aggregate = platform.aggregateBattery()) {
        const BatteryReport report = aggregate->report();
        listing.aggregatePercent = chargePercentOf(report);
        listing.aggregateStatus = report.status;
    }

    // The list is walked only now, after the aggregate battery, one device at a
    // time: the order in which the runtime's calls are made on Windows.
    const uint32_t count = devices ? devices->size() : 0;
    // A null device list counts as empty, leaving only the aggregate.
    for (uint32_t index = 0; index < count; ++index) {
        ListedBattery listed;
        listed.deviceId = devices->deviceId(index);
        std::unique_ptr<IPlatformBattery> battery = platform.batteryFromId(listed.deviceId);
        // A device with no battery behind it is dropped from the listing without a trace.
        if (!battery)
            continue;
        const BatteryReport report = battery->report();
        listed.percent = chargePercentOf(report);
        listed.status = report.status;
        listed.batteryId = battery->deviceId();
        // The place comes from the battery's own identifier, not the enumeration's.
        listed.place = placeOfBattery(listed.batteryId);
        listing.batteries.push_back(std::move(listed));
    }
    return listing;
}

BatteryLevels levelsOf(const BatteryListing &listing)
{
    BatteryLevels levels;
    levels.aggregate = listing.aggregatePercent;
    // A later battery in the same place overwrites an earlier one; unplaced batteries change
    // nothing.
    for (const ListedBattery &battery : listing.batteries) {
        switch (battery.place) {
        case BatteryPlace::Internal:
            levels.center = battery.percent;
            break;
        case BatteryPlace::Left:
            levels.left = battery.percent;
            break;
        case BatteryPlace::Right:
            levels.right = battery.percent;
            break;
        case BatteryPlace::None:
            break;
        }
    }
    // No remaining time is worked out here, whatever the listing holds.
    levels.remainingTimeSeconds = -1;
    return levels;
}

std::string describeBatteries(IBatteryPlatform &platform)
{
    const BatteryListing listing = listBatteries(platform);
    std::ostringstream text;
    text << "Batteries:\n";
    if (listing.batteries.empty())
        text << "  none found\n";
    // The first column is as wide as the longest enumeration identifier; with no batteries it
    // stays 0 and no rows follow.
    size_t idWidth = 0;
    for (const ListedBattery &battery : listing.batteries)
        idWidth = std::max(idWidth, battery.deviceId.size());
    for (const ListedBattery &battery : listing.batteries) {
        // Widths 8, 5 and 11 fit "internal", "100 %" and "not present".
        text << "  " << padded(battery.deviceId, idWidth) << "  " << padded(nameOf(battery.place), 8) << "  "
             << padded(std::to_string(battery.percent) + " %", 5) << "  " << padded(nameOf(battery.status), 11) << "  "
             << battery.batteryId << '\n';
    }
    // Printed even when no battery was found.
    text << "Aggregate: " << listing.aggregatePercent << " %, " << nameOf(listing.aggregateStatus) << '\n';

    // The default skippedDevices() returns nothing, leaving this section out.
    const std::vector<SkippedDevice> skipped = platform.skippedDevices();
    if (!skipped.empty()) {
        text << "Left out:\n";
        for (const SkippedDevice &device : skipped)
            text << "  " << device.id << ": " << device.reason << '\n';
    }
    return text.str();
}

#pragma once

#include "battery/BatteryLevels.h"
#include "battery/IBatteryPlatform.h"

#include <string>
#include <vector>

// The place a battery's identifier gives it: byte 17, as in
// \\?\ACPI#PNP0C0A#1#...: 1 the internal battery, 2 the left pack, 3 the right.
enum class BatteryPlace { None, Left, Internal, Right };
BatteryPlace placeOfBattery(const std::string &batteryId);

// A battery's charge from its report, 0 to 100; 0 when it is not present or
// its capacities are unknown.
int32_t chargePercentOf(const BatteryReport &report);

struct ListedBattery
{
    // The device's identifier in the enumeration, and the battery's own.
    std::string deviceId;
    std::string batteryId;
    BatteryPlace place = BatteryPlace::None;
    int32_t percent = 0;
    BatteryStatus status = BatteryStatus::NotPresent;
};

// What one reading pass found: every battery that came back, in the
// enumeration's order, and the aggregate.
struct BatteryListing
{
    std::vector<ListedBattery> batteries;
    int32_t aggregatePercent = 0;
    BatteryStatus aggregateStatus = BatteryStatus::NotPresent;
};

// One reading pass; throws BatteryPlatformError on a failed platform call.
BatteryListing listBatteries(IBatteryPlatform &platform);

// The snapshot a pass gives: a later battery that takes the same place wins.
BatteryLevels levelsOf(const BatteryListing &listing);

// For the user: each battery with its place, level and status, the aggregate,
// and what the platform left out and why.
std::string describeBatteries(IBatteryPlatform &platform);

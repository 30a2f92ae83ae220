#pragma once

#include "battery/BatteryLevels.h"

// The PC's three batteries, each named where a test gives it, so that none is
// taken for another: Batteries {Left {70}, Internal {80}, Right {90}}, always
// in the order of the dashboard's gauges. A wrong order does not compile. The
// snapshot keeps its own order of fields (left, right, center).
struct Left
{
    int percent;
};
struct Internal
{
    int percent;
};
struct Right
{
    int percent;
};

struct Batteries
{
    Batteries(Left leftPack, Internal internalBattery, Right rightPack)
        : left(leftPack.percent)
        , internal(internalBattery.percent)
        , right(rightPack.percent)
    { }

    // The snapshot the battery source would give for these batteries.
    BatteryLevels levels(int aggregate, int remainingTimeSeconds = -1) const
    {
        BatteryLevels result;
        result.left = left;
        result.right = right;
        result.center = internal;
        result.aggregate = aggregate;
        result.remainingTimeSeconds = remainingTimeSeconds;
        return result;
    }

    int left;
    int internal;
    int right;
};

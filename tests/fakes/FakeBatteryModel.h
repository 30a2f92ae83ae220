#pragma once

#include "battery/IBatteryModel.h"
#include "fakes/Batteries.h"

#include <functional>

// A battery source whose readings the test sets by hand; counts the readings.
class FakeBatteryModel : public IBatteryModel
{
public:
    explicit FakeBatteryModel(BatteryLevels levels = {})
        : m_levels(levels)
    { }

    BatteryLevels currentLevels() override
    {
        ++m_readCount;
        if (onRead)
            onRead();
        return m_levels;
    }

    void setLevels(const BatteryLevels &levels) { m_levels = levels; }
    // Sets the three batteries and the remaining time; the aggregate stays.
    void setLevels(const Batteries &batteries, int remainingTimeSeconds = -1)
    {
        m_levels.left = batteries.left;
        m_levels.center = batteries.internal;
        m_levels.right = batteries.right;
        m_levels.remainingTimeSeconds = remainingTimeSeconds;
    }

    int readCount() const { return m_readCount; }

    // Called on every reading, for tests that time the polls.
    std::function<void()> onRead;

    static BatteryLevels levels(const Batteries &batteries, int aggregate) { return batteries.levels(aggregate); }

private:
    BatteryLevels m_levels;
    int m_readCount = 0;
};

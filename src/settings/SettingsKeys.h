#pragma once

#include <cstddef>
#include <iterator>

// The settings file's keys, and one table of every key with its default text,
// in the order the defaults are written. The defaults file, the repair of a
// damaged file and the number of keys all follow from that table.
namespace SettingsKeys {

constexpr const char *fileName = "OxaSettings.ini";

constexpr const char *dashboardBackgroundColor = "Dashboard/BackgroundColor";
constexpr const char *dashboardForegroundColor = "Dashboard/ForegroundColor";
constexpr const char *dashboardTextColor = "Dashboard/TextColor";
constexpr const char *dashboardLogoPath = "Dashboard/LogoPath";
constexpr const char *dashboardIcon = "Dashboard/Icon";
constexpr const char *dashboardTitle = "Dashboard/Title";
constexpr const char *warningThreshold = "Alerts/Battery/WarningThreshold";
constexpr const char *warningThresholdDefault = "Alerts/Battery/WarningThresholdDefault";
constexpr const char *criticalThreshold = "Alerts/Battery/CriticalThreshold";
constexpr const char *criticalThresholdDefault = "Alerts/Battery/CriticalThresholdDefault";
constexpr const char *thresholdSlidersMin = "Alerts/Battery/ThresholdSlidersMin";
constexpr const char *thresholdSlidersMax = "Alerts/Battery/ThresholdSlidersMax";
constexpr const char *thresholdSlidersStep = "Alerts/Battery/ThresholdSlidersStep";
constexpr const char *enableHUD = "Alerts/Battery/EnableHUD";
constexpr const char *duration = "Alerts/Battery/Duration";
constexpr const char *fadeOutDuration = "Alerts/Battery/FadeOutDuration";
constexpr const char *iconColor = "Alerts/Battery/IconColor";
constexpr const char *iconPath = "Alerts/Battery/IconPath";
constexpr const char *maxAlpha = "Alerts/Battery/MaxAlpha";
constexpr const char *interpolationSpeed = "Alerts/Battery/InterpolationSpeed";
constexpr const char *positionX = "Alerts/Battery/PositionX";
constexpr const char *positionY = "Alerts/Battery/PositionY";
constexpr const char *distance = "Alerts/Battery/Distance";
constexpr const char *scale = "Alerts/Battery/Scale";

struct Entry
{
    const char *key;
    // Written as text, numbers and the boolean included.
    const char *defaultText;
};

constexpr Entry entries[] = {
    {dashboardBackgroundColor, "#051927"},
    {dashboardForegroundColor, "#012036"},
    {dashboardTextColor, "white"},
    {dashboardLogoPath, "Resources\\tarvix.jpg"},
    {dashboardIcon, "Resources\\LightningBolt.png"},
    {dashboardTitle, "Battery"},
    {warningThreshold, "40"},
    {warningThresholdDefault, "40"},
    {criticalThreshold, "20"},
    {criticalThresholdDefault, "20"},
    {thresholdSlidersMin, "10"},
    {thresholdSlidersMax, "60"},
    {thresholdSlidersStep, "5"},
    {enableHUD, "true"},
    {duration, "5"},
    {fadeOutDuration, "1"},
    // "null" is the four-letter text, not an absent value.
    {iconColor, "null"},
    {iconPath, "null"},
    {maxAlpha, "1.0"},
    {interpolationSpeed, "128"},
    {positionX, "0.85"},
    {positionY, "0.25"},
    {distance, "0.3"},
    {scale, "0.05"},
};

constexpr std::size_t count = std::size(entries);

// The default text of a key of the table, or null for any other key. Keys are
// compared by text, so a key spelt out elsewhere finds its entry too.
const char *defaultText(const char *key);

} // namespace SettingsKeys

/*
 * Reads one runtime battery: its identifier, and a report of its status with full and remaining
 * capacities in milliwatt-hours. Each report call fetches a fresh IBatteryReport. The capacities
 * are filled in only when the battery is present and both figures exist; otherwise the result
 * carries the status alone.
 */
#include "battery/windows/WinRTPlatformBattery.h"

#include "battery/windows/HResultError.h"
#include "battery/windows/WinRTText.h"

#include <windows.system.power.h>

using ABI::Windows::Devices::Power::IBattery;
using ABI::Windows::Devices::Power::IBatteryReport;
using ABI::Windows::Foundation::IReference;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Wrappers::HString;

WinRTPlatformBattery::WinRTPlatformBattery(ComPtr<IBattery> battery)
    : m_battery(std::move(battery))
{ }

std::string WinRTPlatformBattery::deviceId()
{
    HString id;
    checkedCall("Battery.DeviceId", [&] { return m_battery->get_DeviceId(id.GetAddressOf()); });
    return toUtf8(id.Get());
}

BatteryReport WinRTPlatformBattery::report()
{
    ComPtr<IBatteryReport> report;
    checkedCall("Battery.GetReport", [&] { return m_battery->GetReport(&report); });
    ABI::Windows::System::Power::BatteryStatus status {};
    checkedCall("BatteryReport.Status", [&] { return report->get_Status(&status); });

    BatteryReport result;
    const int32_t statusValue = static_cast<int32_t>(status);
    // The runtime's number is carried over unchanged, so the program's BatteryStatus must keep the
    // runtime's values and order for this cast and the range test below to hold.
    result.status = static_cast<BatteryStatus>(statusValue);
    // The runtime orders its statuses NotPresent, Discharging, Idle, Charging. The range takes the
    // last three, so Idle counts as present and NotPresent returns with the status only.
    const bool present = statusValue >= static_cast<int32_t>(BatteryStatus::Discharging)
        && statusValue <= static_cast<int32_t>(BatteryStatus::Charging);
    if (!present)
        return result;

    ComPtr<IReference<INT32>> full;
    checkedCall("BatteryReport.FullChargeCapacityInMilliwattHours",
        [&] { return report->get_FullChargeCapacityInMilliwattHours(&full); });
    // The runtime gives a null reference when it has no figure; the report then keeps its default
    // capacities.
    if (!full)
        return result;
    ComPtr<IReference<INT32>> remaining;
    checkedCall("BatteryReport.RemainingCapacityInMilliwattHours",
        [&] { return report->get_RemainingCapacityInMilliwattHours(&remaining); });
    // Both figures must exist before either is stored, so a report never carries one capacity
    // without the other.
    if (!remaining)
        return result;

    INT32 fullValue = 0;
    INT32 remainingValue = 0;
    checkedCall("FullChargeCapacityInMilliwattHours.Value", [&] { return full->get_Value(&fullValue); });
    checkedCall("RemainingCapacityInMilliwattHours.Value", [&] { return remaining->get_Value(&remainingValue); });
    result.fullChargeCapacityInMilliwattHours = fullValue;
    result.remainingCapacityInMilliwattHours = remainingValue;
    return result;
}

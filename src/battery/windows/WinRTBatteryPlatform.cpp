/*
 * Reaches the Windows Runtime battery and device-enumeration classes through their activation
 * factories, fetched on first use and kept. Every runtime call goes through checkedCall, so a
 * failure surfaces as HResultError. The two asynchronous calls, the device search and the battery
 * lookup, each start an operation, block in awaitCompletion until it ends or times out, then take
 * the result with GetResults. Results are wrapped as WinRTDeviceList and WinRTPlatformBattery.
 */
#include "battery/windows/WinRTBatteryPlatform.h"

#include "battery/windows/AsyncWait.h"
#include "battery/windows/HResultError.h"
#include "battery/windows/WinRTDeviceList.h"
#include "battery/windows/WinRTPlatformBattery.h"
#include "battery/windows/WinRTText.h"

#include <roapi.h>
#include <wrl/wrappers/corewrappers.h>

using ABI::Windows::Devices::Enumeration::DeviceInformationCollection;
using ABI::Windows::Devices::Enumeration::IDeviceInformationStatics;
using ABI::Windows::Devices::Power::Battery;
using ABI::Windows::Devices::Power::IBattery;
using ABI::Windows::Devices::Power::IBatteryStatics;
using ABI::Windows::Foundation::IAsyncOperation;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Wrappers::HString;
using Microsoft::WRL::Wrappers::HStringReference;

IBatteryStatics *WinRTBatteryPlatform::batteryStatics()
{
    // The factory is fetched only while the pointer is empty; once it is set, later calls reuse
    // it.
    if (!m_batteryStatics) {
        checkedCall("RoGetActivationFactory(Windows.Devices.Power.Battery)", [&] {
            return RoGetActivationFactory(
                HStringReference(L"Windows.Devices.Power.Battery").Get(), IID_PPV_ARGS(&m_batteryStatics));
        });
    }
    return m_batteryStatics.Get();
}

IDeviceInformationStatics *WinRTBatteryPlatform::deviceInformationStatics()
{
    // The same lazy fetch as batteryStatics, for the enumeration class.
    if (!m_deviceInformationStatics) {
        checkedCall("RoGetActivationFactory(Windows.Devices.Enumeration.DeviceInformation)", [&] {
            return RoGetActivationFactory(HStringReference(L"Windows.Devices.Enumeration.DeviceInformation").Get(),
                IID_PPV_ARGS(&m_deviceInformationStatics));
        });
    }
    return m_deviceInformationStatics.Get();
}

std::string WinRTBatteryPlatform::deviceSelector()
{
    HString selector;
    // The selector comes back as an HString and is handed out as UTF-8; findAllDevices converts it
    // back.
    checkedCall(
        "Battery.GetDeviceSelector", [&] { return batteryStatics()->GetDeviceSelector(selector.GetAddressOf()); });
    return toUtf8(selector.Get());
}

std::unique_ptr<IDeviceList> WinRTBatteryPlatform::findAllDevices(const std::string &selector)
{
    const HString filter = toHString(selector);
    ComPtr<IAsyncOperation<DeviceInformationCollection *>> operation;
    checkedCall("DeviceInformation.FindAllAsync",
        [&] { return deviceInformationStatics()->FindAllAsyncAqsFilter(filter.Get(), &operation); });
    // Blocks until the search ends. Past the time limit it cancels the search and throws
    // OperationTimedOut naming this call.
    awaitCompletion(operation, "DeviceInformation.FindAllAsync");
    ComPtr<WinRTDeviceList::Collection> devices;
    // A search that failed or was cancelled reports its error here, not during the wait.
    checkedCall("DeviceInformation.FindAllAsync results", [&] { return operation->GetResults(&devices); });
    return std::make_unique<WinRTDeviceList>(std::move(devices));
}

std::unique_ptr<IPlatformBattery> WinRTBatteryPlatform::aggregateBattery()
{
    ComPtr<IBattery> battery;
    checkedCall("Battery.AggregateBattery", [&] { return batteryStatics()->get_AggregateBattery(&battery); });
    return std::make_unique<WinRTPlatformBattery>(std::move(battery));
}

std::unique_ptr<IPlatformBattery> WinRTBatteryPlatform::batteryFromId(const std::string &deviceId)
{
    const HString id = toHString(deviceId);
    ComPtr<IAsyncOperation<Battery *>> operation;
    checkedCall("Battery.FromIdAsync", [&] { return batteryStatics()->FromIdAsync(id.Get(), &operation); });
    // The same bounded wait as the device search; a lookup that overruns is cancelled and throws.
    awaitCompletion(operation, "Battery.FromIdAsync");
    ComPtr<IBattery> battery;
    checkedCall("Battery.FromIdAsync results", [&] { return operation->GetResults(&battery); });
    // A device that is no battery after all: no failure, the pass skips it.
    if (!battery)
        return nullptr;
    return std::make_unique<WinRTPlatformBattery>(std::move(battery));
}

// Each platform's source defines this same function, so a build links exactly one of them.
std::shared_ptr<IBatteryPlatform> createDefaultBatteryPlatform()
{
    return std::make_shared<WinRTBatteryPlatform>();
}

/*
 * Presents a device-information collection from a search as the program's device list. The count
 * and each device's identifier are asked of the collection on every call, and any failed call
 * raises HResultError.
 */
#include "battery/windows/WinRTDeviceList.h"

#include "battery/windows/HResultError.h"
#include "battery/windows/WinRTText.h"

using ABI::Windows::Devices::Enumeration::IDeviceInformation;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Wrappers::HString;

WinRTDeviceList::WinRTDeviceList(ComPtr<Collection> devices)
    : m_devices(std::move(devices))
{ }

uint32_t WinRTDeviceList::size()
{
    unsigned int count = 0;
    checkedCall("DeviceInformationCollection.Size", [&] { return m_devices->get_Size(&count); });
    return count;
}

std::string WinRTDeviceList::deviceId(uint32_t index)
{
    ComPtr<IDeviceInformation> device;
    // An index at or past size makes GetAt fail, which throws here rather than returning an empty
    // identifier.
    checkedCall("DeviceInformationCollection.GetAt", [&] { return m_devices->GetAt(index, &device); });
    HString id;
    checkedCall("DeviceInformation.Id", [&] { return device->get_Id(id.GetAddressOf()); });
    return toUtf8(id.Get());
}

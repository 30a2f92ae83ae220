// The battery binding's own units, run against the scripted battery service,
// which the runtime loads through the registry as it would the system's.

#include "ScriptedBatteryService.h"
#include "WindowsTest.h"

#include "battery/BatteryListing.h"
#include "battery/BoundedWait.h"
#include "battery/windows/WinRTBatteryPlatform.h"

#include <oleauto.h>
#include <restrictederrorinfo.h>
#include <roapi.h>
#include <winstring.h>
#include <wrl/wrappers/corewrappers.h>

#include <chrono>
#include <string>

namespace {

// An identifier whose byte 17 places the battery: '1' internal, '2' left, '3' right.
std::wstring batteryId(wchar_t place)
{
    // Each call returns a fresh copy of the template, so two calls with the same place compare
    // equal, which the reading test relies on when it matches a listed battery's identifier.
    std::wstring id = L"\\\\?\\ACPI#PNP0C0A#0#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}";
    id[17] = place;
    return id;
}

// The device identifier and the battery identifier are set apart, so a test can tell which of the
// two the binding reports; std::nullopt for full or remaining scripts a report that lacks that
// value.
ScriptedBattery battery(
    const std::wstring &deviceId, wchar_t place, int status, std::optional<int> full, std::optional<int> remaining)
{
    ScriptedBattery b;
    b.deviceId = deviceId;
    b.batteryId = batteryId(place);
    b.status = status;
    b.fullChargeCapacity = full;
    b.remainingCapacity = remaining;
    return b;
}

// Three batteries in an order other than their places', and the aggregate.
ScriptedScenario threeBatteries()
{
    // The listing order (right, internal, left) differs from the order of places, so a binding
    // that placed batteries by position rather than by identifier would put 33 instead of 55 in
    // the center.
    ScriptedScenario s;
    s.devices.push_back(battery(L"device-right", '3', 1, 3000, 1000)); // 33 %
    s.devices.push_back(battery(L"device-internal", '1', 2, 1000, 550)); // 55 %
    s.devices.push_back(battery(L"device-left", '2', 3, 50000, 40000)); // 80 %, charging
    // The aggregate is the sum of the three: 3000+1000+50000 = 54000 full and 1000+550+40000 =
    // 41550 remaining, and 41550/54000 is 76.9, which the expected 76 shows is truncated rather
    // than rounded.
    s.aggregate = battery(L"", 'A', 1, 54000, 41550); // 76 %
    return s;
}

void expectThreeBatteries(const BatteryLevels &levels, const std::string &row)
{
    WT_COMPARE_ROW(levels.center, 55, row);
    WT_COMPARE_ROW(levels.left, 80, row);
    WT_COMPARE_ROW(levels.right, 33, row);
    WT_COMPARE_ROW(levels.aggregate, 76, row);
    // No scenario scripts a remaining time, and -1 is what the listing is expected to report then.
    WT_COMPARE_ROW(levels.remainingTimeSeconds, -1, row);
}

// The program's reading pass over the real platform object.
BatteryLevels readLevels(IBatteryPlatform &platform)
{
    // Each call builds a new listing from the platform, so the same platform object can be read
    // any number of times.
    return levelsOf(listBatteries(platform));
}

// After a pass, once the service's own threads are done, none of its objects
// may be left: a reference the binding kept, or released once too few times.
void expectNothingAlive(const std::string &row)
{
    // Counting without settling first could catch an object that a service thread is still
    // releasing and fail a pass that did nothing wrong.
    scriptedServiceSettle();
    WT_COMPARE_ROW(scriptedServiceLiveObjects(), 0L, row);
}

void registerService()
{
    HMODULE service = GetModuleHandleW(L"scripted_battery_service.dll");
    wchar_t path[MAX_PATH];
    // GetModuleFileNameW returns the buffer size when it truncates, so a length of MAX_PATH or
    // more is rejected as a cut path.
    const DWORD length = GetModuleFileNameW(service, path, MAX_PATH);
    if (!service || length == 0 || length >= MAX_PATH)
        throw std::runtime_error("cannot find the scripted service's DLL");
    // Both activatable classes point at the same DLL, so the runtime activates the scripted
    // battery and enumeration classes in place of the system's.
    for (const wchar_t *name : {L"Windows.Devices.Power.Battery", L"Windows.Devices.Enumeration.DeviceInformation"}) {
        const std::wstring key = std::wstring(L"Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\") + name;
        HKEY handle = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr)
                != ERROR_SUCCESS
            || RegSetValueExW(
                   handle, L"DllPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(path), (length + 1) * sizeof(wchar_t))
                != ERROR_SUCCESS)
            throw std::runtime_error("cannot register the scripted service");
        RegCloseKey(handle);
    }
}

// Leaves an error object on this thread, as an earlier failure would.
void leaveErrorObject(HRESULT code, const wchar_t *text)
{
    ScriptedScenario s;
    s.failingCall = ScriptedCall::GetDeviceSelector;
    s.callFailure = {code, text};
    // The scripted failure makes the service set an error object on this thread when
    // GetDeviceSelector is called.
    scriptedServiceLoad(s);
    // Straight to the service, so the binding does not take the object.
    Microsoft::WRL::ComPtr<ABI::Windows::Devices::Power::IBatteryStatics> statics;
    const Microsoft::WRL::Wrappers::HStringReference name(L"Windows.Devices.Power.Battery");
    if (FAILED(RoGetActivationFactory(name.Get(), IID_PPV_ARGS(&statics))))
        throw std::runtime_error("no battery factory");
    HSTRING selector = nullptr;
    // The failing HRESULT is ignored on purpose; the call is made only so that its error object
    // stays behind unclaimed.
    statics->GetDeviceSelector(&selector);
    // WindowsDeleteString accepts a null HSTRING, which is what selector still holds if the failed
    // call set nothing.
    WindowsDeleteString(selector);
}

// ---------------------------------------------------------------- reading

WT_CASE(reading, placesBatteriesByIdentifierAndReadsAggregate)
{
    scriptedServiceLoad(threeBatteries());
    WinRTBatteryPlatform platform;
    const BatteryListing listing = listBatteries(platform);
    // Three battery devices give three listed batteries.
    WT_COMPARE(listing.batteries.size(), size_t(3));
    // Each battery came from its own device, in the enumeration's order.
    WT_COMPARE(listing.batteries[0].deviceId, std::string("device-right"));
    // Indexes 0 and 2 hold the first and last devices as enumerated, so the listing keeps
    // enumeration order while placement follows the identifiers.
    WT_COMPARE(listing.batteries[2].deviceId, std::string("device-left"));
    // The battery's own identifier, not the device's, in UTF-8.
    const std::wstring internalId = batteryId('1');
    // The identifier is all ASCII, so copying the wide characters one by one gives the same bytes
    // that UTF-8 would.
    WT_COMPARE(listing.batteries[1].batteryId, std::string(internalId.begin(), internalId.end()));
    expectThreeBatteries(levelsOf(listing), "first pass");
    // Checking after each pass ties any object left alive to the pass that left it.
    expectNothingAlive("first pass");
    // The same platform object reads again from scratch.
    expectThreeBatteries(readLevels(platform), "second pass");
    expectNothingAlive("second pass");
}

WT_CASE(reading, skipsDeviceWithoutBattery)
{
    ScriptedScenario s = threeBatteries();
    // This device carries the left battery's place and reports 100 of 1000; had the binding not
    // skipped it, the listing would hold four entries and left could read 10 instead of 80.
    ScriptedBattery notBattery = battery(L"device-not-a-battery", '2', 2, 1000, 100);
    notBattery.isBattery = false;
    // Inserted second, between two real batteries, so skipping it must not shift or drop the
    // batteries that follow.
    s.devices.insert(s.devices.begin() + 1, notBattery);
    scriptedServiceLoad(s);
    WinRTBatteryPlatform platform;
    const BatteryListing listing = listBatteries(platform);
    WT_COMPARE(listing.batteries.size(), size_t(3));
    expectThreeBatteries(levelsOf(listing), "no battery for the second device");
    expectNothingAlive("no battery");
}

// Each row scripts the same report for the one device and for the aggregate, and both readings
// must give the row's percent.
WT_CASE(reading, chargeOfReports)
{
    struct Row
    {
        const char *name;
        int status;
        std::optional<int> full;
        std::optional<int> remaining;
        int percent;
    };
    // Status 0 and status 7 both yield 0 despite 500 of 1000; 1100 of 1000 is held at 100; -5
    // gives 0; 999 of 1000 gives 99, not 100, so the division truncates.
    const Row rows[] = {
        {"not present", 0, 1000, 500, 0},
        {"no full capacity", 2, std::nullopt, 500, 0},
        {"no remaining capacity", 1, 1000, std::nullopt, 0},
        {"full capacity 0", 1, 0, 500, 0},
        {"remaining above full", 1, 1000, 1100, 100},
        {"negative remaining", 1, 1000, -5, 0},
        {"999 of 1000 truncates", 3, 1000, 999, 99},
        {"status out of range", 7, 1000, 500, 0},
    };
    for (const Row &row : rows) {
        // A fresh scenario and a fresh platform object per row keep one row's state out of the
        // next.
        ScriptedScenario s;
        s.devices.push_back(battery(L"device", '1', row.status, row.full, row.remaining));
        s.aggregate = battery(L"", 'A', row.status, row.full, row.remaining);
        scriptedServiceLoad(s);
        WinRTBatteryPlatform platform;
        const BatteryLevels levels = readLevels(platform);
        WT_COMPARE_ROW(levels.center, row.percent, row.name);
        WT_COMPARE_ROW(levels.aggregate, row.percent, row.name);
        expectNothingAlive(row.name);
    }
}

// ---------------------------------------------------------------- waits

WT_CASE(waits, everyCompletionEndsTheWait)
{
    struct Row
    {
        const char *name;
        ScriptedCompletion completion;
        long handlers; // per pass: FindAllAsync and three FromIdAsync
    };
    // With AlreadyComplete the test expects no handler at all, so the binding reads the results at
    // once; the other two completions each need four.
    const Row rows[] = {
        {"already complete", ScriptedCompletion::AlreadyComplete, 0},
        {"completes on another thread before the handler is set", ScriptedCompletion::CompletesBeforeHandler, 4},
        {"completes on another thread after the handler is set", ScriptedCompletion::CompletesAfterHandler, 4},
    };
    for (const Row &row : rows) {
        ScriptedScenario s = threeBatteries();
        s.findAll = row.completion;
        s.fromId = row.completion;
        scriptedServiceLoad(s);
        WinRTBatteryPlatform platform;
        expectThreeBatteries(readLevels(platform), row.name);
        // An operation that completes, by whatever path, must not be cancelled.
        WT_COMPARE_ROW(scriptedServiceCancels(), 0L, row.name);
        WT_COMPARE_ROW(scriptedServiceHandlers(), row.handlers, row.name);
        // Called on the service's thread directly, the handler must say it may be.
        WT_COMPARE_ROW(scriptedServiceNonAgileHandlers(), 0L, row.name);
        expectNothingAlive(row.name);
    }
}

WT_CASE(waits, operationThatNeverCompletesIsCancelledAtTheBound)
{
    struct Row
    {
        const char *name;
        bool findAll;
        const char *call;
    };
    const Row rows[] = {
        {"enumeration never completes", true, "DeviceInformation.FindAllAsync"},
        {"battery lookup never completes", false, "Battery.FromIdAsync"},
    };
    for (const Row &row : rows) {
        ScriptedScenario s = threeBatteries();
        (row.findAll ? s.findAll : s.fromId) = ScriptedCompletion::Never;
        scriptedServiceLoad(s);
        WinRTBatteryPlatform platform;
        // The clock starts before the pass, so the measured wait covers the whole pass up to the
        // timeout.
        const auto start = std::chrono::steady_clock::now();
        std::string message;
        int32_t code = 0;
        try {
            readLevels(platform);
        } catch (const OperationTimedOut &error) {
            message = error.what();
            code = error.code();
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        std::printf("     %s: ended after %lld ms: %s\n", row.name,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
            message.c_str());
        WT_VERIFY_ROW(message.find(row.call) != std::string::npos, row.name);
        WT_COMPARE_ROW(code, OperationTimedOut::timeoutCode, row.name);
        // The time limit is a lower bound: the pass must not give up before it has elapsed.
        WT_VERIFY_ROW(waited >= operationTimeLimit, row.name);
        // Exactly one cancel is expected, the one for the operation that never completes.
        WT_COMPARE_ROW(scriptedServiceCancels(), 1L, row.name);
        expectNothingAlive(row.name);

        // The service answers again: the next pass, on the same platform object, reads.
        scriptedServiceLoad(threeBatteries());
        expectThreeBatteries(readLevels(platform), std::string(row.name) + ", next pass");
        expectNothingAlive(row.name);
    }
}

// ---------------------------------------------------------------- errors

struct CallRow
{
    // Pairs the call the service is scripted to fail with the name the binding's error message
    // must begin with.
    ScriptedCall call;
    const char *name;
};

const CallRow failingCalls[] = {
    {ScriptedCall::ActivationFactory, "RoGetActivationFactory(Windows.Devices.Power.Battery)"},
    {ScriptedCall::GetDeviceSelector, "Battery.GetDeviceSelector"},
    {ScriptedCall::FindAllAsync, "DeviceInformation.FindAllAsync"},
    {ScriptedCall::AggregateBattery, "Battery.AggregateBattery"},
    {ScriptedCall::GetReport, "Battery.GetReport"},
    {ScriptedCall::Status, "BatteryReport.Status"},
    {ScriptedCall::FullChargeCapacity, "BatteryReport.FullChargeCapacityInMilliwattHours"},
    {ScriptedCall::RemainingCapacity, "BatteryReport.RemainingCapacityInMilliwattHours"},
    {ScriptedCall::Value, "FullChargeCapacityInMilliwattHours.Value"},
    {ScriptedCall::Size, "DeviceInformationCollection.Size"},
    {ScriptedCall::GetAt, "DeviceInformationCollection.GetAt"},
    {ScriptedCall::Id, "DeviceInformation.Id"},
    {ScriptedCall::FromIdAsync, "Battery.FromIdAsync"},
    {ScriptedCall::DeviceId, "Battery.DeviceId"},
};

// Runs a pass that must fail; returns the error's text and checks its code.
std::string failedPass(HRESULT expected, const std::string &row)
{
    WinRTBatteryPlatform platform;
    try {
        readLevels(platform);
    } catch (const BatteryPlatformError &error) {
        // The HRESULT is compared as an int32_t because that is the type of the error's code.
        WT_COMPARE_ROW(error.code(), static_cast<int32_t>(expected), row);
        expectNothingAlive(row);
        return error.what();
    }
    // Reached only when the pass threw nothing; the string literal is a non-null pointer, so its
    // negation is false and the check fails with that text.
    WT_VERIFY_ROW(!"the pass failed", row);
    return {};
}

WT_CASE(errors, failedCallCarriesItsCodeAndErrorText)
{
    const HRESULT code = static_cast<HRESULT>(0x80070015); // ERROR_NOT_READY
    for (const CallRow &row : failingCalls) {
        ScriptedScenario s = threeBatteries();
        s.failingCall = row.call;
        s.callFailure = {code, L"scripted: the battery driver is not ready"};
        scriptedServiceLoad(s);
        const std::string message = failedPass(code, row.name);
        std::printf("     %s\n", message.c_str());
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with the call's name followed by the code in hexadecimal.
        WT_COMPARE_ROW(message.rfind(std::string(row.name) + " failed (0x80070015)", 0), size_t(0), row.name);
        // The text the service attached to its error has to appear in the message as well.
        WT_VERIFY_ROW(message.find("scripted: the battery driver is not ready") != std::string::npos, row.name);
    }
}

WT_CASE(errors, operationEndingInErrorFailsAtItsResults)
{
    const CallRow rows[] = {
        {ScriptedCall::FindAllAsync, "DeviceInformation.FindAllAsync results"},
        {ScriptedCall::FromIdAsync, "Battery.FromIdAsync results"},
    };
    const HRESULT code = E_ACCESSDENIED;
    for (const CallRow &row : rows) {
        ScriptedScenario s = threeBatteries();
        (row.call == ScriptedCall::FindAllAsync ? s.findAll : s.fromId) = ScriptedCompletion::EndsWithError;
        s.asyncFailure = {code, L"scripted: the device broker refused"};
        scriptedServiceLoad(s);
        const std::string message = failedPass(code, row.name);
        std::printf("     %s\n", message.c_str());
        // E_ACCESSDENIED appears as 0x80070005.
        WT_COMPARE_ROW(message.rfind(std::string(row.name) + " failed (0x80070005)", 0), size_t(0), row.name);
        WT_VERIFY_ROW(message.find("scripted: the device broker refused") != std::string::npos, row.name);
    }
}

WT_CASE(errors, earlierErrorTextIsNeverUsed)
{
    struct Row
    {
        const char *name;
        HRESULT earlierCode;
    };
    // An earlier failure's object left on the thread: of another code, or
    // of the same code, taken by nobody. The later failure sets none.
    const Row rows[] = {
        {"earlier error of another code", E_ACCESSDENIED},
        {"earlier error of the same code", E_FAIL},
    };
    for (const Row &row : rows) {
        // The stale object is left first; the later GetReport failure carries an empty text, so
        // any text in the message could only come from the stale object.
        leaveErrorObject(row.earlierCode, L"stale: an earlier failure");
        ScriptedScenario s = threeBatteries();
        s.failingCall = ScriptedCall::GetReport;
        s.callFailure = {E_FAIL, L""};
        scriptedServiceLoad(s);
        const std::string message = failedPass(E_FAIL, row.name);
        std::printf("     %s: %s\n", row.name, message.c_str());
        // 0x80004005 is E_FAIL, the later failure's code; the second row's stale object shares
        // that code, so the binding must not match an error object by its code alone.
        WT_COMPARE_ROW(message.rfind("Battery.GetReport failed (0x80004005)", 0), size_t(0), row.name);
        WT_VERIFY_ROW(message.find("stale") == std::string::npos, row.name);
    }

    // A failure whose object the binding took leaves nothing for the next one.
    ScriptedScenario s = threeBatteries();
    s.failingCall = ScriptedCall::DeviceId;
    s.callFailure = {E_FAIL, L"scripted: the first failure"};
    scriptedServiceLoad(s);
    failedPass(E_FAIL, "first failure");
    // Reusing the scenario changes only the error text, so both failures come from the same
    // DeviceId call.
    s.callFailure = {E_FAIL, L""};
    scriptedServiceLoad(s);
    const std::string second = failedPass(E_FAIL, "second failure");
    WT_VERIFY(second.find("the first failure") == std::string::npos);
}

// ---------------------------------------------------------------- memory

size_t heapBytesInUse()
{
    HANDLE heaps[64];
    // GetProcessHeaps returns the total count, which can exceed the 64 slots, hence the second
    // bound in the loop.
    const DWORD count = GetProcessHeaps(64, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        // A heap that cannot be locked is skipped rather than walked while other threads may
        // change it.
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry {};
        while (HeapWalk(heaps[i], &entry)) {
            // Only busy entries are summed, so free blocks kept by the heap do not count as
            // growth.
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

WT_CASE(memory, thousandPassesLeaveNothingBehind)
{
    ScriptedScenario s = threeBatteries();
    // Mixed completions take both handler paths on every pass.
    s.findAll = ScriptedCompletion::CompletesAfterHandler;
    s.fromId = ScriptedCompletion::CompletesBeforeHandler;
    scriptedServiceLoad(s);
    WinRTBatteryPlatform platform;
    // Warm up: the first passes load and cache what every later one uses.
    for (int pass = 0; pass < 20; ++pass)
        readLevels(platform);
    // Settling before the first measure keeps objects still being released by the service out of
    // the baseline.
    scriptedServiceSettle();
    const size_t before = heapBytesInUse();
    for (int pass = 0; pass < 1000; ++pass) {
        const BatteryLevels levels = readLevels(platform);
        // Levels are checked on passes 0, 100, …, 900, ten times in all, while liveness is checked
        // on every pass.
        if (pass % 100 == 0)
            expectThreeBatteries(levels, "pass " + std::to_string(pass));
        expectNothingAlive("pass " + std::to_string(pass));
    }
    const size_t after = heapBytesInUse();
    // Signed, since the heap may also shrink between the two measures.
    const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
    std::printf("     heap in use: %zu bytes before, %zu after 1000 passes (%+lld)\n", before, after, growth);
    // A string or an object left behind by every pass is tens of bytes a pass,
    // tens of kilobytes over the run.
    WT_VERIFY(growth < 8 * 1024);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        // The registry entries have to exist before the runtime resolves either class; setup
        // failure exits with 2.
        registerService();
    } catch (const std::exception &error) {
        std::printf("%s\n", error.what());
        return 2;
    }
    // The multithreaded apartment lets service threads call the binding's handlers directly.
    if (FAILED(RoInitialize(RO_INIT_MULTITHREADED))) {
        std::printf("RoInitialize failed\n");
        return 2;
    }
    const int failed = windowstest::runCases(argc > 1 ? argv[1] : "");
    // The platform objects are gone: nothing of the service may remain.
    scriptedServiceSettle();
    // Objects or factories left after every case add one to the failure count.
    if (scriptedServiceLiveObjects() != 0 || scriptedServiceLiveFactories() != 0) {
        std::printf("FAIL!  service objects alive at the end: %ld, factories: %ld\n", scriptedServiceLiveObjects(),
            scriptedServiceLiveFactories());
        return failed + 1;
    }
    RoUninitialize();
    return failed;
}

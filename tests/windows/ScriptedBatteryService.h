#pragma once

// A battery service for tests: the two runtime classes the battery binding
// uses ("Windows.Devices.Power.Battery" and
// "Windows.Devices.Enumeration.DeviceInformation"), served from a scenario the
// test loads. Built as a DLL that the runtime loads through the registry, as
// it loads the system's own; the test links the same DLL to write the
// scenario and read the counters.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#ifdef SCRIPTED_BATTERY_SERVICE_BUILD
#define SCRIPTED_SERVICE_API extern "C" __declspec(dllexport)
#else
#define SCRIPTED_SERVICE_API extern "C" __declspec(dllimport)
#endif

// How an asynchronous operation reaches its end.
enum class ScriptedCompletion {
    AlreadyComplete, // complete when its status is first asked
    CompletesBeforeHandler, // completes on another thread after the status was asked, before a handler is set
    CompletesAfterHandler, // completes on another thread shortly after the handler is set
    Never, // until it is cancelled
    EndsWithError, // has ended in error when first asked; GetResults fails
};

// The calls of the two classes that can be made to fail at once.
enum class ScriptedCall {
    None,
    ActivationFactory,
    GetDeviceSelector,
    FindAllAsync,
    Size,
    GetAt,
    Id,
    AggregateBattery,
    FromIdAsync,
    DeviceId,
    GetReport,
    Status,
    FullChargeCapacity,
    RemainingCapacity,
    Value,
};

struct ScriptedBattery
{
    std::wstring deviceId; // the enumeration's identifier
    bool isBattery = true; // false: FromIdAsync completes with no battery
    std::wstring batteryId; // Battery.DeviceId
    int status = 2; // BatteryStatus: 0 NotPresent, 1 Discharging, 2 Idle, 3 Charging
    std::optional<int> fullChargeCapacity;
    std::optional<int> remainingCapacity;
};

// A failure: its code, and the text of the error object set on the failing
// thread with SetErrorInfo (none when empty).
struct ScriptedFailure
{
    HRESULT code = S_OK;
    std::wstring text;
};

struct ScriptedScenario
{
    std::vector<ScriptedBattery> devices;
    ScriptedBattery aggregate;
    ScriptedCompletion findAll = ScriptedCompletion::AlreadyComplete;
    ScriptedCompletion fromId = ScriptedCompletion::AlreadyComplete;
    ScriptedFailure asyncFailure; // how an EndsWithError operation failed
    ScriptedCall failingCall = ScriptedCall::None;
    ScriptedFailure callFailure;
};

// Replaces the scenario; operations already handed out keep the one they began with.
SCRIPTED_SERVICE_API void scriptedServiceLoad(const ScriptedScenario &scenario);
// Objects handed out and still alive, the two activation factories apart.
SCRIPTED_SERVICE_API long scriptedServiceLiveObjects();
SCRIPTED_SERVICE_API long scriptedServiceLiveFactories();
// Cancel calls on operations since the last load.
SCRIPTED_SERVICE_API long scriptedServiceCancels();
// Completion handlers set since the last load, and those of them that did
// not say they are agile.
SCRIPTED_SERVICE_API long scriptedServiceHandlers();
SCRIPTED_SERVICE_API long scriptedServiceNonAgileHandlers();
// Waits for the service's own threads to end, so their references are gone.
SCRIPTED_SERVICE_API void scriptedServiceSettle();

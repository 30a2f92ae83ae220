/*
 * Fakes the Windows Runtime battery and device-enumeration classes for tests, with each outcome
 * scripted by a scenario that scriptedServiceLoad copies in. DllGetActivationFactory hands out two
 * factories. FindAllAsyncAqsFilter and FromIdAsync return ScriptedOperation objects, whose
 * completion mode comes from the scenario. Their results are a ScriptedDeviceList or a
 * ScriptedBatteryObject, which in turn give devices, reports and boxed integers. Any call the
 * scenario names as failing returns the scenario's code and can leave an error object on the
 * thread. Global counters track live objects, factories, cancels and completion handlers.
 * scriptedServiceSettle joins the completer threads, which hold their operations alive, so it
 * belongs before reading the live counts.
 */
#define SCRIPTED_BATTERY_SERVICE_BUILD
#include "ScriptedBatteryService.h"

#include <activation.h>
#include <oleauto.h>
#include <restrictederrorinfo.h>
#include <windows.devices.enumeration.h>
#include <windows.devices.power.h>
#include <winstring.h>
#include <wrl/client.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using ABI::Windows::Devices::Enumeration::DeviceInformation;
using ABI::Windows::Devices::Enumeration::DeviceInformationCollection;
using ABI::Windows::Devices::Enumeration::IDeviceInformation;
using ABI::Windows::Devices::Enumeration::IDeviceInformationStatics;
using ABI::Windows::Devices::Power::Battery;
using ABI::Windows::Devices::Power::IBattery;
using ABI::Windows::Devices::Power::IBatteryReport;
using ABI::Windows::Devices::Power::IBatteryStatics;
using ABI::Windows::Foundation::AsyncStatus;
using ABI::Windows::Foundation::IAsyncInfo;
using ABI::Windows::Foundation::IAsyncOperation;
using ABI::Windows::Foundation::IAsyncOperationCompletedHandler;
using ABI::Windows::Foundation::IReference;
using ABI::Windows::Foundation::Collections::IVectorView;
using Microsoft::WRL::ComPtr;

// Runtime error codes that MinGW's winerror.h lacks.
#ifndef E_BOUNDS
#define E_BOUNDS static_cast<HRESULT>(0x8000000BL)
#endif
#ifndef E_ILLEGAL_METHOD_CALL
// Returned by GetResults while the operation is still Started.
#define E_ILLEGAL_METHOD_CALL static_cast<HRESULT>(0x8000000EL)
#endif
#ifndef E_ILLEGAL_DELEGATE_ASSIGNMENT
// Returned by put_Completed when a handler is already set.
#define E_ILLEGAL_DELEGATE_ASSIGNMENT static_cast<HRESULT>(0x80000018L)
#endif

namespace {

// Every Counted object built with the default counter, that is every object here except the two
// factories.
std::atomic<long> g_liveObjects {0};
// The factories count here instead, so tests can check factories and other objects apart.
std::atomic<long> g_liveFactories {0};
// Counts calls to Cancel, including those on operations that have already ended;
// scriptedServiceLoad resets this and the next two, but not the live counts.
std::atomic<long> g_cancels {0};
// Counts every put_Completed call with a non-null handler, including a refused second assignment.
std::atomic<long> g_handlers {0};
// Handlers that do not answer QueryInterface for IAgileObject.
std::atomic<long> g_nonAgileHandlers {0};

std::mutex g_scenarioMutex;
// Guarded by g_scenarioMutex; read only through scenario().
ScriptedScenario g_scenario;

// Returns a copy taken under the lock, so each caller works from one consistent scenario even if
// scriptedServiceLoad runs at the same time. The factories take one copy per call and use only
// that copy.
ScriptedScenario scenario()
{
    const std::lock_guard<std::mutex> lock(g_scenarioMutex);
    return g_scenario;
}

// The service's own threads, joined by scriptedServiceSettle.
std::mutex g_threadsMutex;
// Each thread stays here until scriptedServiceSettle swaps it out and joins it.
std::vector<std::thread> g_threads;

// Destroying a joinable std::thread calls std::terminate. This static object detaches whatever is
// still listed at static destruction. It is defined after g_threads in the same file, so it is
// destroyed first, while the vector still exists.
struct DetachLeftThreads
{
    ~DetachLeftThreads()
    {
        for (std::thread &thread : g_threads)
            thread.detach();
    }
} g_detachLeftThreads;

// The thread starts running at once. The lock only guards the append, so work may already be
// running before this returns.
void startThread(std::function<void()> work)
{
    const std::lock_guard<std::mutex> lock(g_threadsMutex);
    g_threads.emplace_back(std::move(work));
}

// Counts an object among the live ones for its whole life.
struct Counted
{
    // Counts up on construction and down on destruction. The counter is held by reference, so it
    // must outlive the object, as the globals do.
    explicit Counted(std::atomic<long> &counter = g_liveObjects)
        : m_counter(counter)
    {
        ++m_counter;
    }
    ~Counted() { --m_counter; }
    // Copying is refused, so a copy can never be counted twice or uncounted twice.
    Counted(const Counted &) = delete;
    Counted &operator=(const Counted &) = delete;
    std::atomic<long> &m_counter;
};

// The count starts at 1, so `new X` yields an object that already carries the one reference the
// caller receives. Code therefore writes `*out = new X` or ComPtr::Attach without an AddRef.
// Release deletes at zero, and the private destructors leave Release as the only way an object
// ends.
#define SCRIPTED_REFERENCE_COUNT                                                                                       \
    ULONG STDMETHODCALLTYPE AddRef() override                                                                          \
    {                                                                                                                  \
        return ++m_references;                                                                                         \
    }                                                                                                                  \
    ULONG STDMETHODCALLTYPE Release() override                                                                         \
    {                                                                                                                  \
        const ULONG left = --m_references;                                                                             \
        if (left == 0)                                                                                                 \
            delete this;                                                                                               \
        return left;                                                                                                   \
    }                                                                                                                  \
    std::atomic<ULONG> m_references {1};

// GetIids and GetRuntimeClassName report E_NOTIMPL, and their out parameters are left untouched.
#define SCRIPTED_INSPECTABLE                                                                                           \
    HRESULT STDMETHODCALLTYPE GetIids(ULONG *, IID **) override                                                        \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING *) override                                                  \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel *level) override                                                \
    {                                                                                                                  \
        *level = BaseTrust;                                                                                            \
        return S_OK;                                                                                                   \
    }

// True when the requested interface id is I's, taken from the type's declared uuid.
template<typename I>
bool is(REFIID iid)
{
    return IsEqualIID(iid, __uuidof(I));
}

// Adds the reference that a QueryInterface out pointer must carry, and only then stores it.
template<typename I>
HRESULT handOut(I *object, void **out)
{
    object->AddRef();
    *out = object;
    return S_OK;
}

// The thread's error object for a failure: both the classic interface and the
// runtime's restricted one, which names the failure's code.
class ScriptedErrorInfo final
    : public IErrorInfo
    , public IRestrictedErrorInfo
{
public:
    // The code and text are fixed for the object's life, and every getter reports them as they
    // are.
    ScriptedErrorInfo(HRESULT code, std::wstring text)
        : m_code(code)
        , m_text(std::move(text))
    { }

    // The IErrorInfo base serves as IUnknown, so both bases share one identity and one reference
    // count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IErrorInfo>(iid))
            return handOut(static_cast<IErrorInfo *>(this), out);
        if (is<IRestrictedErrorInfo>(iid))
            return handOut(static_cast<IRestrictedErrorInfo *>(this), out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT

    HRESULT STDMETHODCALLTYPE GetGUID(GUID *guid) override
    {
        *guid = GUID_NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR *source) override
    {
        *source = SysAllocString(L"ScriptedBatteryService");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR *description) override
    {
        *description = SysAllocString(m_text.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR *file) override
    {
        *file = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD *context) override
    {
        *context = 0;
        return S_OK;
    }

    // The generic description is fixed text, the restricted description carries the scenario's
    // text, and the code is the scripted failure's.
    HRESULT STDMETHODCALLTYPE GetErrorDetails(
        BSTR *description, HRESULT *error, BSTR *restrictedDescription, BSTR *capabilitySid) override
    {
        *description = SysAllocString(L"The generic text of the code");
        *error = m_code;
        *restrictedDescription = SysAllocString(m_text.c_str());
        *capabilitySid = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetReference(BSTR *reference) override
    {
        *reference = nullptr;
        return S_OK;
    }

private:
    ~ScriptedErrorInfo() = default;
    Counted m_counted;
    const HRESULT m_code;
    const std::wstring m_text;
};

// Leaves the failure's error object with the calling thread, as the runtime
// does, and returns its code.
HRESULT fail(const ScriptedFailure &failure)
{
    // When the text is empty, no error object is set and only the code comes back.
    if (!failure.text.empty()) {
        ScriptedErrorInfo *info = new ScriptedErrorInfo(failure.code, failure.text);
        // SetErrorInfo keeps its own reference, so the construction reference is released straight
        // after.
        SetErrorInfo(0, static_cast<IErrorInfo *>(info));
        info->Release();
    }
    return failure.code;
}

// The code of a call the scenario makes fail, S_OK for any other.
HRESULT failureOf(ScriptedCall call)
{
    // A scenario names at most one failing call. For example, with failingCall set to GetAt, only
    // ScriptedDeviceList::GetAt fails and every other call returns S_OK from here.
    const ScriptedScenario current = scenario();
    return current.failingCall == call ? fail(current.callFailure) : S_OK;
}

// Returns the scripted code from the enclosing function before it writes any out parameter. It
// only returns when the code counts as FAILED.
#define SCRIPTED_FAIL_IF(call)                                                                                         \
    if (const HRESULT hr = failureOf(ScriptedCall::call); FAILED(hr))                                                  \
    return hr

HRESULT makeString(const std::wstring &text, HSTRING *out)
{
    // Passes an explicit length taken from the wstring, and returns WindowsCreateString's result.
    // The caller owns the new HSTRING.
    return WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), out);
}

// A boxed INT32 for the report's optional values. Reading it can be scripted to fail through
// Value.
class ScriptedInt final : public IReference<INT32>
{
public:
    explicit ScriptedInt(INT32 value)
        : m_value(value)
    { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IInspectable>(iid) || is<IReference<INT32>>(iid))
            return handOut(this, out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT
    SCRIPTED_INSPECTABLE

    HRESULT STDMETHODCALLTYPE get_Value(INT32 *value) override
    {
        SCRIPTED_FAIL_IF(Value);
        *value = m_value;
        return S_OK;
    }

private:
    ~ScriptedInt() = default;
    Counted m_counted;
    const INT32 m_value;
};

HRESULT optionalValue(const std::optional<int> &value, IReference<INT32> **out)
{
    *out = value ? new ScriptedInt(*value) : nullptr;
    return S_OK;
}

// Keeps its own copy of the battery taken when GetReport was called, so a later
// scriptedServiceLoad does not change a report already handed out.
class ScriptedReport final : public IBatteryReport
{
public:
    explicit ScriptedReport(ScriptedBattery battery)
        : m_battery(std::move(battery))
    { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IInspectable>(iid) || is<IBatteryReport>(iid))
            return handOut(this, out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT
    SCRIPTED_INSPECTABLE

    HRESULT STDMETHODCALLTYPE get_ChargeRateInMilliwatts(IReference<INT32> **value) override
    {
        // The charge rate is always reported as having no value.
        return optionalValue(std::nullopt, value);
    }
    HRESULT STDMETHODCALLTYPE get_DesignCapacityInMilliwattHours(IReference<INT32> **value) override
    {
        // Reports the full-charge capacity as the design capacity as well. This call is never
        // scripted to fail.
        return optionalValue(m_battery.fullChargeCapacity, value);
    }
    HRESULT STDMETHODCALLTYPE get_FullChargeCapacityInMilliwattHours(IReference<INT32> **value) override
    {
        SCRIPTED_FAIL_IF(FullChargeCapacity);
        return optionalValue(m_battery.fullChargeCapacity, value);
    }
    HRESULT STDMETHODCALLTYPE get_RemainingCapacityInMilliwattHours(IReference<INT32> **value) override
    {
        SCRIPTED_FAIL_IF(RemainingCapacity);
        return optionalValue(m_battery.remainingCapacity, value);
    }
    HRESULT STDMETHODCALLTYPE get_Status(ABI::Windows::System::Power::BatteryStatus *status) override
    {
        SCRIPTED_FAIL_IF(Status);
        *status = static_cast<ABI::Windows::System::Power::BatteryStatus>(m_battery.status);
        return S_OK;
    }

private:
    ~ScriptedReport() = default;
    Counted m_counted;
    const ScriptedBattery m_battery;
};

// Answers IAgileObject, unlike the report and the device objects. Report-updated events are not
// supported.
class ScriptedBatteryObject final : public IBattery
{
public:
    explicit ScriptedBatteryObject(ScriptedBattery battery)
        : m_battery(std::move(battery))
    { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IInspectable>(iid) || is<IBattery>(iid) || is<IAgileObject>(iid))
            return handOut(this, out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT
    SCRIPTED_INSPECTABLE

    HRESULT STDMETHODCALLTYPE get_DeviceId(HSTRING *value) override
    {
        SCRIPTED_FAIL_IF(DeviceId);
        return makeString(m_battery.batteryId, value);
    }
    HRESULT STDMETHODCALLTYPE GetReport(IBatteryReport **result) override
    {
        SCRIPTED_FAIL_IF(GetReport);
        *result = new ScriptedReport(m_battery);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ReportUpdated(
        ABI::Windows::Foundation::ITypedEventHandler<Battery *, IInspectable *> *, EventRegistrationToken *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ReportUpdated(EventRegistrationToken) override { return E_NOTIMPL; }

private:
    ~ScriptedBatteryObject() = default;
    Counted m_counted;
    const ScriptedBattery m_battery;
};

// Only the Id can be read. Every other property reports E_NOTIMPL.
class ScriptedDevice final : public IDeviceInformation
{
public:
    explicit ScriptedDevice(std::wstring id)
        : m_id(std::move(id))
    { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IInspectable>(iid) || is<IDeviceInformation>(iid))
            return handOut(this, out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT
    SCRIPTED_INSPECTABLE

    HRESULT STDMETHODCALLTYPE get_Id(HSTRING *value) override
    {
        SCRIPTED_FAIL_IF(Id);
        return makeString(m_id, value);
    }
    HRESULT STDMETHODCALLTYPE get_Name(HSTRING *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsEnabled(boolean *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsDefault(boolean *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_EnclosureLocation(ABI::Windows::Devices::Enumeration::IEnclosureLocation **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Properties(
        ABI::Windows::Foundation::Collections::IMapView<HSTRING, IInspectable *> **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Update(ABI::Windows::Devices::Enumeration::IDeviceInformationUpdate *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetThumbnailAsync(
        IAsyncOperation<ABI::Windows::Devices::Enumeration::DeviceThumbnail *> **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetGlyphThumbnailAsync(
        IAsyncOperation<ABI::Windows::Devices::Enumeration::DeviceThumbnail *> **) override
    {
        return E_NOTIMPL;
    }

private:
    ~ScriptedDevice() = default;
    Counted m_counted;
    const std::wstring m_id;
};

using DeviceCollection = IVectorView<DeviceInformation *>;

// Holds the device ids in scenario order. GetAt builds a new ScriptedDevice on every call, so
// asking twice for the same index gives two distinct objects.
class ScriptedDeviceList final : public DeviceCollection
{
public:
    explicit ScriptedDeviceList(std::vector<std::wstring> ids)
        : m_ids(std::move(ids))
    { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IInspectable>(iid) || is<DeviceCollection>(iid))
            return handOut(this, out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT
    SCRIPTED_INSPECTABLE

    HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IDeviceInformation **value) override
    {
        // The scripted failure is checked before the bounds, so a scripted GetAt fails even for a
        // valid index.
        SCRIPTED_FAIL_IF(GetAt);
        if (index >= m_ids.size())
            return E_BOUNDS;
        *value = new ScriptedDevice(m_ids[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Size(UINT32 *value) override
    {
        SCRIPTED_FAIL_IF(Size);
        *value = static_cast<UINT32>(m_ids.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IndexOf(IDeviceInformation *, UINT32 *, BOOLEAN *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32, UINT32, IDeviceInformation **, UINT32 *) override { return E_NOTIMPL; }

private:
    ~ScriptedDeviceList() = default;
    Counted m_counted;
    const std::vector<std::wstring> m_ids;
};

// An asynchronous operation that ends the way the scenario says. It calls
// its completion handler directly, on whichever thread ends it.
template<typename Logical, typename Result>
class ScriptedOperation final
    : public IAsyncOperation<Logical>
    , public IAsyncInfo
{
public:
    using Handler = IAsyncOperationCompletedHandler<Logical>;

    // AlreadyComplete starts as Completed and EndsWithError starts as Error. Other modes start as
    // Started and stay that way until a completer thread or Cancel ends them.
    ScriptedOperation(ComPtr<Result> result, ScriptedCompletion completion, ScriptedFailure failure)
        : m_result(std::move(result))
        , m_completion(completion)
        , m_failure(std::move(failure))
        , m_status(completion == ScriptedCompletion::AlreadyComplete ? AsyncStatus::Completed
                  : completion == ScriptedCompletion::EndsWithError  ? AsyncStatus::Error
                                                                     : AsyncStatus::Started)
    { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IInspectable>(iid) || is<IAsyncOperation<Logical>>(iid))
            return handOut(static_cast<IAsyncOperation<Logical> *>(this), out);
        if (is<IAsyncInfo>(iid))
            return handOut(static_cast<IAsyncInfo *>(this), out);
        // IAgileObject maps to the same base as IUnknown, so the identity of the returned pointer
        // is unchanged.
        if (is<IAgileObject>(iid))
            return handOut(static_cast<IAsyncOperation<Logical> *>(this), out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT
    SCRIPTED_INSPECTABLE

    HRESULT STDMETHODCALLTYPE put_Completed(Handler *handler) override
    {
        if (!handler)
            return E_POINTER;
        // Counted before the agility check and before any refusal, so a second assignment still
        // shows up in the count.
        ++g_handlers;
        ComPtr<IAgileObject> agile;
        if (FAILED(handler->QueryInterface(__uuidof(IAgileObject), reinterpret_cast<void **>(agile.GetAddressOf()))))
            ++g_nonAgileHandlers;

        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_handler)
            return E_ILLEGAL_DELEGATE_ASSIGNMENT;
        // CompletesBeforeHandler starts a completer and waits until the operation has ended. The
        // wait releases m_mutex, so end() can take it. As a result, this handler is always called
        // synchronously below.
        if (m_completion == ScriptedCompletion::CompletesBeforeHandler) {
            startCompleter(0);
            m_ended.wait(lock, [this] { return m_status != AsyncStatus::Started; });
        }
        m_handler = handler;
        // The status may also be Error or Canceled here, from the constructor or from an earlier
        // Cancel.
        if (m_status != AsyncStatus::Started) {
            // Ended already: the handler is called at once, on this thread.
            const AsyncStatus status = m_status;
            // The handler is called without the lock held, because it may call GetResults or
            // get_Status, which take the same mutex.
            lock.unlock();
            handler->Invoke(this, status);
            return S_OK;
        }
        // Under CompletesAfterHandler, the handler runs about 20 ms later on the completer thread.
        if (m_completion == ScriptedCompletion::CompletesAfterHandler)
            startCompleter(20);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Completed(Handler **handler) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        *handler = m_handler.Get();
        if (*handler)
            (*handler)->AddRef();
        return S_OK;
    }
    // A Completed operation may return a null result with S_OK, for example when FromIdAsync found
    // no matching battery.
    HRESULT STDMETHODCALLTYPE GetResults(Result **results) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        switch (m_status) {
        case AsyncStatus::Completed:
            *results = m_result.Get();
            if (*results)
                (*results)->AddRef();
            return S_OK;
        case AsyncStatus::Error:
            lock.unlock();
            // Leaves the async failure's error object on the calling thread and returns its code.
            return fail(m_failure);
        case AsyncStatus::Canceled:
            return HRESULT_FROM_WIN32(ERROR_CANCELLED);
        default:
            return E_ILLEGAL_METHOD_CALL;
        }
    }

    HRESULT STDMETHODCALLTYPE get_Id(UINT32 *id) override
    {
        *id = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus *status) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        *status = m_status;
        // Asked while running: it ends on another thread from now on.
        if (m_status == AsyncStatus::Started && m_completion == ScriptedCompletion::CompletesBeforeHandler)
            startCompleter(0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT *code) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        *code = m_status == AsyncStatus::Error ? m_failure.code : S_OK;
        return S_OK;
    }
    // end() ignores a Cancel after the operation has ended, so the status and the handler stay as
    // they were. The count still goes up.
    HRESULT STDMETHODCALLTYPE Cancel() override
    {
        ++g_cancels;
        end(AsyncStatus::Canceled);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

private:
    ~ScriptedOperation() = default;

    // With the lock held.
    void startCompleter(int delayMs)
    {
        // Runs at most once per operation, even when put_Completed and get_Status both ask for it.
        if (m_completerStarted)
            return;
        m_completerStarted = true;
        // The thread holds a reference, so the operation outlives a caller's last Release until
        // the thread finishes. That is why the live-object count only drops after
        // scriptedServiceSettle.
        ComPtr<ScriptedOperation> self(this);
        startThread([self, delayMs] {
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            self->end(AsyncStatus::Completed);
        });
    }

    // The first ending wins; later calls return early. The handler is copied under the lock and
    // invoked after unlocking, with a reference held for the whole call.
    void end(AsyncStatus status)
    {
        ComPtr<Handler> handler;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_status != AsyncStatus::Started)
                return;
            m_status = status;
            handler = m_handler;
        }
        // Wakes a put_Completed that is waiting on a CompletesBeforeHandler operation.
        m_ended.notify_all();
        if (handler)
            handler->Invoke(this, status);
    }

    Counted m_counted;
    const ComPtr<Result> m_result;
    const ScriptedCompletion m_completion;
    const ScriptedFailure m_failure;
    // Guards m_status, m_handler and m_completerStarted. The other members are fixed at
    // construction.
    std::mutex m_mutex;
    std::condition_variable m_ended;
    AsyncStatus m_status;
    ComPtr<Handler> m_handler;
    bool m_completerStarted = false;
};

// The one filter string the factory accepts. GetDeviceSelector hands out exactly this string.
const wchar_t deviceSelector[] = L"System.Devices.InterfaceClassGuid:=\"{72631e54-78a4-11d0-bcf7-00aa00b7b32a}\"";

class BatteryFactory final
    : public IActivationFactory
    , public IBatteryStatics
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IInspectable>(iid) || is<IActivationFactory>(iid))
            return handOut(static_cast<IActivationFactory *>(this), out);
        if (is<IBatteryStatics>(iid))
            return handOut(static_cast<IBatteryStatics *>(this), out);
        if (is<IAgileObject>(iid))
            return handOut(static_cast<IActivationFactory *>(this), out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT
    SCRIPTED_INSPECTABLE

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable **) override { return E_NOTIMPL; }

    // Each call builds a new object from the current scenario's aggregate battery.
    HRESULT STDMETHODCALLTYPE get_AggregateBattery(IBattery **result) override
    {
        SCRIPTED_FAIL_IF(AggregateBattery);
        *result = new ScriptedBatteryObject(scenario().aggregate);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FromIdAsync(HSTRING deviceId, IAsyncOperation<Battery *> **result) override
    {
        SCRIPTED_FAIL_IF(FromIdAsync);
        UINT32 length = 0;
        const wchar_t *raw = WindowsGetStringRawBuffer(deviceId, &length);
        // The comparison is on the id's exact characters, with the length taken from the HSTRING.
        const std::wstring id(raw, length);
        const ScriptedScenario current = scenario();
        ComPtr<IBattery> battery;
        // The first device whose id matches and that is marked as a battery is used. A device with
        // a matching id that is not a battery gives a null result.
        for (const ScriptedBattery &device : current.devices) {
            if (device.deviceId == id && device.isBattery) {
                battery.Attach(new ScriptedBatteryObject(device));
                break;
            }
        }
        *result = new ScriptedOperation<Battery *, IBattery>(std::move(battery), current.fromId, current.asyncFailure);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceSelector(HSTRING *result) override
    {
        SCRIPTED_FAIL_IF(GetDeviceSelector);
        return makeString(deviceSelector, result);
    }

private:
    ~BatteryFactory() = default;
    Counted m_counted {g_liveFactories};
};

class DeviceInformationFactory final
    : public IActivationFactory
    , public IDeviceInformationStatics
{
public:
    using Operation = IAsyncOperation<DeviceInformationCollection *>;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (is<IUnknown>(iid) || is<IInspectable>(iid) || is<IActivationFactory>(iid))
            return handOut(static_cast<IActivationFactory *>(this), out);
        if (is<IDeviceInformationStatics>(iid))
            return handOut(static_cast<IDeviceInformationStatics *>(this), out);
        if (is<IAgileObject>(iid))
            return handOut(static_cast<IActivationFactory *>(this), out);
        return E_NOINTERFACE;
    }
    SCRIPTED_REFERENCE_COUNT
    SCRIPTED_INSPECTABLE

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable **) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE FindAllAsyncAqsFilter(HSTRING filter, Operation **op) override
    {
        SCRIPTED_FAIL_IF(FindAllAsync);
        UINT32 length = 0;
        const wchar_t *raw = WindowsGetStringRawBuffer(filter, &length);
        // Only the battery selector this service handed out selects batteries.
        if (std::wstring(raw, length) != deviceSelector)
            return E_INVALIDARG;
        const ScriptedScenario current = scenario();
        std::vector<std::wstring> ids;
        // Lists every scenario device, whether or not it is a battery. FromIdAsync is where
        // non-batteries drop out.
        for (const ScriptedBattery &device : current.devices)
            ids.push_back(device.deviceId);
        ComPtr<DeviceCollection> list;
        list.Attach(new ScriptedDeviceList(std::move(ids)));
        *op = new ScriptedOperation<DeviceInformationCollection *, DeviceCollection>(
            std::move(list), current.findAll, current.asyncFailure);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateFromIdAsync(HSTRING, IAsyncOperation<DeviceInformation *> **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateFromIdAsyncAdditionalProperties(HSTRING,
        ABI::Windows::Foundation::Collections::IIterable<HSTRING> *, IAsyncOperation<DeviceInformation *> **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindAllAsync(Operation **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindAllAsyncDeviceClass(
        ABI::Windows::Devices::Enumeration::DeviceClass, Operation **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindAllAsyncAqsFilterAndAdditionalProperties(
        HSTRING, ABI::Windows::Foundation::Collections::IIterable<HSTRING> *, Operation **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWatcher(ABI::Windows::Devices::Enumeration::IDeviceWatcher **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWatcherDeviceClass(
        ABI::Windows::Devices::Enumeration::DeviceClass, ABI::Windows::Devices::Enumeration::IDeviceWatcher **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWatcherAqsFilter(
        HSTRING, ABI::Windows::Devices::Enumeration::IDeviceWatcher **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWatcherAqsFilterAndAdditionalProperties(HSTRING,
        ABI::Windows::Foundation::Collections::IIterable<HSTRING> *,
        ABI::Windows::Devices::Enumeration::IDeviceWatcher **) override
    {
        return E_NOTIMPL;
    }

private:
    ~DeviceInformationFactory() = default;
    Counted m_counted {g_liveFactories};
};

} // namespace

// What the runtime calls for a class registered to this DLL.
extern "C" __declspec(dllexport) HRESULT WINAPI DllGetActivationFactory(HSTRING classId, IActivationFactory **factory)
{
    *factory = nullptr;
    // *factory is set to null first, so a scripted failure or an unknown class leaves no pointer
    // behind.
    SCRIPTED_FAIL_IF(ActivationFactory);
    UINT32 length = 0;
    const wchar_t *raw = WindowsGetStringRawBuffer(classId, &length);
    const std::wstring name(raw, length);
    // Each call builds a new factory. Its first reference goes to the caller and is counted in
    // g_liveFactories until released.
    if (name == L"Windows.Devices.Power.Battery")
        *factory = new BatteryFactory;
    else if (name == L"Windows.Devices.Enumeration.DeviceInformation")
        *factory = new DeviceInformationFactory;
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    return S_OK;
}

// Replaces the whole scenario and zeroes the cancel and handler counters. The live counts are left
// alone, since objects from earlier scenarios may still exist.
SCRIPTED_SERVICE_API void scriptedServiceLoad(const ScriptedScenario &scenario)
{
    {
        const std::lock_guard<std::mutex> lock(g_scenarioMutex);
        g_scenario = scenario;
    }
    g_cancels = 0;
    g_handlers = 0;
    g_nonAgileHandlers = 0;
}

SCRIPTED_SERVICE_API long scriptedServiceLiveObjects()
{
    return g_liveObjects;
}

SCRIPTED_SERVICE_API long scriptedServiceLiveFactories()
{
    return g_liveFactories;
}

SCRIPTED_SERVICE_API long scriptedServiceCancels()
{
    return g_cancels;
}

SCRIPTED_SERVICE_API long scriptedServiceHandlers()
{
    return g_handlers;
}

SCRIPTED_SERVICE_API long scriptedServiceNonAgileHandlers()
{
    return g_nonAgileHandlers;
}

SCRIPTED_SERVICE_API void scriptedServiceSettle()
{
    // Swaps the list out under the lock and joins without holding it. A handler that runs on a
    // completer thread can therefore start new operations. Threads started during the joins land
    // in g_threads and wait for the next call.
    std::vector<std::thread> threads;
    {
        const std::lock_guard<std::mutex> lock(g_threadsMutex);
        threads.swap(g_threads);
    }
    for (std::thread &thread : threads)
        thread.join();
}

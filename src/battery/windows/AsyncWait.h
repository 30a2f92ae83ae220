#pragma once

#include "battery/BoundedWait.h"
#include "battery/windows/HResultError.h"

#include <objidl.h>
#include <windows.foundation.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <new>

// The handler the runtime calls when an operation ends. Agile: it says so
// through IAgileObject, so the runtime calls it directly on whichever thread
// finishes the operation rather than marshalling the call to the waiting
// thread, which is blocked in the wait. It touches nothing but the notice,
// which it keeps alive itself: it may be called after the wait has given up.
template<typename T>
class AgileCompletionHandler final
    : public ABI::Windows::Foundation::IAsyncOperationCompletedHandler<T>
    , public IAgileObject
{
public:
    using Handler = ABI::Windows::Foundation::IAsyncOperationCompletedHandler<T>;

    explicit AgileCompletionHandler(std::shared_ptr<CompletionNotice> notice)
        : m_notice(std::move(notice))
    { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(Handler))) {
            *object = static_cast<Handler *>(this);
        } else if (IsEqualIID(iid, __uuidof(IAgileObject))) {
            *object = static_cast<IAgileObject *>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    // Whatever the outcome: GetResults reports a failed or cancelled one.
    HRESULT STDMETHODCALLTYPE Invoke(
        ABI::Windows::Foundation::IAsyncOperation<T> *, ABI::Windows::Foundation::AsyncStatus) override
    {
        m_notice->complete();
        return S_OK;
    }

private:
    ~AgileCompletionHandler() = default;

    std::atomic<ULONG> m_references {1};
    const std::shared_ptr<CompletionNotice> m_notice;
};

// A runtime operation as the bounded wait drives it.
template<typename T>
class RuntimeOperation final : public IPendingOperation
{
public:
    explicit RuntimeOperation(Microsoft::WRL::ComPtr<ABI::Windows::Foundation::IAsyncOperation<T>> operation)
        : m_operation(std::move(operation))
    {
        checkedCall("IAsyncOperation as IAsyncInfo", [&] { return m_operation.As(&m_info); });
    }

    bool hasCompleted() override
    {
        ABI::Windows::Foundation::AsyncStatus status = ABI::Windows::Foundation::AsyncStatus::Started;
        checkedCall("IAsyncInfo.Status", [&] { return m_info->get_Status(&status); });
        return status == ABI::Windows::Foundation::AsyncStatus::Completed;
    }

    void notifyOnCompletion(std::shared_ptr<CompletionNotice> notice) override
    {
        Microsoft::WRL::ComPtr<AgileCompletionHandler<T>> handler;
        handler.Attach(new (std::nothrow) AgileCompletionHandler<T>(std::move(notice)));
        if (!handler)
            throwIfFailed(E_OUTOFMEMORY, "IAsyncOperationCompletedHandler");
        // On an operation that ended since the status was asked, the runtime
        // calls the handler at once.
        checkedCall("IAsyncOperation.Completed", [&] { return m_operation->put_Completed(handler.Get()); });
    }

    void cancel() override
    {
        // A failed cancel changes nothing for the pass, which has given up.
        m_info->Cancel();
    }

private:
    Microsoft::WRL::ComPtr<ABI::Windows::Foundation::IAsyncOperation<T>> m_operation;
    Microsoft::WRL::ComPtr<ABI::Windows::Foundation::IAsyncInfo> m_info;
};

// Blocks the calling thread until an asynchronous runtime operation has
// finished, however it finished: the caller then takes the result with
// GetResults, which is where a failed or cancelled operation reports its
// error. An operation that takes longer than operationTimeLimit is cancelled
// and the wait throws OperationTimedOut.
template<typename T>
void awaitCompletion(
    const Microsoft::WRL::ComPtr<ABI::Windows::Foundation::IAsyncOperation<T>> &operation, const char *call)
{
    RuntimeOperation<T> pending(operation);
    awaitCompletion(pending, operationTimeLimit, call);
}

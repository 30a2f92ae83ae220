#include "app/TerminationSignals.h"

#include "app/QuitRequest.h"

#include <windows.h>

#include <atomic>
#include <thread>

// On Windows the program's end comes from the session (log-off, shut-down,
// restart) or from a console it is attached to (its window closed, Ctrl+C).
// Either way the process is ended as soon as the notice has been handled, so
// the handlers ask the event loop to return and then hold their thread until
// the program has torn down and exits, which ends the process from main.
//
// Qt's own handling does not do this for this program: the session's
// messages go to top-level windows, and the program shows none (its panels are
// rendered off screen); where Qt does get WM_ENDSESSION it emits aboutToQuit
// and calls quit(), but the system ends the process before the event loop
// returns. So the program keeps a hidden top-level window of its own, on a
// thread of its own, that waits while the GUI thread tears down.

namespace {

std::atomic<bool> g_listening {false};
std::atomic<bool> g_ending {false};

// Ends with the process: main's exit ends this thread too. Should the program
// not get there, the system ends the process after its own time-out.
void holdUntilTheProcessEnds()
{
    for (;;)
        Sleep(INFINITE);
}

void endInOrder()
{
    g_ending = true;
    requestQuit();
    holdUntilTheProcessEnds();
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (!g_listening)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        requestQuit();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        endInOrder();
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CALLBACK sessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        // Nothing to ask the user: the program may always end.
        return TRUE;
    case WM_ENDSESSION:
        if (wParam && g_listening)
            endInOrder();
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

constexpr const wchar_t *sessionWindowClass = L"VoltaroSessionWindow";

} // namespace

struct TerminationSignals::Listener
{
    std::thread thread;
    HWND window = nullptr;
    HANDLE ready = nullptr;
    HANDLE stopped = nullptr;

    void run()
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = sessionWindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = sessionWindowClass;
        RegisterClassExW(&windowClass); // fails harmlessly when registered by an earlier listener
        // Top-level and never shown: a message-only window would not be told
        // that the session ends.
        window = CreateWindowExW(
            0, sessionWindowClass, L"Voltaro", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
        SetEvent(ready);
        if (window) {
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
        }
        SetEvent(stopped);
    }
};

TerminationSignals::TerminationSignals()
{
    auto listener = std::make_unique<Listener>();
    listener->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    listener->stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!listener->ready || !listener->stopped) {
        if (listener->ready)
            CloseHandle(listener->ready);
        if (listener->stopped)
            CloseHandle(listener->stopped);
        return;
    }
    g_listening = true;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    Listener *raw = listener.get();
    listener->thread = std::thread([raw] { raw->run(); });
    WaitForSingleObject(listener->ready, INFINITE);
    m_listener = std::move(listener);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_listener)
        return;
    g_listening = false;
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    if (m_listener->window)
        PostMessageW(m_listener->window, WM_CLOSE, 0, 0);
    // A window thread that is holding a session's end stays until the process
    // ends, which is now: leave it rather than wait for it.
    if (!g_ending && WaitForSingleObject(m_listener->stopped, 2000) == WAIT_OBJECT_0) {
        m_listener->thread.join();
        CloseHandle(m_listener->ready);
        CloseHandle(m_listener->stopped);
    } else {
        m_listener->thread.detach();
        // The handles and the listener stay with the detached thread.
        static_cast<void>(m_listener.release());
    }
}

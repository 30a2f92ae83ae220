/*
 * Tests the OpenVR client library in this process against vrsim runtimes: init failures, the init
 * token and interface lookup, display timing, the quit handshake, calls after the runtime is
 * killed, reconnecting after a restart, a frozen runtime and the default socket folder. init
 * points the process at the shared runtime before every test and cleanup shuts the client down
 * after it, so each test starts disconnected and pointed at the shared runtime. Tests that end,
 * kill, freeze or restart a runtime, or need one that is not running, make their own VrsimRuntime
 * and point the process at it. The static_asserts pin the byte layout of the structs that cross
 * the socket.
 */
#include "ClientHelpers.h"
#include "support/VrsimRuntime.h"

#include <openvr.h>

#include <QtTest>

#include <sys/stat.h>

#include <csignal>
#include <cstddef>
#include <functional>

// The layout a real runtime relies on (on Linux): events cross process boundaries as bytes.
static_assert(sizeof(vr::VREvent_t) == 44, "VREvent_t is packed to 4 bytes on Linux");
// Three 4-byte fields come before the union; with 8-byte alignment it would start at 16 and the
// struct would be 48 bytes instead of 12 + 32 = 44.
static_assert(offsetof(vr::VREvent_t, data) == 12, "VREvent_t is packed to 4 bytes on Linux");
static_assert(sizeof(vr::VREvent_Data_t) == 32, "the event data union is 32 bytes");
// On a 64-bit build: an 8-byte handle pointer plus two 4-byte enums.
static_assert(sizeof(vr::Texture_t) == 16, "Texture_t is a pointer and two 4-byte enums");
static_assert(sizeof(vr::EVROverlayError) == 4 && sizeof(vr::EVREventType) == 4, "enums are 4 bytes");

namespace {

// How long the client library waits for the runtime's answer to a request.
constexpr qint64 kReplyTimeoutMs = 2000;

// Calls a program makes, each answering what it returned as text, for the table of what a
// program gets from a runtime that has gone away.
QString callAfterRuntimeDied(const QString &name, vr::VROverlayHandle_t overlay)
{
    vr::IVROverlay *overlays = vr::VROverlay();
    vr::IVRSystem *system = vr::VRSystem();
    if (name == QLatin1String("CreateOverlay")) {
        // Preset to 99 so that the expected "23 0" shows the library wrote 0 into the handle.
        vr::VROverlayHandle_t handle = 99;
        const int error = overlays->CreateOverlay("late", "late", &handle);
        return QString::number(error) + QLatin1Char(' ') + QString::number(handle);
    }
    if (name == QLatin1String("ShowOverlay"))
        return QString::number(overlays->ShowOverlay(overlay));
    if (name == QLatin1String("SetOverlayAlpha"))
        return QString::number(overlays->SetOverlayAlpha(overlay, 0.5f));
    if (name == QLatin1String("SetOverlayTexture")) {
        const vr::Texture_t texture {
            reinterpret_cast<void *>(uintptr_t(1)), vr::TextureType_OpenGL, vr::ColorSpace_Auto};
        return QString::number(overlays->SetOverlayTexture(overlay, &texture));
    }
    if (name == QLatin1String("SetOverlayFromFile"))
        return QString::number(overlays->SetOverlayFromFile(overlay, "/nonexistent.png"));
    if (name == QLatin1String("IsOverlayVisible"))
        return overlays->IsOverlayVisible(overlay) ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("IsDashboardVisible"))
        return overlays->IsDashboardVisible() ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("PollNextOverlayEvent")) {
        vr::VREvent_t event;
        return overlays->PollNextOverlayEvent(overlay, &event, sizeof event) ? QStringLiteral("true")
                                                                             : QStringLiteral("false");
    }
    if (name == QLatin1String("GetTimeSinceLastVsync")) {
        // Preset to -1 and 99 so that the expected "false 0 0" shows both outputs were written.
        float seconds = -1;
        uint64_t frame = 99;
        const bool known = system->GetTimeSinceLastVsync(&seconds, &frame);
        return QStringLiteral("%1 %2 %3").arg(known ? "true" : "false").arg(seconds).arg(frame);
    }
    if (name == QLatin1String("GetFloatTrackedDeviceProperty")) {
        vr::ETrackedPropertyError error = vr::TrackedProp_Success;
        const float value = system->GetFloatTrackedDeviceProperty(0, vr::Prop_DisplayFrequency_Float, &error);
        return QStringLiteral("%1 %2").arg(value).arg(error);
    }
    if (name == QLatin1String("AddApplicationManifest"))
        return QString::number(vr::VRApplications()->AddApplicationManifest("/nonexistent.vrmanifest"));
    if (name == QLatin1String("IsApplicationInstalled"))
        return vr::VRApplications()->IsApplicationInstalled("a.b") ? QStringLiteral("true") : QStringLiteral("false");
    // This text matches no expected value, so a misspelled row name fails its row.
    return QStringLiteral("unknown call");
}

} // namespace

class TestClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noRuntimeGivesConnectFailed();
    void noHmdGivesHmdNotFound();
    void interfacesFollowTheInitToken();
    void displayTiming();
    void quitReachesTheApplicationsAndEndsTheRuntime_data();
    void quitReachesTheApplicationsAndEndsTheRuntime();
    void deadRuntimeAnswersAtOnce_data();
    void deadRuntimeAnswersAtOnce();
    void reconnectsToARestartedRuntime();
    void hungRuntimeTimesOut();
    void defaultSocketFolderIsPrivate();

private:
    VrsimRuntime m_runtime;
};

void TestClient::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_runtime.isValid());
    // These rates are what displayTiming expects back: 120 Hz and 0.02 s.
    QVERIFY(m_runtime.start(
        {QStringLiteral("--hz"), QStringLiteral("120"), QStringLiteral("--photons"), QStringLiteral("0.02")}));
}

void TestClient::init()
{
    // Runs before each test, undoing any useInThisProcess call that pointed the process at another
    // runtime in the test before.
    m_runtime.useInThisProcess();
}

void TestClient::cleanup()
{
    // Runs even after a failed check, so the next test's VR_Init is never a second init.
    vr::VR_Shutdown();
}

void TestClient::noRuntimeGivesConnectFailed()
{
    // Never started, so nothing listens at its socket.
    VrsimRuntime nobody;
    nobody.useInThisProcess();
    vr::EVRInitError error = vr::VRInitError_None;
    QCOMPARE(vr::VR_Init(&error, vr::VRApplication_Overlay), nullptr);
    QCOMPARE(error, vr::VRInitError_IPC_ConnectFailed);
    // The raw init reports failure with token 0 and the same error.
    QCOMPARE(vr::VR_InitInternal2(&error, vr::VRApplication_Background, nullptr), 0u);
    QCOMPARE(error, vr::VRInitError_IPC_ConnectFailed);
    QCOMPARE(vr::VROverlay(), nullptr);
    // After the failed init, any interface lookup reports not initialized rather than connect
    // failed.
    QVERIFY(!vr::VR_GetGenericInterface(vr::IVROverlay_Version, &error));
    QCOMPARE(error, vr::VRInitError_Init_NotInitialized);
}

void TestClient::noHmdGivesHmdNotFound()
{
    VrsimRuntime headsetless;
    // With --no-hmd the runtime turns the client away; the status then shows that no refused
    // client stays connected.
    QVERIFY(headsetless.start({QStringLiteral("--no-hmd")}));
    headsetless.useInThisProcess();
    vr::EVRInitError error = vr::VRInitError_None;
    QCOMPARE(vr::VR_Init(&error, vr::VRApplication_Overlay), nullptr);
    QCOMPARE(error, vr::VRInitError_Init_HmdNotFound);
    QCOMPARE(headsetless.status().value(QStringLiteral("clients")).toArray().size(), 0);
}

void TestClient::interfacesFollowTheInitToken()
{
    vr::EVRInitError error = vr::VRInitError_None;
    // Before any init, no interface version counts as valid.
    QVERIFY(!vr::VR_IsInterfaceVersionValid(vr::IVROverlay_Version));
    QVERIFY(!vr::VR_GetGenericInterface(vr::IVROverlay_Version, &error));
    QCOMPARE(error, vr::VRInitError_Init_NotInitialized);

    QVERIFY(vr::VR_Init(&error, vr::VRApplication_Overlay));
    QCOMPARE(error, vr::VRInitError_None);
    const uint32_t first = vr::VR_GetInitToken();
    QVERIFY(first > 0);
    QVERIFY(vr::VR_IsInterfaceVersionValid(vr::IVRSystem_Version));
    QVERIFY(vr::VR_IsInterfaceVersionValid(vr::IVRApplications_Version));
    // A version string the library does not serve is refused by both the check and the lookup.
    QVERIFY(!vr::VR_IsInterfaceVersionValid("IVROverlay_017"));
    QVERIFY(!vr::VR_GetGenericInterface("IVROverlay_017", &error));
    QCOMPARE(error, vr::VRInitError_Init_InterfaceNotFound);
    QVERIFY(vr::VROverlay());
    QVERIFY(vr::VRApplications());

    vr::VR_Shutdown();
    // Each shutdown moves the token on and clears every accessor.
    QVERIFY(vr::VR_GetInitToken() != first);
    QCOMPARE(vr::VRSystem(), nullptr);
    QCOMPARE(vr::VROverlay(), nullptr);
    QCOMPARE(vr::VRApplications(), nullptr);

    // A raw init, as a program may call it, also brings the accessors back.
    QVERIFY(vr::VR_InitInternal2(&error, vr::VRApplication_Overlay, nullptr) > 0);
    QVERIFY(vr::VR_GetInitToken() != first);
    QVERIFY(vr::VROverlay());
}

void TestClient::displayTiming()
{
    vr::EVRInitError error;
    vr::IVRSystem *system = vr::VR_Init(&error, vr::VRApplication_Overlay);
    QVERIFY(system);

    vr::ETrackedPropertyError propertyError = vr::TrackedProp_CouldNotContactServer;
    // Preset to a failure value so that Success afterwards proves the library wrote it.
    QCOMPARE(system->GetFloatTrackedDeviceProperty(
                 vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_DisplayFrequency_Float, &propertyError),
        120.0f);
    QCOMPARE(propertyError, vr::TrackedProp_Success);
    QCOMPARE(system->GetFloatTrackedDeviceProperty(0, vr::Prop_SecondsFromVsyncToPhotons_Float, &propertyError), 0.02f);
    QCOMPARE(propertyError, vr::TrackedProp_Success);
    // Index 1 is refused as an invalid device, while index 0 answers.
    QCOMPARE(system->GetFloatTrackedDeviceProperty(1, vr::Prop_DisplayFrequency_Float, &propertyError), 0.0f);
    QCOMPARE(propertyError, vr::TrackedProp_InvalidDevice);
    // 1000 is not a property this runtime knows, so it reports UnknownProperty and 0.
    QCOMPARE(system->GetFloatTrackedDeviceProperty(0, vr::ETrackedDeviceProperty(1000), &propertyError), 0.0f);
    QCOMPARE(propertyError, vr::TrackedProp_UnknownProperty);

    // The application's frame counter runs in step with the runtime's.
    const qint64 before = m_runtime.status().value(QStringLiteral("frame")).toVariant().toLongLong();
    float sinceVsync = -1;
    uint64_t frame = 0;
    QVERIFY(system->GetTimeSinceLastVsync(&sinceVsync, &frame));
    const qint64 after = m_runtime.status().value(QStringLiteral("frame")).toVariant().toLongLong();
    QVERIFY2(before <= qint64(frame) && qint64(frame) <= after,
        qPrintable(QStringLiteral("%1 <= %2 <= %3").arg(before).arg(frame).arg(after)));
    // Less than one period at 120 Hz, about 8.33 ms.
    QVERIFY(sinceVsync >= 0.0f && sinceVsync < 1.0f / 120.0f);
}

void TestClient::quitReachesTheApplicationsAndEndsTheRuntime_data()
{
    QTest::addColumn<bool>("acknowledge");
    QTest::addColumn<bool>("disconnect");
    QTest::addColumn<QString>("said");

    // Acknowledging applications are reported by process id, so the expected text names this
    // test's pid.
    const QString self = QString::number(QCoreApplication::applicationPid());
    // The four rows cover each combination of acknowledging and disconnecting, each with the
    // summary line the runtime prints.
    QTest::newRow("acknowledged and gone") << true << true << "every application has gone; acknowledged by: " + self;
    QTest::newRow("gone without acknowledging") << false << true << "every application has gone; acknowledged by: none";
    QTest::newRow("acknowledged but still there")
        << true << false << "1 application(s) still connected; acknowledged by: " + self;
    QTest::newRow("deaf to it") << false << false << "1 application(s) still connected; acknowledged by: none";
}

void TestClient::quitReachesTheApplicationsAndEndsTheRuntime()
{
    QFETCH(bool, acknowledge);
    QFETCH(bool, disconnect);
    QFETCH(QString, said);

    // A runtime of its own: this one ends.
    VrsimRuntime runtime;
    QVERIFY(runtime.start());
    runtime.useInThisProcess();
    vr::EVRInitError error;
    QVERIFY(vr::VR_Init(&error, vr::VRApplication_Overlay));
    QCOMPARE(runtime.run({QStringLiteral("quit")}).exitCode, 0);
    // `vrsim quit` returns once the application has the event, and the runtime waits for it.
    QCOMPARE(systemEvents(), QVector<EventRecord>({EventRecord {vr::VREvent_Quit}}));
    const QJsonObject status = runtime.status();
    // Before either reply: one client still connected and no acknowledgement recorded.
    QCOMPARE(status.value(QStringLiteral("clients")).toArray().size(), 1);
    QVERIFY(status.value(QStringLiteral("quitAcknowledgedBy")).toArray().isEmpty());

    if (acknowledge)
        vr::VRSystem()->AcknowledgeQuit_Exiting();
    if (disconnect)
        vr::VR_Shutdown();
    // Gone, it ends at once; still there, after a few seconds (5).
    QVERIFY(runtime.server()->waitForFinished(20000));
    QCOMPARE(runtime.server()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(runtime.server()->exitCode(), 0);
    const QString output = runtime.serverOutput();
    // serverOutput holds the runtime's stdout, where this summary line is printed.
    QVERIFY2(output.contains(said), qPrintable(output));
}

void TestClient::deadRuntimeAnswersAtOnce_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("expected");

    // Each expected value is compared as text with what callAfterRuntimeDied returns for that call
    // name.
    QTest::newRow("CreateOverlay") << "CreateOverlay"
                                   << "23 0";
    QTest::newRow("ShowOverlay") << "ShowOverlay"
                                 << "23";
    QTest::newRow("SetOverlayAlpha") << "SetOverlayAlpha"
                                     << "23";
    QTest::newRow("SetOverlayTexture") << "SetOverlayTexture"
                                       << "23";
    QTest::newRow("SetOverlayFromFile") << "SetOverlayFromFile"
                                        << "23";
    QTest::newRow("IsOverlayVisible") << "IsOverlayVisible"
                                      << "false";
    QTest::newRow("IsDashboardVisible") << "IsDashboardVisible"
                                        << "false";
    QTest::newRow("PollNextOverlayEvent") << "PollNextOverlayEvent"
                                          << "false";
    QTest::newRow("GetTimeSinceLastVsync") << "GetTimeSinceLastVsync"
                                           << "false 0 0";
    QTest::newRow("GetFloatTrackedDeviceProperty") << "GetFloatTrackedDeviceProperty"
                                                   << "0 6";
    QTest::newRow("AddApplicationManifest") << "AddApplicationManifest"
                                            << "105";
    QTest::newRow("IsApplicationInstalled") << "IsApplicationInstalled"
                                            << "false";
}

void TestClient::deadRuntimeAnswersAtOnce()
{
    QFETCH(QString, call);
    QFETCH(QString, expected);

    // A runtime of its own, since it is killed.
    VrsimRuntime doomed;
    QVERIFY(doomed.start());
    doomed.useInThisProcess();
    vr::EVRInitError error;
    QVERIFY(vr::VR_Init(&error, vr::VRApplication_Overlay));
    vr::VROverlayHandle_t overlay = vr::k_ulOverlayHandleInvalid;
    QCOMPARE(vr::VROverlay()->CreateOverlay("doomed", "doomed", &overlay), vr::VROverlayError_None);
    QCOMPARE(vr::VROverlay()->ShowOverlay(overlay), vr::VROverlayError_None);
    // With the dashboard open and the overlay shown, the "false" answers afterwards prove the
    // library dropped what it knew, not that it never knew it.
    QCOMPARE(doomed.run({QStringLiteral("dashboard"), QStringLiteral("open")}).exitCode, 0);
    QVERIFY(vr::VROverlay()->IsDashboardVisible());
    doomed.kill();

    // The client learns of the death on its own thread; until then a call may still see the
    // mirror. Each call must come back at once either way.
    qint64 slowestMs = 0;
    QString result;
    // Every attempt, not only the last, counts toward slowestMs, so an early slow call is caught
    // too.
    auto attempt = [&] {
        QElapsedTimer timer;
        timer.start();
        result = callAfterRuntimeDied(call, overlay);
        slowestMs = qMax(slowestMs, timer.elapsed());
        return result == expected;
    };
    // Retried for up to 5 s until the library has noticed the death and gives the expected answer.
    QTRY_VERIFY_WITH_TIMEOUT(attempt(), 5000);
    // A call that waited for the dead runtime's answer would take the whole reply timeout; one
    // that knows it is gone takes microseconds, however busy the machine.
    qInfo("slowest call: %lld ms", slowestMs);
    QVERIFY2(slowestMs < kReplyTimeoutMs, qPrintable(QStringLiteral("a call took %1 ms").arg(slowestMs)));
}

void TestClient::reconnectsToARestartedRuntime()
{
    VrsimRuntime restarted;
    QVERIFY(restarted.start());
    restarted.useInThisProcess();
    vr::EVRInitError error;
    QVERIFY(vr::VR_Init(&error, vr::VRApplication_Overlay));
    const uint32_t first = vr::VR_GetInitToken();
    restarted.kill();
    // Waits until the library has noticed the kill: no dashboard and no known vsync; the vsync
    // call accepts null outputs.
    QTRY_VERIFY(!vr::VROverlay()->IsDashboardVisible() && !vr::VRSystem()->GetTimeSinceLastVsync(nullptr, nullptr));

    // The killed runtime left its socket file behind; the new one must take its place.
    QVERIFY(restarted.start());
    // The raw init reconnects the process that was left disconnected after the kill.
    const uint32_t second = vr::VR_InitInternal2(&error, vr::VRApplication_Overlay, nullptr);
    QCOMPARE(error, vr::VRInitError_None);
    QVERIFY(second != 0 && second != first);
    vr::VROverlayHandle_t overlay = vr::k_ulOverlayHandleInvalid;
    QCOMPARE(vr::VROverlay()->CreateOverlay("again", "again", &overlay), vr::VROverlayError_None);
    // The overlay shows up in the new runtime's status, so the connection reached the restarted
    // server and not a leftover.
    QVERIFY(!restarted.overlay(QStringLiteral("again")).isEmpty());
}

void TestClient::hungRuntimeTimesOut()
{
    VrsimRuntime hung;
    QVERIFY(hung.start());
    hung.useInThisProcess();
    vr::EVRInitError error;
    QVERIFY(vr::VR_Init(&error, vr::VRApplication_Overlay));
    // SIGSTOP freezes the runtime but leaves its socket open, so the library sees a live
    // connection that never answers.
    const auto pid = static_cast<pid_t>(hung.server()->processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    vr::VROverlayHandle_t overlay = vr::k_ulOverlayHandleInvalid;
    const vr::EVROverlayError created = vr::VROverlay()->CreateOverlay("stuck", "stuck", &overlay);
    const qint64 elapsed = timer.elapsed();
    ::kill(pid, SIGCONT);
    QCOMPARE(created, vr::VROverlayError_RequestFailed);
    // A request that timed out leaves the handle at the invalid value it was given.
    QCOMPARE(overlay, vr::k_ulOverlayHandleInvalid);
    // It gave up rather than waiting for good (a call that never returns ends the test at its
    // deadline); how long it took is for reading.
    qInfo("gave up after %lld ms", elapsed);
}

void TestClient::defaultSocketFolderIsPrivate()
{
    // VRSIM_SOCKET stays unset, so the runtime picks its socket under the runtime folder by
    // itself.
    VrsimRuntime byDefault(VrsimRuntime::Socket::Default);
    QVERIFY(byDefault.start());
    struct stat folder
    { };
    QCOMPARE(::stat(QFile::encodeName(byDefault.runtimeDir() + QStringLiteral("/vrsim")).constData(), &folder), 0);
    // Only the owner's permission bits are checked; group and others must have none (0700).
    QCOMPARE(folder.st_mode & 0777, 0700u);

    // Saved before useInThisProcess and put back before checking the result, so a failed connect
    // still leaves this process's XDG_RUNTIME_DIR as it was.
    const QByteArray savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
    byDefault.useInThisProcess();
    vr::EVRInitError error;
    const bool connected = vr::VR_Init(&error, vr::VRApplication_Overlay) != nullptr;
    qputenv("XDG_RUNTIME_DIR", savedRuntimeDir);
    QVERIFY(connected);
    // Exactly one client, this process, reached the runtime through the default socket.
    QCOMPARE(byDefault.status().value(QStringLiteral("clients")).toArray().size(), 1);
}

QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"

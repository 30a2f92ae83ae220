/*
 * Starts one simulated runtime for the whole case, points this process at it, and then drives the
 * singleton OpenVR_System against it. The runtime and the singleton persist from one test function
 * to the next, so each test builds on the one before. The second test expects the application that
 * the first one registered. The last test ends the connection from the runtime side and then
 * checks what is left afterwards.
 */
#include "fakes/EventLoop.h"
#include "fakes/MessageCatcher.h"
#include "openvr/OpenVR_System.h"
#include "support/VrsimRuntime.h"

#include <QJsonArray>
#include <QtTest>

// The runtime connection in this process, against a simulated runtime of the
// test's own (the failure paths that end the process run as child processes
// in the command-line tests).
class TestOpenVRSystemVrsim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectsRegistersAndKeepsItsIdentity();
    void knownApplicationIsNotRegisteredAgain();
    void runtimeQuitDisconnectsAndEndsTheEventLoop();

private:
    static std::string manifestName() { return "../../bin/Ampora.vrmanifest"; }
    // True when the simulated runtime holds an application entry under the key that every init
    // call in this case passes.
    static bool registered(const VrsimRuntime &server)
    {
        return !server.application(QStringLiteral("Tarvix.BatteryMonitor")).isEmpty();
    }
    std::unique_ptr<VrsimRuntime> m_server;
};

void TestOpenVRSystemVrsim::initTestCase()
{
    m_server = std::make_unique<VrsimRuntime>();
    QVERIFY(m_server->start());
    // Done once per case, so every test talks to the same runtime and sees the registrations and
    // clients left by earlier tests.
    m_server->useInThisProcess();
}

void TestOpenVRSystemVrsim::connectsRegistersAndKeepsItsIdentity()
{
    OpenVR_System &system = OpenVR_System::instance();
    QVERIFY(system.init(vr::VRApplication_Overlay, manifestName(), "Tarvix.BatteryMonitor", false));
    QVERIFY(system.isInitialized());
    QVERIFY(registered(*m_server));
    QVERIFY(vr::VROverlay());

    const QString manifest = system.manifestPath();
    // The second init passes a different manifest and key, yet it must still succeed. The
    // comparisons below show that the singleton keeps its first identity.
    QVERIFY(system.init(vr::VRApplication_Overlay, "Other.vrmanifest", "Other.Key", false));
    QCOMPARE(system.manifestPath(), manifest);
    // Exactly one client at the runtime shows that the repeated init did not open a second
    // connection.
    QCOMPARE(m_server->status().value(QStringLiteral("clients")).toArray().size(), 1);
}

void TestOpenVRSystemVrsim::knownApplicationIsNotRegisteredAgain()
{
    MessageCatcher log;
    // The last argument here is true, where it was false in the first test. With the application
    // already registered, the install message must not appear.
    QVERIFY(OpenVR_System::instance().init(vr::VRApplication_Overlay, manifestName(), "Tarvix.BatteryMonitor", true));
    QVERIFY(!log.contains(QStringLiteral("Installing...")));
    QVERIFY(registered(*m_server));
}

void TestOpenVRSystemVrsim::runtimeQuitDisconnectsAndEndsTheEventLoop()
{
    OpenVR_System &system = OpenVR_System::instance();
    QVERIFY(system.init(vr::VRApplication_Overlay, manifestName(), "Tarvix.BatteryMonitor", true));

    // Queued with a zero timeout so the quit command goes out only once the event loop below is
    // running and can see the program react.
    QTimer::singleShot(0, [this] { QCOMPARE(m_server->run({QStringLiteral("quit")}).exitCode, 0); });
    // Gives the program up to 5000 ms to answer the runtime's quit by ending this loop.
    QVERIFY(runEventLoopUntilQuit(5000));
    QVERIFY(!system.isInitialized());
    QVERIFY(vr::VROverlay() == nullptr);
    // Acknowledged and gone, the program lets the runtime end at once rather than after its grace.
    QVERIFY(m_server->server()->waitForFinished(20000));
    const QString said = m_server->serverOutput();
    QVERIFY2(
        said.contains(
            QStringLiteral("every application has gone; acknowledged by: %1").arg(QCoreApplication::applicationPid())),
        qPrintable(said));

    // Not connected now: nothing to remove.
    MessageCatcher log;
    // After the disconnect, uninstall returns false and logs exactly the one line compared below.
    QVERIFY(!system.uninstall());
    QCOMPARE(log.lines(), QStringList {QStringLiteral("Must initialize system before uninstalling")});
}

QTEST_GUILESS_MAIN(TestOpenVRSystemVrsim)
#include "tst_openvrsystem_vrsim.moc"

/*
 * Tests BatteryMonitorFeature as a whole, checking what its start and stop leave in the FakeOpenVR
 * singleton, looked up by overlay key. Each case builds a feature through makeFeature, which hands
 * one FakeBatteryModel to both the feature and its BatteryOverlayModel, along with a
 * BatteryDashboardModel. Settings come from one IsolatedSettings made for the whole run and are
 * restored to defaults before each case, together with a reset of the fake runtime, so no case
 * sees panels or calls from an earlier one. Construction alone connects to the runtime, start
 * creates both panels, and stop deletes their controllers.
 */
#include "fakes/FakeBatteryModel.h"
#include "fakes/FakeOpenVR.h"
#include "fakes/IsolatedSettings.h"
#include "feature/BatteryDashboardModel.h"
#include "feature/BatteryMonitorFeature.h"
#include "feature/BatteryOverlayModel.h"
#include "openvr/OpenVR_System.h"
#include "openvr/VROverlayController.h"

#include <QQuickStyle>
#include <QtTest>

// The whole feature, with real panels rendering off screen and the in-process
// fake runtime in place of a VR runtime.
class TestBatteryMonitorFeature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void constructionConnectsAsOverlayApplication();
    void startBuildsBothPanelsAtOnce();
    void lowBatteryShowsTheHudAtStart();
    void stopReleasesThePanels();
    void titleComesFromTheSettings();

private:
    // The same battery object goes to the feature and to the alert model, so the levels passed
    // here decide whether the alert starts visible.
    std::unique_ptr<BatteryMonitorFeature> makeFeature(BatteryLevels levels);

    std::unique_ptr<IsolatedSettings> m_settings;
};

void TestBatteryMonitorFeature::initTestCase()
{
    m_settings = std::make_unique<IsolatedSettings>();
    // Every case writes and reads through this store, so a store that failed to set up stops the
    // run before any case.
    QVERIFY(m_settings->isValid());
    // Set before any panel loads its QML, since a Qt Quick style takes effect only if chosen
    // before the first engine exists.
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestBatteryMonitorFeature::init()
{
    IsolatedSettings::restoreDefaults();
    // The process keeps its one connection from the first feature on; the
    // fake runtime starts each case empty but connected.
    FakeOpenVR::instance().reset();
}

std::unique_ptr<BatteryMonitorFeature> TestBatteryMonitorFeature::makeFeature(BatteryLevels levels)
{
    auto battery = std::make_shared<FakeBatteryModel>(levels);
    return std::make_unique<BatteryMonitorFeature>(
        battery, std::make_shared<BatteryOverlayModel>(battery), std::make_shared<BatteryDashboardModel>());
}

void TestBatteryMonitorFeature::constructionConnectsAsOverlayApplication()
{
    auto feature = makeFeature(FakeBatteryModel::levels({Left {80}, Internal {80}, Right {80}}, 80));
    QVERIFY(OpenVR_System::instance().isInitialized());
    // Being connected is not having panels: no overlay exists until start.
    QVERIFY(FakeOpenVR::instance().overlays.isEmpty());
    QVERIFY(!feature->isStarted());
    QVERIFY(!feature->dashboardController());
}

void TestBatteryMonitorFeature::startBuildsBothPanelsAtOnce()
{
    auto feature = makeFeature(FakeBatteryModel::levels({Left {80}, Internal {80}, Right {80}}, 80));
    feature->start();

    QVERIFY(feature->isStarted());
    QVERIFY(feature->dashboardController());
    QVERIFY(feature->alertController());

    // Before the event loop has run a single tick, the first records are applied.
    FakeOpenVR &fake = FakeOpenVR::instance();
    const FakeOverlayState *dashboard = fake.overlay(QStringLiteral("oxaDashboard"));
    QVERIFY(dashboard);
    QCOMPARE(dashboard->name, QStringLiteral("Battery"));
    // These values match the dashboard model's fixed record of 1920 by 945 pixels and a scale of
    // 3.
    QCOMPARE(dashboard->mouseScale.v[0], 1920.0f);
    QCOMPARE(dashboard->mouseScale.v[1], 945.0f);
    QCOMPARE(dashboard->widthInMeters, 3.0f);
    QCOMPARE(dashboard->alpha, 1.0f);
    // Either outcome passes: the thumbnail may be unset or may name the icon file.
    QVERIFY(
        dashboard->thumbnailFile.isEmpty() || dashboard->thumbnailFile.endsWith(QLatin1String("LightningBolt.png")));

    const FakeOverlayState *alert = fake.overlay(QStringLiteral("oxaAlertOverlay"));
    QVERIFY(alert);
    QVERIFY(!alert->visible);
    // The alert's default record gives 1043 pixels and 0.05 m, shown here without any tick having
    // run.
    QCOMPARE(alert->mouseScale.v[0], 1043.0f);
    QCOMPARE(alert->widthInMeters, 0.05f);
}

void TestBatteryMonitorFeature::lowBatteryShowsTheHudAtStart()
{
    // A right level of 15 is low enough under the default thresholds that the first record,
    // applied inside start, shows the alert at full alpha.
    auto feature = makeFeature(FakeBatteryModel::levels({Left {80}, Internal {80}, Right {15}}, 80));
    feature->start();
    const FakeOverlayState *alert = FakeOpenVR::instance().overlay(QStringLiteral("oxaAlertOverlay"));
    QVERIFY(alert->visible);
    QCOMPARE(alert->alpha, 1.0f);

    // Both panels render and their textures reach the runtime once seen.
    FakeOpenVR::instance().dashboardVisible = true;
    QTRY_VERIFY(FakeOpenVR::instance().overlay(QStringLiteral("oxaAlertOverlay"))->texturesSet > 0);
    QTRY_VERIFY(FakeOpenVR::instance().overlay(QStringLiteral("oxaDashboard"))->texturesSet > 0);
    QVERIFY(FakeOpenVR::instance().overlay(QStringLiteral("oxaDashboard"))->lastTexture != nullptr);
}

void TestBatteryMonitorFeature::stopReleasesThePanels()
{
    auto neverStarted = makeFeature(FakeBatteryModel::levels({Left {80}, Internal {80}, Right {80}}, 80));
    // Stop must be harmless on a feature that never started.
    neverStarted->stop();
    QVERIFY(!neverStarted->isStarted());

    auto feature = makeFeature(FakeBatteryModel::levels({Left {80}, Internal {80}, Right {80}}, 80));
    feature->start();
    feature->stop();
    QVERIFY(!feature->isStarted());
    QVERIFY(!feature->dashboardController());
    QVERIFY(!feature->alertController());

    // No tick of a deleted controller reaches the runtime any more.
    FakeOpenVR::instance().calls.clear();
    // 100 ms spans several 20 ms ticks, so any timer left running would have asked the runtime
    // about the dashboard by then.
    QTest::qWait(100);
    QVERIFY(!FakeOpenVR::instance().calls.contains(QStringLiteral("IsDashboardVisible")));
}

void TestBatteryMonitorFeature::titleComesFromTheSettings()
{
    // Written before the feature is made, so the name given to the dashboard overlay is read from
    // this value.
    openSettings()->setValue(QStringLiteral("Dashboard/Title"), QStringLiteral("Power"));
    auto feature = makeFeature(FakeBatteryModel::levels({Left {80}, Internal {80}, Right {80}}, 80));
    feature->start();
    QCOMPARE(FakeOpenVR::instance().overlay(QStringLiteral("oxaDashboard"))->name, QStringLiteral("Power"));
}

QTEST_MAIN(TestBatteryMonitorFeature)
#include "tst_batterymonitorfeature.moc"

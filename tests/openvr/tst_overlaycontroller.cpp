/*
 * Drives VROverlayController against fakes. FakeOverlay records each call as text and counts ticks
 * and texture handovers. FakeTextureView stands for the rendered view and collects injected
 * events. FakeOverlayModel supplies the settings record and counts requests. Fresh fakes are made
 * before every test function and data row, and the controller applies the model's record while it
 * is being built. For that reason tests set the record first and clear the call log after
 * construction to see only later changes. Behaviour driven by the controller's own timers is
 * awaited with QTRY macros, not called directly.
 */
#include "fakes/FakeOverlay.h"
#include "fakes/FakeOverlayModel.h"
#include "fakes/FakeTextureView.h"
#include "fakes/MessageCatcher.h"
#include "openvr/VROverlayController.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestOverlayController : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstRecordIsAlwaysApplied();
    void hiddenFirstRecordHidesAtOnce();
    void identicalRecordChangesNothing();
    void fadeOutDurationAloneReappliesWithoutVisibility();
    void notANumberIsAppliedOnce_data();
    void notANumberIsAppliedOnce();
    void criticalWhileVisibleStopsHideTimer();
    void hideTimerInterval_data();
    void hideTimerInterval();
    void hideTimerHidesUntilAFlagChanges();
    void updateInterval_data();
    void updateInterval();
    void eventsForwardedOnlyWhileVisible();
    void eachNewFrameHandedOverOnce();
    void nothingHandedOverBeforeTheFirstFrame();
    void overlayTickedEveryTick();

private:
    std::unique_ptr<VROverlayController> makeController();
    static const QStringList shownCalls;

    // Held here as well as by the controller, so tests can read the calls, ticks and texture data
    // it recorded after the controller has acted.
    std::shared_ptr<FakeOverlay> m_overlay;
    std::shared_ptr<FakeTextureView> m_view;
    std::shared_ptr<FakeOverlayModel> m_model;
};

// What showing the default alert record asks of the overlay, in order.
const QStringList TestOverlayController::shownCalls = {
    QStringLiteral("setVisible(true)"),
    QStringLiteral("setAlpha(1)"),
    QStringLiteral("setMouseScale(1043,537)"),
    QStringLiteral("setWidthInMeters(0.05)"),
    QStringLiteral("setPlacement(0.85,0.25,0.3,128)"),
    QStringLiteral("setAlpha(1)"),
};

void TestOverlayController::init()
{
    // The record's block is a trace of the verbose category, off by default.
    QLoggingCategory::setFilterRules(QStringLiteral("voltaro.verbose.debug=true"));
    // QtTest runs init before each test function and each data row, so no call log or counter
    // carries over between them.
    m_overlay = std::make_shared<FakeOverlay>();
    m_view = std::make_shared<FakeTextureView>();
    m_model = std::make_shared<FakeOverlayModel>();
}

std::unique_ptr<VROverlayController> TestOverlayController::makeController()
{
    // The overlay fake fills both of the first two roles, so a single call log shows everything
    // asked of it.
    return std::make_unique<VROverlayController>(m_overlay, m_overlay, m_view, m_model);
}

void TestOverlayController::firstRecordIsAlwaysApplied()
{
    // The debug log below shows what this record holds: visible and not permanent.
    m_model->settings = FakeOverlayModel::alertRecord(true, false);
    MessageCatcher log;
    auto controller = makeController();

    // Compared as an ordered list: setAlpha(1) must appear both before and after the size and
    // placement calls.
    QCOMPARE(m_overlay->calls, shownCalls);
    QCOMPARE(log.messages(QtDebugMsg),
        (QStringList {
            QStringLiteral("Got new settings:"),
            QStringLiteral("   IsVisible: true"),
            QStringLiteral("   IsPermanent: false"),
            QStringLiteral("\txPos: 0.85"),
            QStringLiteral("\tyPos: 0.25"),
            QStringLiteral("\tDistance: 0.3"),
            QStringLiteral("\tInterpolationSpeed: 128"),
        }));
    QVERIFY(controller->isHideTimerActive());
    // 5000 ms follows from this record's 5 s duration times 1000.
    QCOMPARE(controller->hideTimerIntervalMs(), 5000);
}

void TestOverlayController::hiddenFirstRecordHidesAtOnce()
{
    // The model's default record, left untouched here, is hidden. The controller sets alpha to 0
    // before turning visibility off, and no hide timer starts.
    auto controller = makeController();
    QCOMPARE(
        m_overlay->calls.mid(0, 2), (QStringList {QStringLiteral("setAlpha(0)"), QStringLiteral("setVisible(false)")}));
    QVERIFY(!controller->isHideTimerActive());
}

void TestOverlayController::identicalRecordChangesNothing()
{
    auto controller = makeController();
    // Cleared after construction so that only the two later applySettings calls are observed.
    m_overlay->calls.clear();

    MessageCatcher log;
    // Two applies of the same record must not touch the overlay or log anything, so the controller
    // compares each record against the last one it applied.
    controller->applySettings();
    controller->applySettings();

    QVERIFY(m_overlay->calls.isEmpty());
    QVERIFY(log.lines().isEmpty());
}

void TestOverlayController::fadeOutDurationAloneReappliesWithoutVisibility()
{
    m_model->settings = FakeOverlayModel::alertRecord(true, false);
    auto controller = makeController();
    m_overlay->calls.clear();

    // Only fadeOutDuration changes. The expected calls drop the first two of shownCalls,
    // setVisible(true) and the first setAlpha(1), but scale, width, placement and the final alpha
    // are still sent.
    m_model->settings.fadeOutDuration = 2.0f;
    MessageCatcher log;
    controller->applySettings();

    QCOMPARE(m_overlay->calls, shownCalls.mid(2));
    QCOMPARE(log.lines().value(0), QStringLiteral("Got new settings:"));
}

void TestOverlayController::notANumberIsAppliedOnce_data()
{
    QTest::addColumn<QString>("field");
    // One row for each float field that the test below can set to NaN by name.
    for (const char *field : {"duration", "fadeOutDuration", "maxAlpha", "interpolationSpeed", "xPos", "yPos",
             "distance", "scale", "updateIntervalMs"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

void TestOverlayController::notANumberIsAppliedOnce()
{
    QFETCH(QString, field);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    OverlaySettings &s = m_model->settings;
    s = FakeOverlayModel::alertRecord(true, false);
    auto controller = makeController();

    // The pointers reach into the model's own record through the reference s, so writing through
    // one changes what the next applySettings reads.
    const QHash<QString, float *> fields {{QStringLiteral("duration"), &s.duration},
        {QStringLiteral("fadeOutDuration"), &s.fadeOutDuration}, {QStringLiteral("maxAlpha"), &s.maxAlpha},
        {QStringLiteral("interpolationSpeed"), &s.interpolationSpeed}, {QStringLiteral("xPos"), &s.xPos},
        {QStringLiteral("yPos"), &s.yPos}, {QStringLiteral("distance"), &s.distance},
        {QStringLiteral("scale"), &s.scale}, {QStringLiteral("updateIntervalMs"), &s.updateIntervalMs}};
    *fields.value(field) = nan;
    m_overlay->calls.clear();

    MessageCatcher log;
    controller->applySettings();
    QCOMPARE(log.lines().value(0), QStringLiteral("Got new settings:"));
    // The mouse-scale call shows that the whole record was applied again, not only the field that
    // changed.
    QVERIFY(m_overlay->calls.contains(QStringLiteral("setMouseScale(1043,537)")));

    // The same NaN again is no change: nothing logged or applied on later ticks.
    log.clear();
    m_overlay->calls.clear();
    controller->applySettings();
    controller->applySettings();
    QVERIFY(log.lines().isEmpty());
    QVERIFY(m_overlay->calls.isEmpty());

    // A number again is a change.
    *fields.value(field) = 1.0f;
    controller->applySettings();
    QCOMPARE(log.lines().value(0), QStringLiteral("Got new settings:"));
}

void TestOverlayController::criticalWhileVisibleStopsHideTimer()
{
    m_model->settings = FakeOverlayModel::alertRecord(true, false);
    auto controller = makeController();
    QVERIFY(controller->isHideTimerActive());
    m_overlay->calls.clear();

    // Making the shown record permanent stops the hide timer and sends the full shown sequence
    // again, setVisible(true) included.
    m_model->settings.isPermanent = true;
    controller->applySettings();

    QVERIFY(!controller->isHideTimerActive());
    QCOMPARE(m_overlay->calls, shownCalls);
}

void TestOverlayController::hideTimerInterval_data()
{
    QTest::addColumn<float>("duration");
    QTest::addColumn<int>("intervalMs");

    // Duration in seconds becomes whole milliseconds by truncation, for example 2.5 s to 2500 ms
    // and 0.0019 s (1.9 ms) to 1.
    QTest::newRow("default 5 s") << 5.0f << 5000;
    QTest::newRow("2.5 s") << 2.5f << 2500;
    QTest::newRow("0.0001 s truncates to 0") << 0.0001f << 0;
    QTest::newRow("0.0019 s truncates to 1") << 0.0019f << 1;
    // Values from the file that no timer can take.
    const float infinity = std::numeric_limits<float>::infinity();
    // NaN, negative values and minus infinity all give 0 ms.
    QTest::newRow("NaN gives 0") << std::numeric_limits<float>::quiet_NaN() << 0;
    QTest::newRow("negative gives 0") << -3.0f << 0;
    QTest::newRow("minus infinity gives 0") << -infinity << 0;
    QTest::newRow("1e30 s is clamped") << 1e30f << std::numeric_limits<int>::max();
    QTest::newRow("infinity is clamped") << infinity << std::numeric_limits<int>::max();
    // 2147484 s is 2147484000 ms, just above the int maximum of 2147483647, so it is clamped to
    // that maximum.
    QTest::newRow("just beyond the range is clamped") << 2147484.0f << std::numeric_limits<int>::max();
}

void TestOverlayController::hideTimerInterval()
{
    QFETCH(float, duration);
    QFETCH(int, intervalMs);

    m_model->settings = FakeOverlayModel::alertRecord(true, false);
    m_model->settings.duration = duration;
    auto controller = makeController();
    QCOMPARE(controller->hideTimerIntervalMs(), intervalMs);
}

void TestOverlayController::hideTimerHidesUntilAFlagChanges()
{
    m_model->settings = FakeOverlayModel::alertRecord(true, false);
    // 0.05 s gives a 50 ms hide timer, which fires well within the QTRY wait.
    m_model->settings.duration = 0.05f;
    auto controller = makeController();
    m_overlay->calls.clear();

    QTRY_COMPARE(
        m_overlay->calls.mid(0, 2), (QStringList {QStringLiteral("setAlpha(0)"), QStringLiteral("setVisible(false)")}));

    // The record has not changed: the panel stays hidden tick after tick.
    m_overlay->calls.clear();
    controller->applySettings();
    // With the record unchanged, the controller does not show the panel again after its own timer
    // has hidden it.
    QVERIFY(m_overlay->calls.isEmpty());

    // Recovery and a new fall show it again.
    m_model->settings.isVisible = false;
    // Switching isVisible off and then on produces two changed records, so the panel shows again
    // with setVisible(true) and the hide timer restarts.
    controller->applySettings();
    m_model->settings.isVisible = true;
    m_overlay->calls.clear();
    controller->applySettings();
    QCOMPARE(m_overlay->calls.value(0), QStringLiteral("setVisible(true)"));
    QVERIFY(controller->isHideTimerActive());
}

void TestOverlayController::updateInterval_data()
{
    QTest::addColumn<float>("requested");
    QTest::addColumn<int>("intervalMs");

    // 33.9 truncates to 33. Zero, negative, NaN, infinite and out-of-range requests all fall back
    // to 20 ms.
    QTest::newRow("20") << 20.0f << 20;
    QTest::newRow("33.9 truncates") << 33.9f << 33;
    QTest::newRow("0 falls back") << 0.0f << 20;
    QTest::newRow("negative falls back") << -5.0f << 20;
    QTest::newRow("NaN falls back") << std::numeric_limits<float>::quiet_NaN() << 20;
    QTest::newRow("infinity falls back") << std::numeric_limits<float>::infinity() << 20;
    QTest::newRow("beyond a timer's range falls back") << 1e30f << 20;
}

void TestOverlayController::updateInterval()
{
    QFETCH(float, requested);
    QFETCH(int, intervalMs);

    m_model->settings.updateIntervalMs = requested;
    // The update interval is taken from the record that is present when the controller is built.
    auto controller = makeController();
    QCOMPARE(controller->updateIntervalMs(), intervalMs);

    // Taken once: a later record does not move the tick.
    m_model->settings.updateIntervalMs = 100.0f;
    // A record asking for 100 ms after construction leaves the interval where it was.
    controller->applySettings();
    QCOMPARE(controller->updateIntervalMs(), intervalMs);
}

void TestOverlayController::eventsForwardedOnlyWhileVisible()
{
    auto controller = makeController();
    // Two events wait in the overlay's queue. The second comes back below with kind 2 and button
    // 1.
    m_overlay->events = {{0, 10.0f, 20.0f, 0}, {2, 10.0f, 20.0f, 1}};

    // Each tick asks the model for the record, so more than two further requests show that the
    // controller has ticked while the panel was hidden.
    const int ticks = m_model->requests;
    QTRY_VERIFY(m_model->requests > ticks + 2);
    // While the panel is hidden, the events stay queued in the overlay rather than being dropped.
    QCOMPARE(m_overlay->events.size(), 2);
    QVERIFY(m_view->injected.isEmpty());

    // Once a visible record arrives, both events reach the view in order and the queue is emptied.
    m_model->settings = FakeOverlayModel::alertRecord(true, true);
    QTRY_COMPARE(m_view->injected.size(), 2);
    QCOMPARE(m_view->injected.at(1).kind, 2u);
    QCOMPARE(m_view->injected.at(1).button, 1u);
    QVERIFY(m_overlay->events.isEmpty());
}

void TestOverlayController::eachNewFrameHandedOverOnce()
{
    m_model->settings = FakeOverlayModel::alertRecord(true, true);
    m_view->texture = 42;
    auto controller = makeController();

    // The first frame goes over once, carrying the texture the view held at that moment.
    QTRY_COMPARE(m_overlay->textureCalls, 1);
    QCOMPARE(m_overlay->lastTexture, 42u);

    // The picture did not change: tick after tick, nothing is handed over.
    int ticks = m_overlay->ticks;
    QTRY_VERIFY(m_overlay->ticks >= ticks + 5);
    QCOMPARE(m_overlay->textureCalls, 1);

    // Each rendered frame goes over once, with the view's texture as it is then.
    m_view->frames = 2;
    m_view->texture = 43;
    QTRY_COMPARE(m_overlay->textureCalls, 2);
    QCOMPARE(m_overlay->lastTexture, 43u);
    m_view->frames = 5;
    QTRY_COMPARE(m_overlay->textureCalls, 3);
    ticks = m_overlay->ticks;
    QTRY_VERIFY(m_overlay->ticks >= ticks + 5);
    QCOMPARE(m_overlay->textureCalls, 3);
}

void TestOverlayController::nothingHandedOverBeforeTheFirstFrame()
{
    // Frame count 0 and texture 0 mean that nothing has been rendered yet, so ticks must hand
    // nothing over.
    m_view->frames = 0;
    m_view->texture = 0;
    auto controller = makeController();

    const int ticks = m_overlay->ticks;
    QTRY_VERIFY(m_overlay->ticks >= ticks + 5);
    QCOMPARE(m_overlay->textureCalls, 0);

    m_view->frames = 1;
    m_view->texture = 9;
    QTRY_COMPARE(m_overlay->textureCalls, 1);
    QCOMPARE(m_overlay->lastTexture, 9u);
}

void TestOverlayController::overlayTickedEveryTick()
{
    // The overlay retries what the runtime refused from its tick, hidden or
    // shown, with or without a model.
    auto controller = makeController();
    QTRY_VERIFY(m_overlay->ticks >= 3);
    // Ticks should track requests minus one, within one. The one extra request matches the record
    // read at construction, and the slack covers a tick that falls between the two reads.
    QVERIFY(std::abs(m_overlay->ticks - (m_model->requests - 1)) <= 1);

    // A second controller on the same overlay with a null model, while the first one is still
    // running. Building it must not stop the ticks.
    VROverlayController withoutModel(m_overlay, m_overlay, m_view, nullptr);
    const int ticks = m_overlay->ticks;
    QTRY_VERIFY(m_overlay->ticks >= ticks + 6);
}

QTEST_GUILESS_MAIN(TestOverlayController)
#include "tst_overlaycontroller.moc"

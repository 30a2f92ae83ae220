/*
 * Tests WinRTBatteryModel against FakeBatteryPlatform, a fake that records each platform call as a
 * string in `calls`, serves per-device reports and an aggregate, and throws at the call named in
 * `failAt`. The cases check how a report becomes a percent, how an identifier byte picks a
 * placement, the exact order of platform calls in one pass, that a failed pass leaves the previous
 * snapshot in place, the constructor's first pass, the timer's renewals, and that failures are
 * logged only when a run of them starts and ends. The global `capturedMessages` is shared only
 * with the message handler installed by the last test.
 */
#include "battery/WinRTBatteryModel.h"
#include "fakes/FakeBatteryModel.h"
#include "fakes/FakeBatteryPlatform.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest/QtTest>

#include <limits>

namespace {

// Maps an invalid QVariant to nullopt, so data rows can leave a capacity absent.
std::optional<int32_t> optionalOf(const QVariant &value)
{
    return value.isValid() ? std::optional<int32_t>(value.toInt()) : std::nullopt;
}

// Three placed batteries and an aggregate; every field differs between the
// two readings so a partly replaced snapshot shows.
void setReadingA(FakeBatteryPlatform &platform)
{
    // Clearing first makes each reading replace the fake's devices rather than add to them.
    platform.devices.clear();
    platform.addBattery(FakeBatteryPlatform::placedId('1'), FakeBatteryPlatform::reportOf(55));
    platform.addBattery(FakeBatteryPlatform::placedId('2'), FakeBatteryPlatform::reportOf(30));
    platform.addBattery(FakeBatteryPlatform::placedId('3'), FakeBatteryPlatform::reportOf(70));
    platform.aggregate = FakeBatteryPlatform::reportOf(40);
}
// Per these expectations, placement '1' fills Internal, '2' fills Left and '3' fills Right; the
// last argument is the aggregate's percent.
const BatteryLevels readingA = FakeBatteryModel::levels({Left {30}, Internal {55}, Right {70}}, 40);

void setReadingB(FakeBatteryPlatform &platform)
{
    platform.devices.clear();
    platform.addBattery(FakeBatteryPlatform::placedId('1'), FakeBatteryPlatform::reportOf(90));
    platform.addBattery(FakeBatteryPlatform::placedId('2'), FakeBatteryPlatform::reportOf(10));
    platform.addBattery(FakeBatteryPlatform::placedId('3'), FakeBatteryPlatform::reportOf(20));
    platform.aggregate = FakeBatteryPlatform::reportOf(75);
}
// Every value differs from readingA, so a snapshot that mixes both readings fails either
// comparison.
const BatteryLevels readingB = FakeBatteryModel::levels({Left {10}, Internal {90}, Right {20}}, 75);

// Set only while captureMessage is installed, because the handler appends through it without
// checking.
QStringList *capturedMessages = nullptr;

// Keeps only warnings and critical messages, so debug or info output cannot change the counts the
// last test checks.
void captureMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        capturedMessages->append(message);
}

} // namespace

// Each slot builds its own fake and model, so no call log or failure setting carries over between
// tests.
class TestWinRTBatteryModel : public QObject
{
    Q_OBJECT

private slots:
    void chargePercent_data();
    void chargePercent();
    void placement_data();
    void placement();
    void passCallsPlatformInOrder();
    void failedPassKeepsSnapshot_data();
    void failedPassKeepsSnapshot();
    void constructorTakesFirstReading();
    void failingFirstPassThrowsFromConstructor();
    void timerRenewsSnapshot();
    void failureLoggedOnlyWhenItStartsAndEnds();
};

void TestWinRTBatteryModel::chargePercent_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QVariant>("full");
    QTest::addColumn<QVariant>("remaining");
    QTest::addColumn<int>("expected");

    const int discharging = static_cast<int>(BatteryStatus::Discharging);
    const int max = std::numeric_limits<int32_t>::max();
    // The percent is truncated, not rounded: 999 × 100 / 1000 is 99.9 and gives 99.
    QTest::newRow("999 of 1000 truncates") << discharging << QVariant(1000) << QVariant(999) << 99;
    QTest::newRow("1 of 3") << discharging << QVariant(3) << QVariant(1) << 33;
    QTest::newRow("2 of 3 does not round") << discharging << QVariant(3) << QVariant(2) << 66;
    // Divided first, 29 / 100 × 100 is 28.999999999999996.
    QTest::newRow("an exact 29 stays 29") << discharging << QVariant(100) << QVariant(29) << 29;
    // 28500 / 50000 × 100 done in doubles can land just under 57; the expected 57 requires that
    // truncation still yields it.
    QTest::newRow("an exact 57 of mWh stays 57") << discharging << QVariant(50000) << QVariant(28500) << 57;
    // Remaining above full is capped at 100, not reported as 110.
    QTest::newRow("1100 of 1000 clamps") << discharging << QVariant(1000) << QVariant(1100) << 100;
    QTest::newRow("negative remaining") << discharging << QVariant(1000) << QVariant(-5) << 0;
    // A zero full capacity gives 0 rather than a division by zero.
    QTest::newRow("full 0") << discharging << QVariant(0) << QVariant(500) << 0;
    QTest::newRow("full 0, remaining 0") << discharging << QVariant(0) << QVariant(0) << 0;
    QTest::newRow("charging 80") << static_cast<int>(BatteryStatus::Charging) << QVariant(1000) << QVariant(800) << 80;
    QTest::newRow("idle full") << static_cast<int>(BatteryStatus::Idle) << QVariant(1000) << QVariant(1000) << 100;
    // Only Discharging, Charging and Idle yield a percent; any other status, including values
    // outside the enum, gives 0.
    QTest::newRow("not present") << static_cast<int>(BatteryStatus::NotPresent) << QVariant(1000) << QVariant(500) << 0;
    QTest::newRow("unknown status 4") << 4 << QVariant(1000) << QVariant(500) << 0;
    QTest::newRow("negative status") << -1 << QVariant(1000) << QVariant(500) << 0;
    QTest::newRow("full absent") << discharging << QVariant() << QVariant(500) << 0;
    QTest::newRow("remaining absent") << discharging << QVariant(1000) << QVariant() << 0;
    QTest::newRow("both absent") << discharging << QVariant() << QVariant() << 0;
    // remaining * 100 would overflow 32 bits here.
    QTest::newRow("large capacities") << discharging << QVariant(2100000000) << QVariant(2000000000) << 95;
    // int32 max × 100 overflows 32 bits, yet the ratio of 1 must still give 100.
    QTest::newRow("int32 max of int32 max") << discharging << QVariant(max) << QVariant(max) << 100;
    // Remaining far above full still clamps to 100.
    QTest::newRow("int32 max of 1") << discharging << QVariant(1) << QVariant(max) << 100;
}

void TestWinRTBatteryModel::chargePercent()
{
    QFETCH(int, status);
    QFETCH(QVariant, full);
    QFETCH(QVariant, remaining);
    QFETCH(int, expected);

    auto platform = std::make_shared<FakeBatteryPlatform>();
    BatteryReport report;
    report.status = static_cast<BatteryStatus>(status);
    report.fullChargeCapacityInMilliwattHours = optionalOf(full);
    report.remainingCapacityInMilliwattHours = optionalOf(remaining);
    platform->addBattery(FakeBatteryPlatform::placedId('1'), report);
    WinRTBatteryModel model(platform);

    // The fake numbers device ids "dev-0", "dev-1", … in insertion order, so this opens the
    // battery just added.
    std::unique_ptr<IPlatformBattery> battery = platform->batteryFromId("dev-0");
    QCOMPARE(model.chargePercent(*battery), expected);
    // The same number reaches the snapshot.
    QCOMPARE(model.currentLevels().center, expected);
}

void TestWinRTBatteryModel::placement_data()
{
    QTest::addColumn<QStringList>("batteryIds");
    QTest::addColumn<QList<int>>("percents"); // -1: the device has no battery
    QTest::addColumn<int>("aggregatePercent"); // -1: aggregate not present
    QTest::addColumn<BatteryLevels>("expected");

    const auto id = [](char placement) { return QString::fromStdString(FakeBatteryPlatform::placedId(placement)); };
    // This prefix is 17 bytes, so the placement byte is the one at index 17, directly after it.
    const QString prefix = QStringLiteral("\\\\?\\ACPI#PNP0C0A#");

    // With no devices and no aggregate, every level is 0, not an error.
    QTest::newRow("no batteries") << QStringList() << QList<int>() << -1
                                  << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 0);
    QTest::newRow("internal battery only") << QStringList {id('1')} << QList<int> {55} << 55
                                           << FakeBatteryModel::levels({Left {0}, Internal {55}, Right {0}}, 55);
    QTest::newRow("three placed") << QStringList {id('2'), id('1'), id('3')} << QList<int> {20, 55, 90} << 60
                                  << FakeBatteryModel::levels({Left {20}, Internal {55}, Right {90}}, 60);
    // Two batteries at the same placement: the later one replaces the earlier, so Left is 70, not
    // 10.
    QTest::newRow("later battery overwrites") << QStringList {id('2'), id('2')} << QList<int> {10, 70} << 40
                                              << FakeBatteryModel::levels({Left {70}, Internal {0}, Right {0}}, 40);
    // The replacement happens even when the later battery reads 0.
    QTest::newRow("later empty battery overwrites") << QStringList {id('1'),
        id('1')} << QList<int> {60, 0} << 30 << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 30);
    // Only '1', '2' and '3' are placements; other bytes read the battery but fill no slot.
    QTest::newRow("'4' places nothing") << QStringList {id('4')} << QList<int> {40} << 40
                                        << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 40);
    // An identifier too short to hold index 17 fills no slot, while the aggregate is still
    // reported.
    QTest::newRow("17 bytes place nothing") << QStringList {prefix} << QList<int> {40} << 40
                                            << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 40);
    QTest::newRow("empty identifier") << QStringList {QString()} << QList<int> {40} << 40
                                      << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 40);
    // 18 bytes is the shortest identifier that places.
    QTest::newRow("exactly 18 bytes place") << QStringList {prefix + "3"} << QList<int> {40} << 40
                                            << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {40}}, 40);
    // Character 17 is '1', but the two-byte é puts byte 17 inside it.
    QTest::newRow("byte 17, not character 17")
        << QStringList {QStringLiteral("\\\\?\\ACPI#PNP0C0A\u00e91#x")} << QList<int> {40} << 40
        << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 40);
    // The -1 row adds a device with no battery; its identifier is ignored and the batteries around
    // it still place.
    QTest::newRow("device without battery skipped")
        << QStringList {id('2'), QString(), id('3')} << QList<int> {30, -1, 60} << 45
        << FakeBatteryModel::levels({Left {30}, Internal {0}, Right {60}}, 45);
}

void TestWinRTBatteryModel::placement()
{
    QFETCH(QStringList, batteryIds);
    QFETCH(QList<int>, percents);
    QFETCH(int, aggregatePercent);
    QFETCH(BatteryLevels, expected);

    auto platform = std::make_shared<FakeBatteryPlatform>();
    // `percents` runs parallel to `batteryIds`; a negative entry adds a device without a battery.
    for (int i = 0; i < batteryIds.size(); ++i) {
        if (percents.at(i) < 0)
            platform->addDeviceWithoutBattery();
        else
            platform->addBattery(batteryIds.at(i).toStdString(), FakeBatteryPlatform::reportOf(percents.at(i)));
    }
    if (aggregatePercent >= 0)
        platform->aggregate = FakeBatteryPlatform::reportOf(aggregatePercent);

    WinRTBatteryModel model(platform);
    QCOMPARE(model.readLevels(), expected);
}

void TestWinRTBatteryModel::passCallsPlatformInOrder()
{
    // Unplaced batteries are still opened and read; a device without a
    // battery is skipped after the lookup.
    auto platform = std::make_shared<FakeBatteryPlatform>();
    // Index 17 here is '4', so this battery is opened and read but placed nowhere.
    platform->addBattery("\\\\?\\ACPI#PNP0C0A#4#x", FakeBatteryPlatform::reportOf(10));
    platform->addDeviceWithoutBattery();
    platform->addBattery("short", FakeBatteryPlatform::reportOf(20));
    platform->aggregate = FakeBatteryPlatform::reportOf(15);
    WinRTBatteryModel model(platform);

    // The aggregate is read before any device is counted; then, per device, come the id lookup,
    // opening the battery, its report and its identifier. dev-1 has no battery, so its sequence
    // ends after batteryFromId.
    const std::vector<std::string> expected = {
        "deviceSelector",
        "findAllDevices(fake-selector)",
        "aggregateBattery",
        "report(aggregate)",
        "size",
        "deviceId(0)",
        "batteryFromId(dev-0)",
        "report(\\\\?\\ACPI#PNP0C0A#4#x)",
        "batteryDeviceId(\\\\?\\ACPI#PNP0C0A#4#x)",
        "deviceId(1)",
        "batteryFromId(dev-1)",
        "deviceId(2)",
        "batteryFromId(dev-2)",
        "report(short)",
        "batteryDeviceId(short)",
    };
    QCOMPARE(platform->calls, expected);
    // Nothing placed, so only the aggregate's 15 shows.
    QCOMPARE(model.currentLevels(), FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 15));
}

void TestWinRTBatteryModel::failedPassKeepsSnapshot_data()
{
    QTest::addColumn<QString>("failAt");

    // The failure points cover each kind of call, several of them on later devices, so some passes
    // fail after earlier batteries have already been read successfully.
    for (const char *call : {"deviceSelector", "findAllDevices(fake-selector)", "aggregateBattery", "report(aggregate)",
             "size", "deviceId(0)", "batteryFromId(dev-1)", "report(\\\\?\\ACPI#PNP0C0A#2#fake)",
             "batteryDeviceId(\\\\?\\ACPI#PNP0C0A#3#fake)"})
        QTest::newRow(call) << QString::fromLatin1(call);
}

void TestWinRTBatteryModel::failedPassKeepsSnapshot()
{
    QFETCH(QString, failAt);

    auto platform = std::make_shared<FakeBatteryPlatform>();
    setReadingA(*platform);
    WinRTBatteryModel model(platform);
    QCOMPARE(model.currentLevels(), readingA);

    setReadingB(*platform);
    // From here on, the fake throws at that call on every pass until `failAt` is cleared.
    platform->failAt = failAt.toStdString();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Battery reading failed"));
    model.refresh();
    // The pass stops at the throwing call, so the log ends with it.
    QCOMPARE(platform->calls.back(), platform->failAt); // the pass did reach the failing call
    QCOMPARE(model.currentLevels(), readingA);

    platform->failAt.clear();
    // The first good pass after a failure logs a "recovered" warning and installs reading B.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("recovered"));
    model.refresh();
    QCOMPARE(model.currentLevels(), readingB);
}

void TestWinRTBatteryModel::constructorTakesFirstReading()
{
    auto platform = std::make_shared<FakeBatteryPlatform>();
    setReadingA(*platform);
    WinRTBatteryModel model(platform);

    // Construction runs exactly one pass synchronously, before any timer has fired.
    QCOMPARE(platform->passes(), 1);
    QCOMPARE(model.currentLevels(), readingA);
}

void TestWinRTBatteryModel::failingFirstPassThrowsFromConstructor()
{
    auto platform = std::make_shared<FakeBatteryPlatform>();
    setReadingA(*platform);
    // The second device's lookup throws during the constructor's pass.
    platform->failAt = "batteryFromId(dev-1)";

    try {
        WinRTBatteryModel model(platform);
        QFAIL("the constructor returned although its first pass failed");
    } catch (const BatteryPlatformError &error) {
        // The fake's error code passes through unchanged, so the constructor does not swallow or
        // wrap the failure.
        QCOMPARE(error.code(), platform->failureCode);
    }
}

void TestWinRTBatteryModel::timerRenewsSnapshot()
{
    auto platform = std::make_shared<FakeBatteryPlatform>();
    setReadingA(*platform);
    QElapsedTimer sinceConstruction;
    sinceConstruction.start();
    WinRTBatteryModel model(platform);

    setReadingB(*platform);
    // Polls the snapshot while spinning the event loop, so the model's timer can fire, for up to 5
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(model.currentLevels(), readingB, 5000);
    // A coarse timer may fire up to 5 % early; far earlier means a wrong interval.
    QVERIFY2(sinceConstruction.elapsed() >= 1400, qPrintable(QString::number(sinceConstruction.elapsed())));

    // And it keeps running.
    setReadingA(*platform);
    // A second renewal shows that the timer repeats rather than firing once.
    QTRY_COMPARE_WITH_TIMEOUT(model.currentLevels(), readingA, 5000);
}

void TestWinRTBatteryModel::failureLoggedOnlyWhenItStartsAndEnds()
{
    auto platform = std::make_shared<FakeBatteryPlatform>();
    setReadingA(*platform);
    WinRTBatteryModel model(platform);

    QStringList messages;
    capturedMessages = &messages;
    // Installed after construction, so only messages from the refreshes below are counted.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // The guard restores the handler and clears the pointer even when a failed QCOMPARE returns
    // early.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        capturedMessages = nullptr;
    });

    platform->failAt = "size";
    // Three failing passes in a row must produce a single warning, which carries the fake's error
    // text.
    for (int i = 0; i < 3; ++i)
        model.refresh();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains("Battery reading failed") && messages.at(0).contains("fake size failed"),
        qPrintable(messages.at(0)));

    platform->failAt.clear();
    // Two good passes produce one "recovered" message, not one per pass.
    for (int i = 0; i < 2; ++i)
        model.refresh();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.at(1).contains("recovered"), qPrintable(messages.at(1)));

    // A failure at a new point after recovery starts a new run and is logged once again.
    platform->failAt = "report(aggregate)";
    model.refresh();
    model.refresh();
    QCOMPARE(messages.size(), 3);
    QVERIFY2(messages.at(2).contains("Battery reading failed"), qPrintable(messages.at(2)));
}

// The test runs on QCoreApplication, which provides the event loop that QTRY_COMPARE_WITH_TIMEOUT
// needs for the timer test.
QTEST_GUILESS_MAIN(TestWinRTBatteryModel)
#include "tst_winrtbatterymodel.moc"

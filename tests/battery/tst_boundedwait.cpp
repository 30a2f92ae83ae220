#include "battery/BoundedWait.h"
#include "battery/WinRTBatteryModel.h"
#include "fakes/FakeBatteryModel.h"
#include "fakes/FakeBatteryPlatform.h"
#include "fakes/FakePendingOperation.h"
#include "fakes/MessageCatcher.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(FakePendingOperation::Ending)

namespace {

// A platform whose enumeration waits for an operation the test controls, as
// the Windows binding waits for FindAllAsync.
class StallingPlatform : public FakeBatteryPlatform
{
public:
    std::unique_ptr<IDeviceList> findAllDevices(const std::string &selector) override
    {
        if (stalled) {
            FakePendingOperation operation(FakePendingOperation::Ending::Never);
            try {
                awaitCompletion(operation, 20ms, "DeviceInformation.FindAllAsync");
            } catch (...) {
                cancels += operation.cancels;
                throw;
            }
        }
        return FakeBatteryPlatform::findAllDevices(selector);
    }

    bool stalled = false;
    int cancels = 0;
};

} // namespace

// The wait of a reading pass for the platform's asynchronous operations ends
// at a deadline, so a service that never answers cannot freeze the program.
class TestBoundedWait : public QObject
{
    Q_OBJECT

private slots:
    void endings_data()
    {
        QTest::addColumn<FakePendingOperation::Ending>("ending");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("timesOut");
        QTest::addColumn<int>("registrations");

        using Ending = FakePendingOperation::Ending;
        QTest::newRow("done before the wait") << Ending::AlreadyDone << 0 << 1000 << false << 0;
        QTest::newRow("done as the handler is registered") << Ending::DoneOnRegistration << 0 << 1000 << false << 1;
        QTest::newRow("done on another thread") << Ending::DoneLater << 30 << 60000 << false << 1;
        QTest::newRow("never done") << Ending::Never << 0 << 50 << true << 1;
        // The notice outlives the wait that gave up on it.
        QTest::newRow("done after the deadline") << Ending::DoneLater << 300 << 20 << true << 1;
    }

    void endings()
    {
        QFETCH(FakePendingOperation::Ending, ending);
        QFETCH(int, afterMs);
        QFETCH(int, limitMs);
        QFETCH(bool, timesOut);
        QFETCH(int, registrations);

        FakePendingOperation operation(ending, std::chrono::milliseconds(afterMs));
        QElapsedTimer elapsed;
        elapsed.start();
        bool threw = false;
        try {
            awaitCompletion(operation, std::chrono::milliseconds(limitMs), "Battery.FromIdAsync");
        } catch (const OperationTimedOut &error) {
            threw = true;
            QCOMPARE(error.code(), OperationTimedOut::timeoutCode);
            QVERIFY2(QByteArray(error.what()).startsWith("Battery.FromIdAsync did not finish within "), error.what());
            // Never before the deadline.
            QVERIFY2(elapsed.elapsed() >= limitMs, qPrintable(QString::number(elapsed.elapsed())));
        }
        QCOMPARE(threw, timesOut);
        QCOMPARE(operation.registrations.load(), registrations);
        QCOMPARE(operation.cancels.load(), timesOut ? 1 : 0);
        operation.finish();
    }

    // A service that stays stuck: each pass gives up and counts as no reading,
    // the snapshot stays, one line says so, one more when it answers again.
    void stalledServiceIsAFailedPass()
    {
        auto platform = std::make_shared<StallingPlatform>();
        platform->addBattery(FakeBatteryPlatform::placedId('1'), FakeBatteryPlatform::reportOf(55));
        platform->aggregate = FakeBatteryPlatform::reportOf(40);
        WinRTBatteryModel model(platform);
        const BatteryLevels first = model.currentLevels();
        QCOMPARE(first.center, 55);

        MessageCatcher log;
        platform->stalled = true;
        platform->devices.front().report = FakeBatteryPlatform::reportOf(20);
        for (int pass = 0; pass < 3; ++pass)
            model.refresh();
        QCOMPARE(model.currentLevels(), first);
        QCOMPARE(platform->cancels, 3);
        QCOMPARE(log.warnings().size(), 1);
        QVERIFY2(log.warnings().at(0).contains(QLatin1String("DeviceInformation.FindAllAsync did not finish")),
            qPrintable(log.warnings().at(0)));

        platform->stalled = false;
        model.refresh();
        model.refresh();
        QCOMPARE(model.currentLevels().center, 20);
        QCOMPARE(log.warnings().size(), 2);
        QVERIFY2(log.warnings().at(1).contains(QLatin1String("recovered")), qPrintable(log.warnings().at(1)));
    }
};

QTEST_GUILESS_MAIN(TestBoundedWait)
#include "tst_boundedwait.moc"

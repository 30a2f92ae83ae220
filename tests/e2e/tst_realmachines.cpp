#include "support/ProgramSession.h"
#include "support/UmockdevMachine.h"

#include <QtTest>

// The program on power-supply trees shaped as real machines expose them,
// recorded the way umockdev records them: what a user with a gamepad, or with
// a battery that reports charge only, sees in the headset.
class TestRealMachines : public QObject
{
    Q_OBJECT

private slots:
    void peripheralsNeverRaiseTheAlert();
    void chargeOnlyPackGivesAWarningThatHides();
};

void TestRealMachines::peripheralsNeverRaiseTheAlert()
{
    // A mouse at 5 % and a pen at 10 % beside three system batteries at 70 % and more.
    const UmockdevMachine machine(UmockdevMachine::fixture(QStringLiteral("vr-pc-with-peripherals")));
    QVERIFY2(machine.isValid(), qPrintable(machine.error()));
    ProgramSession session(machine.root());
    QVERIFY(session.start());

    // The first reading is taken before the overlays exist; give the alert
    // model many ticks and the batteries two more passes.
    QTest::qWait(3500);
    QCOMPARE(session.hud().value(QStringLiteral("visible")).toBool(), false);
    QCOMPARE(session.hud().value(QStringLiteral("shownAt")).toDouble(0), 0.0);
}

void TestRealMachines::chargeOnlyPackGivesAWarningThatHides()
{
    // The left pack at 30 %, in charge units with no design voltage: below
    // the warning threshold (40), above the critical one (20).
    const UmockdevMachine machine(UmockdevMachine::fixture(QStringLiteral("vr-pc-charge-packs")));
    QVERIFY2(machine.isValid(), qPrintable(machine.error()));
    ProgramSession session(machine.root());
    QVERIFY(session.start());

    QTRY_VERIFY_WITH_TIMEOUT(session.hud().value(QStringLiteral("visible")).toBool(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!session.hud().value(QStringLiteral("visible")).toBool(), 20000);
    const QImage alert = session.snapshot(ProgramSession::hudKey());
    const QString problem = hudBarProblem(alert, 30);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_MAIN(TestRealMachines)
#include "tst_realmachines.moc"

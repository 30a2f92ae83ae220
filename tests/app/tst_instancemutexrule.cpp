#include "app/InstanceMutexRule.h"

#include <QtTest>

// Which outcomes of creating the instance mutex stop a second program.
class TestInstanceMutexRule : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data()
    {
        QTest::addColumn<bool>("created");
        QTest::addColumn<uint>("lastError");
        QTest::addColumn<bool>("another");

        QTest::newRow("created afresh") << true << 0u << false;
        QTest::newRow("opened the existing one") << true << InstanceMutexRule::errorAlreadyExists << true;
        // An elevated first instance, a normal second: no handle, access denied.
        QTest::newRow("access denied") << false << InstanceMutexRule::errorAccessDenied << true;
        // A handle came back, so a code left over from an earlier call means nothing.
        QTest::newRow("created, stale access denied") << true << InstanceMutexRule::errorAccessDenied << false;
        QTest::newRow("failed otherwise (no resources)") << false << 1450u << false;
        QTest::newRow("failed, invalid name") << false << 123u << false;
    }

    void outcome()
    {
        QFETCH(bool, created);
        QFETCH(uint, lastError);
        QFETCH(bool, another);
        QCOMPARE(InstanceMutexRule::anotherInstanceHolds(created, lastError), another);
    }
};

QTEST_GUILESS_MAIN(TestInstanceMutexRule)
#include "tst_instancemutexrule.moc"

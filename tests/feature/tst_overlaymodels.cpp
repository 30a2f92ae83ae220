/*
 * Tests the records (OverlaySettings) that BatteryOverlayModel and BatteryDashboardModel give
 * their overlay controllers. Before each case init rebuilds the settings file with every default;
 * cases then write keys through openSettings, build a model on a FakeBatteryModel and compare what
 * getSettings returns. The alert model reads its store on its first call and again only after a
 * change: SettingsChangeWatch::noteWrite for a write made in this process, or the file changing on
 * disk, which arrives through the event loop. settingsReads counts those store reads, while the
 * fake's readCount counts battery snapshots, taken on every call. Further cases check that
 * senseless numbers fall back to defaults with one warning per switch to a bad value, and that a
 * deleted or emptied file is written back whole.
 */
#include "fakes/FakeBatteryModel.h"
#include "fakes/MessageCatcher.h"
#include "fakes/TestEnvironment.h"
#include "feature/BatteryDashboardModel.h"
#include "feature/BatteryOverlayModel.h"
#include "settings/Settings.h"
#include "settings/SettingsChangeWatch.h"
#include "settings/SettingsKeeper.h"
#include "settings/SettingsKeys.h"

#include <QFile>
#include <QSaveFile>
#include <QtTest>

// Needed so BatteryLevels can be a QTest data column and be fetched by QFETCH.
Q_DECLARE_METATYPE(BatteryLevels)

class TestOverlayModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void alertFlags_data();
    void alertFlags();
    void hudOffDoesNotAskTheBattery();
    void alertRecordFromDefaults();
    void alertRecordFromEmptyFile();
    void alertReadsItsStoreOnlyAfterAChange();
    void alertSeesAWriteOfThisProcessAtOnce();
    void alertSeesTheFileChangedOnDisk_data();
    void alertSeesTheFileChangedOnDisk();
    void alertRefusesNumbersThatMakeNoSense_data();
    void alertRefusesNumbersThatMakeNoSense();
    void alertOutlivesItsFile_data();
    void alertOutlivesItsFile();
    void dashboardRecordIsFixed();

private:
    // Each write opens a new store, as another part of the program would.
    static void setValue(const QString &key, const QVariant &value);
    std::unique_ptr<TestEnvironment> m_env;
};

void TestOverlayModels::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    TestEnvironment::setProgramIdentity();
    createSettingsFactory();
}

void TestOverlayModels::init()
{
    // The keeper is cleared before the file is removed and rebuilt, so each case starts with
    // neither a kept copy nor a file from the case before.
    SettingsKeeper::instance().forget();
    QFile::remove(TestEnvironment::settingsFile());
    openSettings().reset(); // a fresh file with every default
}

void TestOverlayModels::setValue(const QString &key, const QVariant &value)
{
    openSettings()->setValue(key, value);
}

void TestOverlayModels::alertFlags_data()
{
    QTest::addColumn<BatteryLevels>("levels");
    // Thresholds are text, so values such as "37.5" and "-1" reach the model's parsing just as
    // written.
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("critical");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("permanent");

    // Levels are left, right, center, aggregate.
    QTest::newRow("all above warning") << FakeBatteryModel::levels({Left {50}, Internal {70}, Right {60}}, 65) << "40"
                                       << "20" << false << false;
    QTest::newRow("center at 35") << FakeBatteryModel::levels({Left {50}, Internal {35}, Right {50}}, 45) << "40"
                                  << "20" << true << false;
    // The warning test includes equality: 40 with a warning of 40 shows the alert.
    QTest::newRow("exactly at warning") << FakeBatteryModel::levels({Left {40}, Internal {50}, Right {50}}, 50) << "40"
                                        << "20" << true << false;
    QTest::newRow("right at 15") << FakeBatteryModel::levels({Left {50}, Internal {70}, Right {15}}, 60) << "40"
                                 << "20" << true << true;
    // Only the aggregate is 20, yet with a critical of 20 it makes the alert permanent, so the
    // aggregate counts like any one battery and equality counts too.
    QTest::newRow("exactly at critical") << FakeBatteryModel::levels({Left {50}, Internal {50}, Right {50}}, 20) << "40"
                                         << "20" << true << true;
    // All three batteries at 90 but an aggregate of 30 against a warning of 40 still shows the
    // alert.
    QTest::newRow("aggregate alone is low")
        << FakeBatteryModel::levels({Left {90}, Internal {90}, Right {90}}, 30) << "40"
        << "20" << true << false;
    // A level of 0 is below both thresholds, so it counts as critical like any low battery.
    QTest::newRow("absent battery reads 0")
        << FakeBatteryModel::levels({Left {0}, Internal {90}, Right {90}}, 90) << "40"
        << "20" << true << true;
    // The two flags are judged apart: 45 is above a warning of 30, so not visible, but below a
    // critical of 50, so permanent.
    QTest::newRow("critical above warning")
        << FakeBatteryModel::levels({Left {45}, Internal {90}, Right {90}}, 90) << "30"
        << "50" << false << true;
    // A fraction is no whole number: the threshold reads as 0.
    QTest::newRow("fractional warning") << FakeBatteryModel::levels({Left {35}, Internal {90}, Right {90}}, 90)
                                        << "37.5"
                                        << "20" << false << false;
    // Levels of 0 sit above thresholds of -1, so neither flag is set.
    QTest::newRow("negative warning") << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 0) << "-1"
                                      << "-1" << false << false;
}

void TestOverlayModels::alertFlags()
{
    QFETCH(BatteryLevels, levels);
    QFETCH(QString, warning);
    QFETCH(QString, critical);
    QFETCH(bool, visible);
    QFETCH(bool, permanent);

    setValue(QStringLiteral("Alerts/Battery/WarningThreshold"), warning);
    setValue(QStringLiteral("Alerts/Battery/CriticalThreshold"), critical);
    auto battery = std::make_shared<FakeBatteryModel>(levels);
    BatteryOverlayModel model(battery);

    const OverlaySettings settings = model.getSettings();
    QCOMPARE(settings.isVisible, visible);
    QCOMPARE(settings.isPermanent, permanent);
    QCOMPARE(battery->readCount(), 2); // one snapshot per threshold
}

void TestOverlayModels::hudOffDoesNotAskTheBattery()
{
    // With the HUD off neither flag is set and the battery is never asked, even at 5 %.
    setValue(QStringLiteral("Alerts/Battery/EnableHUD"), false);
    auto battery = std::make_shared<FakeBatteryModel>(FakeBatteryModel::levels({Left {5}, Internal {5}, Right {5}}, 5));
    BatteryOverlayModel model(battery);

    const OverlaySettings settings = model.getSettings();
    QCOMPARE(settings.isVisible, false);
    QCOMPARE(settings.isPermanent, false);
    QCOMPARE(battery->readCount(), 0);
}

void TestOverlayModels::alertRecordFromDefaults()
{
    BatteryOverlayModel model(
        std::make_shared<FakeBatteryModel>(FakeBatteryModel::levels({Left {90}, Internal {90}, Right {90}}, 90)));
    const OverlaySettings settings = model.getSettings();

    // These are the defaults written by init; the fixed 1043 by 537 pixel size and 20 ms tick come
    // with them.
    QCOMPARE(settings.duration, 5.0f);
    QCOMPARE(settings.fadeOutDuration, 1.0f);
    QCOMPARE(settings.maxAlpha, 1.0f);
    QCOMPARE(settings.interpolationSpeed, 128.0f);
    QCOMPARE(settings.xPos, 0.85f);
    QCOMPARE(settings.yPos, 0.25f);
    QCOMPARE(settings.distance, 0.3f);
    QCOMPARE(settings.scale, 0.05f);
    QCOMPARE(settings.pixelWidth, 1043);
    QCOMPARE(settings.pixelHeight, 537);
    QCOMPARE(settings.updateIntervalMs, 20.0f);

    // Unchanged settings and levels give an equal record.
    QVERIFY(model.getSettings() == settings);
}

void TestOverlayModels::alertRecordFromEmptyFile()
{
    // A file without any keys: flags false and numbers 0, but the fixed
    // size and tick stay what the panel needs.
    QFile file(TestEnvironment::settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();

    // Levels of 5 would show the alert under defaults; here EnableHUD reads false from the empty
    // file, so it stays hidden.
    BatteryOverlayModel model(
        std::make_shared<FakeBatteryModel>(FakeBatteryModel::levels({Left {5}, Internal {5}, Right {5}}, 5)));
    const OverlaySettings settings = model.getSettings();
    QCOMPARE(settings.isVisible, false);
    QCOMPARE(settings.duration, 0.0f);
    QCOMPARE(settings.scale, 0.0f);
    QCOMPARE(settings.pixelWidth, 1043);
    QCOMPARE(settings.updateIntervalMs, 20.0f);
}

void TestOverlayModels::alertReadsItsStoreOnlyAfterAChange()
{
    auto battery
        = std::make_shared<FakeBatteryModel>(FakeBatteryModel::levels({Left {30}, Internal {90}, Right {90}}, 90));
    BatteryOverlayModel model(battery);
    const OverlaySettings first = model.getSettings();
    // Twenty more calls with nothing changed must give the same record without touching the store.
    for (int i = 0; i < 20; ++i)
        QVERIFY(model.getSettings() == first);
    // One read in all: the one made by the first call.
    QCOMPARE(model.settingsReads(), 1u);

    // The levels are still taken on every call: a battery crossing the
    // threshold shows at once, with no settings read.
    QVERIFY(first.isVisible);
    battery->setLevels(FakeBatteryModel::levels({Left {90}, Internal {90}, Right {90}}, 90));
    QVERIFY(!model.getSettings().isVisible);
    // 15 is below the default critical threshold, so the record turns permanent with no new read.
    battery->setLevels(FakeBatteryModel::levels({Left {15}, Internal {90}, Right {90}}, 90));
    QVERIFY(model.getSettings().isPermanent);
    QCOMPARE(model.settingsReads(), 1u);
}

void TestOverlayModels::alertSeesAWriteOfThisProcessAtOnce()
{
    auto battery
        = std::make_shared<FakeBatteryModel>(FakeBatteryModel::levels({Left {45}, Internal {90}, Right {90}}, 90));
    BatteryOverlayModel model(battery);
    QVERIFY(!model.getSettings().isVisible);

    // What the dashboard's slider does: a store of its own, written, and
    // the alert told; the next call answers with it, before any event loop
    // turn could have brought the file along.
    const std::shared_ptr<IOxaSettings> dashboard = openSettings();
    dashboard->setValue(QStringLiteral("Alerts/Battery/WarningThreshold"), 50.0);
    // Without this note the model would keep its cached record until the file change arrived
    // through the event loop.
    SettingsChangeWatch::noteWrite();
    QVERIFY(model.getSettings().isVisible);
    dashboard->setValue(QStringLiteral("Alerts/Battery/EnableHUD"), false);
    SettingsChangeWatch::noteWrite();
    QVERIFY(!model.getSettings().isVisible);
    // Three reads: the first call plus one after each noted write.
    QCOMPARE(model.settingsReads(), 3u);
}

void TestOverlayModels::alertSeesTheFileChangedOnDisk_data()
{
    QTest::addColumn<QString>("how");
    // The three ways a file changes: truncated and rewritten, replaced by a rename over it, or
    // deleted and made anew; the last two leave a new file at the path the model first read.
    QTest::newRow("edited in place") << "in place";
    QTest::newRow("replaced by a rename, as editors save") << "rename";
    QTest::newRow("removed, then written anew") << "remove";
}

void TestOverlayModels::alertSeesTheFileChangedOnDisk()
{
    QFETCH(QString, how);

    auto battery
        = std::make_shared<FakeBatteryModel>(FakeBatteryModel::levels({Left {90}, Internal {90}, Right {90}}, 90));
    BatteryOverlayModel model(battery);
    const OverlaySettings before = model.getSettings();
    QCOMPARE(before.distance, 0.3f);

    // The whole file as another program writes it, distance and scale changed.
    QFile current(TestEnvironment::settingsFile());
    QVERIFY(current.open(QIODevice::ReadOnly));
    QByteArray text = current.readAll();
    current.close();
    // Relies on the default file holding exactly these two texts; if either is missing, nothing
    // changes and the wait below times out.
    text.replace("Distance=0.3", "Distance=0.45").replace("Scale=0.05", "Scale=0.125");

    const QString path = TestEnvironment::settingsFile();
    if (how == QLatin1String("in place")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    } else if (how == QLatin1String("rename")) {
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        QVERIFY(file.commit());
    } else {
        QVERIFY(QFile::remove(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Polls for up to 5 s while running the event loop, since a change on disk reaches the model
    // only through it.
    QTRY_COMPARE_WITH_TIMEOUT(model.getSettings().distance, 0.45f, 5000);
    QCOMPARE(model.getSettings().scale, 0.125f);
    // What a model that opens a new store would answer.
    QVERIFY(model.getSettings() == BatteryOverlayModel(battery).getSettings());

    // The watch outlives the replacement: a second edit is seen too.
    text.replace("Distance=0.45", "Distance=0.5");
    // A second save by rename, made after the first replacement, must be noticed as well.
    QSaveFile again(path);
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.write(text);
    QVERIFY(again.commit());
    QTRY_COMPARE_WITH_TIMEOUT(model.getSettings().distance, 0.5f, 5000);
}

namespace {
// Maps a settings key to its record field; any other key gives NaN, which matches none of the
// expected numbers in the table.
float recordField(const OverlaySettings &record, const QString &key)
{
    const QByteArray name = key.toLatin1();
    if (name == SettingsKeys::duration)
        return record.duration;
    if (name == SettingsKeys::fadeOutDuration)
        return record.fadeOutDuration;
    if (name == SettingsKeys::maxAlpha)
        return record.maxAlpha;
    if (name == SettingsKeys::interpolationSpeed)
        return record.interpolationSpeed;
    if (name == SettingsKeys::positionX)
        return record.xPos;
    if (name == SettingsKeys::positionY)
        return record.yPos;
    if (name == SettingsKeys::distance)
        return record.distance;
    if (name == SettingsKeys::scale)
        return record.scale;
    return std::numeric_limits<float>::quiet_NaN();
}
} // namespace

void TestOverlayModels::alertRefusesNumbersThatMakeNoSense_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("expected");
    QTest::addColumn<bool>("refused");

    // A warning in view for no time at all, or a HUD placed nowhere.
    QTest::newRow("Duration nan") << SettingsKeys::duration << "nan" << 5.0f << true;
    // Negative durations, infinities and NaN are refused and the field keeps its default.
    QTest::newRow("Duration -1") << SettingsKeys::duration << "-1" << 5.0f << true;
    QTest::newRow("Duration inf") << SettingsKeys::duration << "inf" << 5.0f << true;
    // 1e39 is beyond the largest float, about 3.4e38, so it counts as not finite and is refused.
    QTest::newRow("Duration too large for a float") << SettingsKeys::duration << "1e39" << 5.0f << true;
    QTest::newRow("FadeOutDuration -inf") << SettingsKeys::fadeOutDuration << "-inf" << 1.0f << true;
    QTest::newRow("MaxAlpha NaN") << SettingsKeys::maxAlpha << "NaN" << 1.0f << true;
    QTest::newRow("InterpolationSpeed inf") << SettingsKeys::interpolationSpeed << "inf" << 128.0f << true;
    QTest::newRow("PositionX nan") << SettingsKeys::positionX << "nan" << 0.85f << true;
    QTest::newRow("PositionY -inf") << SettingsKeys::positionY << "-inf" << 0.25f << true;
    QTest::newRow("Distance nan") << SettingsKeys::distance << "nan" << 0.3f << true;
    QTest::newRow("Scale inf") << SettingsKeys::scale << "inf" << 0.05f << true;
    // What stays as it was: numbers that are odd but numbers.
    QTest::newRow("Duration 0 hides at once") << SettingsKeys::duration << "0" << 0.0f << false;
    QTest::newRow("Duration 2.5") << SettingsKeys::duration << "2.5" << 2.5f << false;
    QTest::newRow("PositionX below the view") << SettingsKeys::positionX << "-0.5" << -0.5f << false;
    QTest::newRow("Scale negative") << SettingsKeys::scale << "-0.05" << -0.05f << false;
    // Text that is no number reads as 0 without a warning, as the fractional threshold and the
    // empty file also show.
    QTest::newRow("Duration no number") << SettingsKeys::duration << "soon" << 0.0f << false;
}

void TestOverlayModels::alertRefusesNumbersThatMakeNoSense()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(float, expected);
    QFETCH(bool, refused);

    // Set up before the first write so every warning from later reads is caught.
    MessageCatcher messages;
    setValue(key, text);
    BatteryOverlayModel model(
        std::make_shared<FakeBatteryModel>(FakeBatteryModel::levels({Left {38}, Internal {90}, Right {90}}, 90)));
    const OverlaySettings record = model.getSettings();
    QCOMPARE(recordField(record, key), expected);
    QVERIFY(record.isVisible);

    // Read again after another change: said once all the same.
    setValue(SettingsKeys::warningThreshold, QStringLiteral("45"));
    SettingsChangeWatch::noteWrite();
    QCOMPARE(recordField(model.getSettings(), key), expected);
    QCOMPARE(model.settingsReads(), 2u);
    // Filtered by key, so only this field's warnings count: one across both reads when refused,
    // none when kept.
    const QStringList said = messages.warnings().filter(key);
    QCOMPARE(said.size(), refused ? 1 : 0);
    if (refused)
        QVERIFY2(said.first().contains(text), qPrintable(said.first()));

    // Good again, then bad again: said again.
    if (refused) {
        // Switching to a good value and back to the same bad one gives a second warning.
        setValue(key, QStringLiteral("1"));
        SettingsChangeWatch::noteWrite();
        QCOMPARE(recordField(model.getSettings(), key), 1.0f);
        setValue(key, text);
        SettingsChangeWatch::noteWrite();
        QCOMPARE(recordField(model.getSettings(), key), expected);
        QCOMPARE(messages.warnings().filter(key).size(), 2);
    }
}

void TestOverlayModels::alertOutlivesItsFile_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("deleted") << true;
    QTest::newRow("emptied") << false;
}

// The record after the file went was all zeros: the lasting HUD hid, and the
// runtime refused its width of 0.
void TestOverlayModels::alertOutlivesItsFile()
{
    QFETCH(bool, removed);

    {
        // A non-default distance of 0.4 is stored first, so the check after recovery can tell a
        // rebuilt file keeps this value and is not merely defaults.
        auto store = openSettings();
        SettingsKeeper::instance().restore(*store);
        Settings::write(store, SettingsKeys::distance, QStringLiteral("0.4"));
    }
    auto battery
        = std::make_shared<FakeBatteryModel>(FakeBatteryModel::levels({Left {15}, Internal {90}, Right {90}}, 90));
    BatteryOverlayModel model(battery);
    const OverlaySettings before = model.getSettings();
    QVERIFY(before.isPermanent);
    QCOMPARE(before.distance, 0.4f);

    const QString path = TestEnvironment::settingsFile();
    if (removed) {
        QVERIFY(QFile::remove(path));
    } else {
        QFile file(path);
        // Truncated to zero bytes; the file closes when it leaves this scope.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // The model looks at the disk twice a second; by then the file is back.
    const auto lookedAgain = [&] {
        // The model rereads only inside getSettings, so each poll must call it; a second read
        // means the change was taken.
        model.getSettings();
        return model.settingsReads() >= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lookedAgain(), 5000);
    // The record matches the one from before the file went, not the zeros of an empty file.
    QVERIFY(model.getSettings() == before);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // One '=' per key means every key was written back, with the stored distance and the HUD
    // switch among them.
    QVERIFY2(text.contains("Distance=0.4\n") && text.contains("Battery\\EnableHUD=true\n")
            && text.count('=') == int(SettingsKeys::count),
        text.constData());
}

void TestOverlayModels::dashboardRecordIsFixed()
{
    // Turning the HUD off shows the dashboard model ignores settings: it stays visible and
    // permanent.
    setValue(QStringLiteral("Alerts/Battery/EnableHUD"), false);
    BatteryDashboardModel model;
    const OverlaySettings settings = model.getSettings();

    QCOMPARE(settings.isVisible, true);
    QCOMPARE(settings.isPermanent, true);
    QCOMPARE(settings.duration, 0.0f);
    QCOMPARE(settings.maxAlpha, 1.0f);
    QCOMPARE(settings.pixelWidth, 1920);
    QCOMPARE(settings.pixelHeight, 945);
    // The dashboard's scale of 3 is the width in metres the feature test finds on the dashboard
    // overlay.
    QCOMPARE(settings.scale, 3.0f);
    QCOMPARE(settings.updateIntervalMs, 20.0f);
    QVERIFY(model.getSettings() == settings);
}

QTEST_GUILESS_MAIN(TestOverlayModels)
#include "tst_overlaymodels.moc"

/*
 * Tests LinuxBatteryPlatform against a power_supply-style folder tree built by PowerSupplyTree in
 * a temporary folder, and against umockdev recordings of real machines. The cases cover which
 * entries are listed or left out with a reason, how device ids are built from the uid, and how
 * status and capacity files are parsed, including malformed, overflowing and non-regular files.
 * They also cover how present batteries add up in the aggregate. A pass begins with
 * findAllDevices: while its IDeviceList lives, batteryFromId and aggregateBattery answer from what
 * that pass read, and once the list is destroyed they read the files afresh. WinRTBatteryModel
 * sits on top and places packs as left, internal or right by uid alone, whatever the entry is
 * named.
 */
#include "battery/BatteryListing.h"
#include "battery/WinRTBatteryModel.h"
#include "battery/linux/LinuxAggregateBattery.h"
#include "battery/linux/LinuxBatteryPlatform.h"
#include "fakes/FakeBatteryModel.h"
#include "fakes/FakeBatteryPlatform.h"
#include "fakes/PowerSupplyTree.h"
#include "support/UmockdevMachine.h"

#include <QRandomGenerator>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace {

using Attributes = PowerSupplyTree::Attributes;

// An empty optional becomes a null QVariant, so table rows can write QVariant() for "absent" and
// compare with QCOMPARE.
QVariant variantOf(const std::optional<int32_t> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// Enumerates with the platform's own selector and keeps the ids in the order returned. The
// IDeviceList, and with it the pass, ends when the function returns.
QStringList listedDevices(IBatteryPlatform &platform)
{
    // Reads the ids from the list before it is destroyed at the end of the function.
    const std::unique_ptr<IDeviceList> devices = platform.findAllDevices(platform.deviceSelector());
    QStringList ids;
    for (uint32_t i = 0; i < devices->size(); ++i)
        ids.append(QString::fromStdString(devices->deviceId(i)));
    return ids;
}

// A Discharging battery with uid 1 and the given extra files.
Attributes batteryWith(const QVariantMap &files)
{
    // The extra files replace base attributes of the same name, because insert overwrites an
    // existing key.
    Attributes attributes = PowerSupplyTree::batteryBase("1", "Discharging");
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        attributes.insert(it.key(), it.value().toByteArray());
    return attributes;
}

// The PC of the program: an internal battery and two packs of 50 Wh, on mains.
struct BatteryMachineTree
{
    // Entries are named in uid order here. swappedPacksAreFollowed later adds a pack under another
    // name.
    BatteryMachineTree()
    {
        tree.addEntry("AC", PowerSupplyTree::supply("Mains"));
        tree.addEntry("BAT0", battery("1", 80));
        tree.addEntry("BAT1", battery("2", 70));
        tree.addEntry("BAT2", battery("3", 90));
    }
    static Attributes battery(const QByteArray &uid, int percent)
    {
        // Energy files are in µWh. Full is 50,000,000, and 70 % gives 70 × 500,000 = 35,000,000
        // µWh, which is 35 Wh of 50.
        return PowerSupplyTree::energyBattery(uid, "Discharging", 50000000, qint64(percent) * 500000);
    }
    PowerSupplyTree tree;
};

} // namespace

class TestLinuxBatteryPlatform : public QObject
{
    Q_OBJECT

private slots:
    void listsBatteriesInNameOrder();
    void batteryIdentifier_data();
    void batteryIdentifier();
    void status_data();
    void status();
    void capacities_data();
    void capacities();
    void batteryFromId_data();
    void batteryFromId();
    void vanishedBattery();
    void passReadsEachBatteryOnce();
    void aggregate_data();
    void aggregate();
    void aggregateOfMixedBatteries_data();
    void aggregateOfMixedBatteries();
    void realMachines_data();
    void realMachines();
    void userListing();
    void swappedPacksAreFollowed();
    void unusableRoot_data();
    void unusableRoot();
    void modelPlacesPacksByUid();
    void batteryWithoutUidTakesNoPlace();
    void survivesArbitraryFileContent();
    void attributesThatAreNoFile_data();
    void attributesThatAreNoFile();
};

// Entries are added out of name order, so the sorted listing is the platform's own doing.
void TestLinuxBatteryPlatform::listsBatteriesInNameOrder()
{
    PowerSupplyTree tree;
    tree.addEntry("BAT1", PowerSupplyTree::energyBattery("2", "Discharging", 50000000, 25000000));
    tree.addEntry("AC", PowerSupplyTree::supply("Mains"));
    tree.addEntry("BAT0", PowerSupplyTree::energyBattery("1", "Discharging", 50000000, 25000000));
    tree.addEntry("ucsi-source-psy-USBC000:001", PowerSupplyTree::supply("USB"));
    // A wireless mouse's battery powers the mouse, not the machine.
    Attributes mouse = PowerSupplyTree::batteryBase(QByteArray(), "Discharging");
    mouse.insert("scope", "Device\n");
    mouse.insert("capacity", "5\n");
    tree.addEntry("hidpp_battery_0", mouse);
    // Scope System and an unknown scope both keep a battery in the list.
    Attributes system = PowerSupplyTree::batteryBase("2", "Discharging");
    system.insert("scope", "System\n");
    tree.addEntry("BAT2", system);
    Attributes unknownScope = PowerSupplyTree::batteryBase("3", "Discharging");
    unknownScope.insert("scope", "Unknown\n");
    tree.addEntry("BAT3", unknownScope);
    // The type is trimmed of surrounding whitespace before it is compared. CMB0 also shares uid 3
    // with BAT3, and both are listed.
    tree.addEntry("CMB0", PowerSupplyTree::batteryBase("3", "Full"));
    tree.setAttribute("CMB0", "type", " Battery \t\n");
    // Only the exact type Battery counts: "Batteries" is skipped as not a battery.
    tree.addEntry("BATX", PowerSupplyTree::supply("Batteries"));
    // An entry with no files, a dangling symlink and a plain file each report "no type to read".
    tree.addEntry("notype", {});
    QVERIFY(QFile::link(tree.root() + "/nowhere", tree.root() + "/dangling"));
    QFile stray(tree.root() + "/stray");
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.write("type");
    stray.close();

    LinuxBatteryPlatform platform(tree.root());
    // Chargers, the peripheral and the entries without a type are absent, and the rest come in
    // name order.
    QCOMPARE(listedDevices(platform), (QStringList {"BAT0", "BAT1", "BAT2", "BAT3", "CMB0"}));
    // batteryFromId refuses a left-out entry too, not only the listing.
    QVERIFY(!platform.batteryFromId("hidpp_battery_0"));

    // What a user's listing says of the rest.
    QStringList skipped;
    for (const SkippedDevice &device : platform.skippedDevices())
        skipped.append(QString::fromStdString(device.id + ": " + device.reason));
    // Skipped entries come sorted by name, each with a reason that gives the type or scope it
    // read.
    QCOMPARE(skipped,
        (QStringList {"AC: a charger (type Mains)", "BATX: not a battery (type Batteries)", "dangling: no type to read",
            "hidpp_battery_0: a peripheral's battery (scope Device)", "notype: no type to read",
            "stray: no type to read", "ucsi-source-psy-USBC000:001: a charger (type USB)"}));
}

void TestLinuxBatteryPlatform::batteryIdentifier_data()
{
    // A null array means no uid file at all. An empty array writes an empty file, and that gives a
    // different id.
    QTest::addColumn<QByteArray>("uid"); // null: no device/uid file
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    // With a uid file, the id takes the ACPI path form: the trimmed uid and then the entry name.
    // An empty uid leaves the uid field empty.
    QTest::newRow("uid 1") << QByteArray("1\n") << "BAT0" << QByteArray("\\\\?\\ACPI#PNP0C0A#1#BAT0");
    QTest::newRow("uid trimmed") << QByteArray("  2 \n") << "BAT1" << QByteArray("\\\\?\\ACPI#PNP0C0A#2#BAT1");
    QTest::newRow("empty uid") << QByteArray("") << "BAT0" << QByteArray("\\\\?\\ACPI#PNP0C0A##BAT0");
    // Without a uid file, the id falls back to the "linux:power_supply/" prefix and the entry
    // name.
    QTest::newRow("no uid") << QByteArray() << "BAT0" << QByteArray("linux:power_supply/BAT0");
    QTest::newRow("no uid, name of ones")
        << QByteArray() << "B11111111111111111111" << QByteArray("linux:power_supply/B11111111111111111111");
}

void TestLinuxBatteryPlatform::batteryIdentifier()
{
    QFETCH(QByteArray, uid);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);

    PowerSupplyTree tree;
    // A null uid gives no uid file, so only the row decides whether one exists.
    Attributes attributes = PowerSupplyTree::energyBattery(QByteArray(), "Discharging", 1000, 500);
    if (!uid.isNull())
        attributes.insert("device/uid", uid);
    tree.addEntry(name, attributes);

    LinuxBatteryPlatform platform(tree.root());
    const std::unique_ptr<IPlatformBattery> battery = platform.batteryFromId(name.toStdString());
    QVERIFY(battery);
    QCOMPARE(QByteArray::fromStdString(battery->deviceId()), expected);
}

void TestLinuxBatteryPlatform::status_data()
{
    QTest::addColumn<QByteArray>("status"); // null: no status file
    QTest::addColumn<QByteArray>("present"); // null: no present file
    QTest::addColumn<int>("expected");

    // Statuses go in as ints, so that one int column can hold them all.
    const int notPresent = static_cast<int>(BatteryStatus::NotPresent);
    const int discharging = static_cast<int>(BatteryStatus::Discharging);
    const int idle = static_cast<int>(BatteryStatus::Idle);
    const int charging = static_cast<int>(BatteryStatus::Charging);

    QTest::newRow("Discharging") << QByteArray("Discharging\n") << QByteArray("1\n") << discharging;
    QTest::newRow("Charging") << QByteArray("Charging\n") << QByteArray("1\n") << charging;
    // Full, Not charging and Unknown all read as Idle: present, but nothing flowing.
    QTest::newRow("Full") << QByteArray("Full\n") << QByteArray("1\n") << idle;
    QTest::newRow("Not charging") << QByteArray("Not charging\n") << QByteArray("1\n") << idle;
    QTest::newRow("Unknown") << QByteArray("Unknown\n") << QByteArray("1\n") << idle;
    QTest::newRow("surrounding whitespace") << QByteArray("  Charging \r\n") << QByteArray("1") << charging;
    // The text is matched case-sensitively after trimming. Anything else, including an empty file
    // or binary bytes, reads as NotPresent.
    QTest::newRow("lower case") << QByteArray("charging\n") << QByteArray("1\n") << notPresent;
    QTest::newRow("other text") << QByteArray("Exploding\n") << QByteArray("1\n") << notPresent;
    QTest::newRow("binary") << QByteArray("\xff\x00\x01", 3) << QByteArray("1\n") << notPresent;
    QTest::newRow("empty status") << QByteArray("") << QByteArray("1\n") << notPresent;
    QTest::newRow("no status file") << QByteArray() << QByteArray("1\n") << notPresent;
    // present 0 outranks a valid status.
    QTest::newRow("present 0") << QByteArray("Discharging\n") << QByteArray("0\n") << notPresent;
    // A missing or unparsable present file counts as present, and the status file decides.
    QTest::newRow("no present file") << QByteArray("Discharging\n") << QByteArray() << discharging;
    QTest::newRow("unreadable present") << QByteArray("Charging\n") << QByteArray("yes\n") << charging;
}

void TestLinuxBatteryPlatform::status()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, present);
    QFETCH(int, expected);

    PowerSupplyTree tree;
    // The status and present files are removed so that each row creates exactly the ones it names.
    tree.addEntry("BAT0", PowerSupplyTree::energyBattery("1", "", 50000000, 25000000));
    tree.removeAttribute("BAT0", "status");
    tree.removeAttribute("BAT0", "present");
    if (!status.isNull())
        tree.setAttribute("BAT0", "status", status);
    if (!present.isNull())
        tree.setAttribute("BAT0", "present", present);

    LinuxBatteryPlatform platform(tree.root());
    const BatteryReport report = platform.batteryFromId("BAT0")->report();
    QCOMPARE(static_cast<int>(report.status), expected);
    // Capacities belong to present batteries only.
    const bool present_ = report.status != BatteryStatus::NotPresent;
    QCOMPARE(report.fullChargeCapacityInMilliwattHours.has_value(), present_);
    QCOMPARE(report.remainingCapacityInMilliwattHours.has_value(), present_);
}

void TestLinuxBatteryPlatform::capacities_data()
{
    QTest::addColumn<QVariantMap>("files");
    QTest::addColumn<QVariant>("full");
    QTest::addColumn<QVariant>("remaining");

    // A null QVariant, equal to what variantOf gives for an empty optional.
    const QVariant absent;
    const QByteArray chargeVoltage = "11400000\n";

    // µWh divided by 1000 gives mWh: 50,000,000 → 50,000, and 25,000,000 → 25,000.
    QTest::newRow("energy") << QVariantMap {{"energy_full", "50000000\n"}, {"energy_now", "25000000\n"}}
                            << QVariant(50000) << QVariant(25000);
    // The division truncates: 1,999,999 → 1999 and 999 → 0, not 2000 and 1.
    QTest::newRow("energy truncated to mWh")
        << QVariantMap {{"energy_full", "1999999"}, {"energy_now", "999"}} << QVariant(1999) << QVariant(0);
    // Charge in µAh times voltage in µV, divided by 10^9, gives mWh. 5,000,000 × 11,400,000 / 10^9
    // = 57,000, and half the charge gives 28,500.
    QTest::newRow("charge at design voltage") << QVariantMap {{"charge_full", "5000000\n"}, {"charge_now", "2500000\n"},
        {"voltage_min_design", chargeVoltage}} << QVariant(57000)
                                              << QVariant(28500);
    // When both sets of files are valid, energy is used and charge is ignored.
    QTest::newRow("energy before charge") << QVariantMap {{"energy_full", "40000000"}, {"energy_now", "10000000"},
        {"charge_full", "5000000"}, {"charge_now", "2500000"}, {"voltage_min_design", chargeVoltage}}
                                          << QVariant(40000) << QVariant(10000);
    // Falling back to charge would mix two bases in one battery.
    QTest::newRow("bad energy, no fallback") << QVariantMap {{"energy_full", "abc"}, {"energy_now", "10000000"},
        {"charge_full", "5000000"}, {"charge_now", "2500000"}, {"voltage_min_design", chargeVoltage}}
                                             << absent << absent;
    // Both energy files are needed. One alone gives no capacity, and there is no fallback to
    // charge.
    QTest::newRow("energy_now missing") << QVariantMap {{"energy_full", "50000000"}} << absent << absent;
    // Same rule with only energy_now present.
    QTest::newRow("energy_full missing") << QVariantMap {{"energy_now", "50000000"}} << absent << absent;
    QTest::newRow("no capacity files") << QVariantMap {} << absent << absent;
    // The share of one battery needs no voltage: the units cancel.
    QTest::newRow("charge without voltage")
        << QVariantMap {{"charge_full", "5000000"}, {"charge_now", "1500000"}} << QVariant(5000) << QVariant(1500);
    // A zero voltage is treated as no voltage: the charge is divided by 1000 alone, so 5,000,000 →
    // 5000.
    QTest::newRow("charge at zero voltage")
        << QVariantMap {{"charge_full", "5000000"}, {"charge_now", "2500000"}, {"voltage_min_design", "0"}}
        << QVariant(5000) << QVariant(2500);
    // voltage_max_design is used when there is no minimum: 5 Ah × 12 V = 60,000 mWh. voltage_now,
    // 12.6 V, is ignored.
    QTest::newRow("charge at maximum design voltage") << QVariantMap {{"charge_full", "5000000"},
        {"charge_now", "2500000"}, {"voltage_max_design", "12000000"}, {"voltage_now", "12600000"}}
                                                      << QVariant(60000) << QVariant(30000);
    // voltage_now is used only when there is no design voltage: 5 × 11 V = 55,000 and 2.5 × 11 V =
    // 27,500.
    QTest::newRow("charge at present voltage")
        << QVariantMap {{"charge_full", "5000000"}, {"charge_now", "2500000"}, {"voltage_now", "11000000"}}
        << QVariant(55000) << QVariant(27500);
    // voltage_min_design comes first, so this row matches "charge at design voltage".
    QTest::newRow("design voltage first") << QVariantMap {{"charge_full", "5000000"}, {"charge_now", "2500000"},
        {"voltage_min_design", chargeVoltage}, {"voltage_max_design", "12000000"}, {"voltage_now", "12600000"}}
                                          << QVariant(57000) << QVariant(28500);
    // Without charge_now the charge basis gives nothing.
    QTest::newRow("charge_now missing") << QVariantMap {{"charge_full", "5000000"}} << absent << absent;
    // A capacity percentage alone reads as full 100 and remaining equal to the percentage.
    QTest::newRow("percentage only") << QVariantMap {{"capacity", "64\n"}} << QVariant(100) << QVariant(64);
    // The percentage is clamped to 100, so full and remaining are both 100.
    QTest::newRow("percentage above 100") << QVariantMap {{"capacity", "150"}} << QVariant(100) << QVariant(100);
    // A negative percentage is rejected, not clamped to 0.
    QTest::newRow("negative percentage") << QVariantMap {{"capacity", "-3"}} << absent << absent;
    // Energy outranks the percentage when both are valid.
    QTest::newRow("energy before percentage") << QVariantMap {{"energy_full", "50000000"}, {"energy_now", "25000000"},
        {"capacity", "99"}} << QVariant(50000) << QVariant(25000);
    // Invalid energy falls back to the percentage, unlike charge, which it never falls back to.
    QTest::newRow("percentage when the energy makes no sense")
        << QVariantMap {{"energy_full", "abc"}, {"energy_now", "25000000"}, {"capacity", "42"}} << QVariant(100)
        << QVariant(42);
    // Any negative value makes the whole energy basis absent.
    QTest::newRow("negative") << QVariantMap {{"energy_full", "50000000"}, {"energy_now", "-5000000"}} << absent
                              << absent;
    // The whole file must be a number: trailing text, an empty file, a NUL, or a decimal point all
    // give absent.
    QTest::newRow("garbage") << QVariantMap {{"energy_full", "12abc"}, {"energy_now", "1000"}} << absent << absent;
    QTest::newRow("empty") << QVariantMap {{"energy_full", ""}, {"energy_now", ""}} << absent << absent;
    QTest::newRow("number then NUL") << QVariantMap {{"energy_full", QByteArray("5000\0\x01", 6)}} << absent << absent;
    QTest::newRow("fraction") << QVariantMap {{"energy_full", "5000.5"}} << absent << absent;
    // A value past 64 bits is rejected rather than wrapped.
    QTest::newRow("beyond 64 bits") << QVariantMap {{"energy_full", "99999999999999999999999"}} << absent << absent;
    // 2,147,483,647,999 µWh / 1000 = 2,147,483,647 mWh, the largest int32_t, which is still
    // reported.
    QTest::newRow("largest that fits 32 bits of mWh")
        << QVariantMap {{"energy_full", "2147483647999"}, {"energy_now", "0"}} << QVariant(2147483647) << QVariant(0);
    // 2,147,483,648,000 µWh / 1000 = 2,147,483,648 mWh, one past the int32_t range, so absent.
    QTest::newRow("just beyond 32 bits of mWh") << QVariantMap {{"energy_full", "2147483648000"}} << absent << absent;
    // 300,000,000,000 × 10,000,000 / 10^9 = 3,000,000,000 mWh, which overflows int32_t even though
    // the product fits 64 bits.
    QTest::newRow("charge product beyond 32 bits of mWh")
        << QVariantMap {{"charge_full", "300000000000"}, {"charge_now", "1"}, {"voltage_min_design", "10000000"}}
        << absent << absent;
    // 2^32 × 2^32 wraps to 0 in 64 bits.
    QTest::newRow("charge product beyond 64 bits")
        << QVariantMap {{"charge_full", "4294967296"}, {"charge_now", "1"}, {"voltage_min_design", "4294967296"}}
        << absent << absent;
    // A file of 1 MiB of digits is rejected as a number too long to hold.
    QTest::newRow("very long file") << QVariantMap {{"energy_full", QByteArray(1 << 20, '1')}} << absent << absent;
    // A valid number followed by 5000 spaces still gives absent, like the long file.
    QTest::newRow("number padded past a page")
        << QVariantMap {{"energy_full", QByteArray("50000000") + QByteArray(5000, ' ')}} << absent << absent;
}

void TestLinuxBatteryPlatform::capacities()
{
    QFETCH(QVariantMap, files);
    QFETCH(QVariant, full);
    QFETCH(QVariant, remaining);

    PowerSupplyTree tree;
    // The table's files go on top of a Discharging base with uid 1.
    tree.addEntry("BAT0", batteryWith(files));

    LinuxBatteryPlatform platform(tree.root());
    const BatteryReport report = platform.batteryFromId("BAT0")->report();
    // Capacity files never change the status, even when the row expects no capacity.
    QCOMPARE(report.status, BatteryStatus::Discharging);
    QCOMPARE(variantOf(report.fullChargeCapacityInMilliwattHours), full);
    QCOMPARE(variantOf(report.remainingCapacityInMilliwattHours), remaining);
}

void TestLinuxBatteryPlatform::batteryFromId_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<bool>("found");

    // Only a plain listed entry name is accepted. Empty names, dot entries, names with a slash and
    // absolute paths are all refused, even "../power_supply/BAT0", which leads back to BAT0.
    QTest::newRow("battery") << "BAT0" << true;
    // An entry that exists but is a charger is not a battery either.
    QTest::newRow("mains") << "AC" << false;
    QTest::newRow("no such entry") << "BAT9" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("path out and back") << "../power_supply/BAT0" << false;
    QTest::newRow("trailing slash") << "BAT0/" << false;
    QTest::newRow("absolute path") << "/BAT0" << false;
}

void TestLinuxBatteryPlatform::batteryFromId()
{
    QFETCH(QString, deviceId);
    QFETCH(bool, found);

    PowerSupplyTree tree;
    tree.addEntry("BAT0", PowerSupplyTree::energyBattery("1", "Discharging", 1000, 500));
    tree.addEntry("AC", PowerSupplyTree::supply("Mains"));

    LinuxBatteryPlatform platform(tree.root());
    QCOMPARE(platform.batteryFromId(deviceId.toStdString()) != nullptr, found);
}

void TestLinuxBatteryPlatform::vanishedBattery()
{
    PowerSupplyTree tree;
    tree.addEntry("BAT0", PowerSupplyTree::energyBattery("1", "Discharging", 1000, 500));
    LinuxBatteryPlatform platform(tree.root());
    // Starts a pass that lasts as long as devices lives.
    std::unique_ptr<IDeviceList> devices = platform.findAllDevices(platform.deviceSelector());
    const std::unique_ptr<IPlatformBattery> battery = platform.batteryFromId("BAT0");
    QVERIFY(battery);

    // Unplugged between the enumeration and the next steps of a pass, before
    // the pass read it.
    tree.removeEntry("BAT0");
    // The list made earlier keeps its size: it is not refreshed during the pass.
    QCOMPARE(devices->size(), 1u);
    // The unread battery reports NotPresent with no capacities. Its id falls back to the name
    // form, since the uid can no longer be read.
    const BatteryReport report = battery->report();
    QCOMPARE(report.status, BatteryStatus::NotPresent);
    QVERIFY(!report.fullChargeCapacityInMilliwattHours);
    QCOMPARE(QByteArray::fromStdString(battery->deviceId()), QByteArray("linux:power_supply/BAT0"));

    // Once the pass is over, the entry is gone.
    devices.reset();
    QVERIFY(!platform.batteryFromId("BAT0"));
}

void TestLinuxBatteryPlatform::passReadsEachBatteryOnce()
{
    PowerSupplyTree tree;
    // 1,000,000 µWh is 1000 mWh. The remaining capacities are 500 and 800 mWh, 1300 in total.
    tree.addEntry("BAT0", PowerSupplyTree::energyBattery("1", "Discharging", 1000000, 500000));
    tree.addEntry("BAT1", PowerSupplyTree::energyBattery("2", "Discharging", 1000000, 800000));
    LinuxBatteryPlatform platform(tree.root());

    // The pass is open from here until devices.reset().
    std::unique_ptr<IDeviceList> devices = platform.findAllDevices(platform.deviceSelector());
    const BatteryReport aggregate = platform.aggregateBattery()->report();
    QCOMPARE(aggregate.remainingCapacityInMilliwattHours, std::optional<int32_t>(1300));

    // A change within the pass, after the aggregate read the batteries: the
    // batteries answer as the aggregate saw them, so the two agree.
    tree.setAttribute("BAT0", "energy_now", "100000");
    tree.setAttribute("BAT1", "status", "Charging");
    const std::unique_ptr<IPlatformBattery> first = platform.batteryFromId(devices->deviceId(0));
    QVERIFY(first);
    // Still 500, not the 100 just written, because the pass answers from its first read.
    QCOMPARE(first->report().remainingCapacityInMilliwattHours, std::optional<int32_t>(500));
    QCOMPARE(platform.batteryFromId(devices->deviceId(1))->report().status, BatteryStatus::Discharging);

    // The next pass reads afresh, and so does everything outside a pass.
    devices.reset();
    QCOMPARE(platform.batteryFromId("BAT0")->report().remainingCapacityInMilliwattHours, std::optional<int32_t>(100));
    // A new pass sees both changes: BAT1 charging, and 100 + 800 = 900 mWh remaining.
    devices = platform.findAllDevices(platform.deviceSelector());
    QCOMPARE(platform.aggregateBattery()->report().status, BatteryStatus::Charging);
    QCOMPARE(platform.aggregateBattery()->report().remainingCapacityInMilliwattHours, std::optional<int32_t>(900));
}

void TestLinuxBatteryPlatform::aggregate_data()
{
    // Each entry is one battery. "absent" writes present 0 on a Discharging battery.
    QTest::addColumn<QStringList>("statuses"); // "absent": present reads 0
    // Values are in mWh and written as µWh. -1 gives a battery with no capacity files at all.
    QTest::addColumn<QList<int>>("fullMwh"); // -1: no capacity files
    QTest::addColumn<QList<int>>("nowMwh");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QVariant>("full");
    QTest::addColumn<QVariant>("remaining");

    const int notPresent = static_cast<int>(BatteryStatus::NotPresent);
    const int discharging = static_cast<int>(BatteryStatus::Discharging);
    const int idle = static_cast<int>(BatteryStatus::Idle);
    const int charging = static_cast<int>(BatteryStatus::Charging);
    const QVariant absent;

    // Charging outranks Discharging, which outranks Idle. Full is 50,000 + 40,000 + 10,000 =
    // 100,000 and remaining is 25,000 + 10,000 + 10,000 = 45,000.
    QTest::newRow("charging wins") << QStringList {"Discharging", "Charging", "Full"}
                                   << QList<int> {50000, 40000, 10000} << QList<int> {25000, 10000, 10000} << charging
                                   << QVariant(100000) << QVariant(45000);
    // Full is 40,000 + 50,000 = 90,000 and remaining is 40,000 + 10,000 = 50,000.
    QTest::newRow("discharging over idle")
        << QStringList {"Full", "Discharging"} << QList<int> {40000, 50000} << QList<int> {40000, 10000} << discharging
        << QVariant(90000) << QVariant(50000);
    QTest::newRow("idle when nothing flows") << QStringList {"Full", "Not charging"} << QList<int> {40000, 50000}
                                             << QList<int> {40000, 45000} << idle << QVariant(90000) << QVariant(85000);
    // The absent battery's 99,999 mWh is left out of both sums.
    QTest::newRow("absent battery not counted")
        << QStringList {"Discharging", "absent"} << QList<int> {50000, 99999} << QList<int> {25000, 99999}
        << discharging << QVariant(50000) << QVariant(25000);
    // With nothing present, the aggregate is NotPresent and has no capacities.
    QTest::newRow("none present") << QStringList {"absent", "absent"} << QList<int> {50000, 50000}
                                  << QList<int> {25000, 25000} << notPresent << absent << absent;
    QTest::newRow("no batteries") << QStringList {} << QList<int> {} << QList<int> {} << notPresent << absent << absent;
    // One present battery of unknown size leaves the whole aggregate without capacities, though
    // its status still counts.
    QTest::newRow("a present battery of unknown size")
        << QStringList {"Discharging", "Discharging"} << QList<int> {50000, -1} << QList<int> {25000, -1} << discharging
        << absent << absent;
    // 2,000,000,000 + 2,000,000,000 exceeds the int32_t range, so both sums become absent.
    QTest::newRow("sum beyond 32 bits") << QStringList {"Discharging", "Discharging"}
                                        << QList<int> {2000000000, 2000000000} << QList<int> {1000, 1000} << discharging
                                        << absent << absent;
}

void TestLinuxBatteryPlatform::aggregate()
{
    QFETCH(QStringList, statuses);
    QFETCH(QList<int>, fullMwh);
    QFETCH(QList<int>, nowMwh);
    QFETCH(int, expectedStatus);
    QFETCH(QVariant, full);
    QFETCH(QVariant, remaining);

    PowerSupplyTree tree;
    tree.addEntry("AC", PowerSupplyTree::supply("Mains"));
    for (int i = 0; i < statuses.size(); ++i) {
        // All entries share uid 1, which is enough here, because the aggregate does not place
        // packs.
        const bool absentBattery = statuses.at(i) == "absent";
        const QByteArray status = absentBattery ? "Discharging" : statuses.at(i).toLatin1();
        // The mWh values are widened before the × 1000, since 2,000,000,000 × 1000 would overflow
        // an int.
        Attributes attributes = fullMwh.at(i) < 0
            ? PowerSupplyTree::batteryBase("1", status)
            : PowerSupplyTree::energyBattery("1", status, qint64(fullMwh.at(i)) * 1000, qint64(nowMwh.at(i)) * 1000);
        if (absentBattery)
            attributes.insert("present", "0\n");
        tree.addEntry(QStringLiteral("BAT%1").arg(i), attributes);
    }

    LinuxBatteryPlatform platform(tree.root());
    const BatteryReport report = platform.aggregateBattery()->report();
    QCOMPARE(static_cast<int>(report.status), expectedStatus);
    QCOMPARE(variantOf(report.fullChargeCapacityInMilliwattHours), full);
    QCOMPARE(variantOf(report.remainingCapacityInMilliwattHours), remaining);
}

void TestLinuxBatteryPlatform::aggregateOfMixedBatteries_data()
{
    // The extra files of each Discharging battery, one map per BATn entry.
    QTest::addColumn<QVariantList>("batteries"); // the extra files of each Discharging battery
    QTest::addColumn<QVariant>("full");
    QTest::addColumn<QVariant>("remaining");
    QTest::addColumn<int>("percent");

    const QVariantMap halfOf50Wh {{"energy_full", "50000000"}, {"energy_now", "25000000"}};
    const QVariantMap chargeAt30 {{"charge_full", "5000000"}, {"charge_now", "1500000"}};
    // When batteries are measured on different bases, each one counts as shareScale units and adds
    // its fraction of them.
    const int share = LinuxAggregateBattery::shareScale;

    // The charge battery has a voltage, so both are energies: full 50,000 + 57,000 = 107,000, and
    // remaining 25,000 + 28,500 = 53,500, which is 50 %.
    QTest::newRow("energies add") << QVariantList {halfOf50Wh,
        QVariantMap {{"charge_full", "5000000"}, {"charge_now", "2500000"}, {"voltage_now", "11400000"}}}
                                  << QVariant(107000) << QVariant(53500) << 50;
    // Without a size to weigh them by, each battery counts alike.
    QTest::newRow("energy and a percentage") << QVariantList {halfOf50Wh, QVariantMap {{"capacity", "30"}}}
                                             << QVariant(2 * share) << QVariant(share * 8 / 10) << 40;
    // Charge without a voltage cannot be added as energy, so 80 % and 30 % add as shares: 1.1 of
    // 2, which is 55 %.
    QTest::newRow("energy and charge without voltage")
        << QVariantList {QVariantMap {{"energy_full", "50000000"}, {"energy_now", "40000000"}}, chargeAt30}
        << QVariant(2 * share) << QVariant(share * 11 / 10) << 55;
    // A single battery measured by charge still reports shares: 0.3 of one share is 30 %.
    QTest::newRow("charge without voltage alone")
        << QVariantList {chargeAt30} << QVariant(share) << QVariant(share * 3 / 10) << 30;
    // Scope Device entries are left out even when they have valid energy files.
    QTest::newRow("a peripheral is no part")
        << QVariantList {halfOf50Wh, QVariantMap {{"scope", "Device"}, {"capacity", "5"}},
               QVariantMap {{"scope", "Device"}, {"energy_full", "1000000"}, {"energy_now", "100000"}}}
        << QVariant(50000) << QVariant(25000) << 50;
    // It might be the empty one.
    QTest::newRow("a battery of unknown level")
        << QVariantList {halfOf50Wh, QVariantMap {}} << QVariant() << QVariant() << 0;
}

void TestLinuxBatteryPlatform::aggregateOfMixedBatteries()
{
    QFETCH(QVariantList, batteries);
    QFETCH(QVariant, full);
    QFETCH(QVariant, remaining);
    QFETCH(int, percent);

    PowerSupplyTree tree;
    // Every entry gets uid 1 from batteryWith. Only the sums are checked, not the placement.
    for (int i = 0; i < batteries.size(); ++i)
        tree.addEntry(QStringLiteral("BAT%1").arg(i), batteryWith(batteries.at(i).toMap()));

    LinuxBatteryPlatform platform(tree.root());
    const BatteryReport report = platform.aggregateBattery()->report();
    QCOMPARE(report.status, BatteryStatus::Discharging);
    QCOMPARE(variantOf(report.fullChargeCapacityInMilliwattHours), full);
    QCOMPARE(variantOf(report.remainingCapacityInMilliwattHours), remaining);
    // Checks the percent derived from the same report the capacities came from.
    QCOMPARE(chargePercentOf(report), percent);
}

// Machines described the way umockdev records them, shaped as real hardware
// exposes its power supplies (tests/data/power_supply/README.md).
void TestLinuxBatteryPlatform::realMachines_data()
{
    QTest::addColumn<QString>("machine");
    // The expected levels are built from Left, Internal and Right values plus the aggregate
    // percent.
    QTest::addColumn<BatteryLevels>("expected"); // left, right, internal, aggregate

    // A single battery reads as Internal, and the absent packs read 0.
    QTest::newRow("ACPI laptop, energy") << "laptop-acpi-energy"
                                         << FakeBatteryModel::levels({Left {0}, Internal {80}, Right {0}}, 80);
    QTest::newRow("ACPI laptop, charge") << "laptop-acpi-charge"
                                         << FakeBatteryModel::levels({Left {0}, Internal {60}, Right {0}}, 60);
    QTest::newRow("ACPI laptop, charge without design voltage")
        << "laptop-acpi-charge-no-design-voltage" << FakeBatteryModel::levels({Left {0}, Internal {30}, Right {0}}, 30);
    QTest::newRow("dual-battery laptop") << "laptop-dual-battery"
                                         << FakeBatteryModel::levels({Left {40}, Internal {70}, Right {0}}, 47);
    QTest::newRow("tablet with a fuel gauge")
        << "tablet-fuel-gauge" << FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 64);
    // The recorded VR PC places uid 1 as internal, 2 as left and 3 as right, the same as
    // userListing shows.
    QTest::newRow("VR PC") << "vr-pc" << FakeBatteryModel::levels({Left {70}, Internal {80}, Right {90}}, 80);
    QTest::newRow("VR PC, packs reporting charge")
        << "vr-pc-charge-packs" << FakeBatteryModel::levels({Left {30}, Internal {80}, Right {90}}, 66);
    // The peripherals of this recording change neither the places nor the aggregate.
    QTest::newRow("VR PC with peripherals")
        << "vr-pc-with-peripherals" << FakeBatteryModel::levels({Left {70}, Internal {80}, Right {90}}, 80);
}

void TestLinuxBatteryPlatform::realMachines()
{
    QFETCH(QString, machine);
    QFETCH(BatteryLevels, expected);

    const UmockdevMachine fixture(UmockdevMachine::fixture(machine));
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    // The model does its first read on construction, so currentLevels already holds values.
    WinRTBatteryModel model(std::make_shared<LinuxBatteryPlatform>(fixture.root()));
    QCOMPARE(model.currentLevels(), expected);
}

void TestLinuxBatteryPlatform::userListing()
{
    const UmockdevMachine fixture(UmockdevMachine::fixture("vr-pc-with-peripherals"));
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    LinuxBatteryPlatform platform(fixture.root());

    // describeBatteries builds the whole user listing from the platform alone.
    const QString listing = QString::fromStdString(describeBatteries(platform));
    // Listed batteries come first with place, percent, status and id, then the aggregate, then the
    // left-out entries in name order. The final empty string comes from the trailing newline.
    const QStringList expected {
        "Batteries:",
        "  BAT0  internal  80 %   discharging  \\\\?\\ACPI#PNP0C0A#1#BAT0",
        "  BAT1  left      70 %   discharging  \\\\?\\ACPI#PNP0C0A#2#BAT1",
        "  BAT2  right     90 %   discharging  \\\\?\\ACPI#PNP0C0A#3#BAT2",
        "Aggregate: 80 %, discharging",
        "Left out:",
        "  AC: a charger (type Mains)",
        "  hid-00:22:33:44:55:66-battery: a peripheral's battery (scope Device)",
        "  hidpp_battery_0: a peripheral's battery (scope Device)",
        "  sony_controller_battery_a0:b1:c2:d3:e4:f5: a peripheral's battery (scope Device)",
        "  ucsi-source-psy-USBC000:001: a charger (type USB)",
        "  wacom_battery_0: a peripheral's battery (scope Device)",
        "",
    };
    QCOMPARE(listing.split('\n'), expected);

    // An empty tree still prints all three parts, "none found" and a 0 % aggregate that is not
    // present.
    PowerSupplyTree empty;
    QCOMPARE(QString::fromStdString(describeBatteries(*std::make_shared<LinuxBatteryPlatform>(empty.root()))),
        QString("Batteries:\n  none found\nAggregate: 0 %, not present\n"));
}

// The packs of the PC are swapped while it runs: each pass follows what is
// plugged in now, and a pack's place goes with its uid, whatever the entry is
// called when it comes back.
void TestLinuxBatteryPlatform::swappedPacksAreFollowed()
{
    BatteryMachineTree machine;
    WinRTBatteryModel model(std::make_shared<LinuxBatteryPlatform>(machine.tree.root()));
    // 35 + 40 + 45 = 120 of 150 Wh, which is 80 %.
    QCOMPARE(model.readLevels(), FakeBatteryModel::levels({Left {70}, Internal {80}, Right {90}}, 80));

    // Without the left pack: 40 + 45 = 85 of 100 Wh, which is 85 %.
    machine.tree.removeEntry("BAT1");
    QCOMPARE(model.readLevels(), FakeBatteryModel::levels({Left {0}, Internal {80}, Right {90}}, 85));

    // uid 2 comes back as BAT3 at 20 % and takes the left place again. (10 + 40 + 45) / 150 = 63.3
    // %, shown as 63.
    machine.tree.addEntry("BAT3", BatteryMachineTree::battery("2", 20));
    QCOMPARE(model.readLevels(), FakeBatteryModel::levels({Left {20}, Internal {80}, Right {90}}, 63));

    // A pack with present 0 counts neither for its place nor in the sum: 10 + 40 = 50 of 100 Wh,
    // which is 50 %.
    machine.tree.setAttribute("BAT2", "present", "0\n");
    QCOMPARE(model.readLevels(), FakeBatteryModel::levels({Left {20}, Internal {80}, Right {0}}, 50));

    // Present again, so it is counted again, as in the earlier 63 % state.
    machine.tree.setAttribute("BAT2", "present", "1\n");
    QCOMPARE(model.readLevels(), FakeBatteryModel::levels({Left {20}, Internal {80}, Right {90}}, 63));
}

void TestLinuxBatteryPlatform::unusableRoot_data()
{
    // The power_supply root either does not exist or is a regular file.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file") << "file";
}

void TestLinuxBatteryPlatform::unusableRoot()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    const QString root = dir.path() + "/power_supply";
    // A file takes the place of the folder, and its content names a battery.
    if (kind == "file") {
        QFile file(root);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BAT0");
    }

    auto platform = std::make_shared<LinuxBatteryPlatform>(root);
    // An unusable root gives an empty listing, no battery by id, a NotPresent aggregate and zero
    // levels, with no failure.
    QVERIFY(listedDevices(*platform).isEmpty());
    QCOMPARE(platform->aggregateBattery()->report().status, BatteryStatus::NotPresent);
    QVERIFY(!platform->batteryFromId("BAT0"));
    WinRTBatteryModel model(platform);
    QCOMPARE(model.currentLevels(), FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 0));
}

void TestLinuxBatteryPlatform::modelPlacesPacksByUid()
{
    PowerSupplyTree tree;
    // Names in another order than the uids: placement follows the uid alone.
    tree.addEntry("BAT0", PowerSupplyTree::chargeBattery("2", "Discharging", 2000000, 1000000, 20000000)); // 40/20 Wh
    tree.addEntry("BAT1", PowerSupplyTree::energyBattery("1", "Charging", 50000000, 40000000));
    tree.addEntry("BAT2", PowerSupplyTree::energyBattery("3", "Full", 20000000, 5000000));
    tree.addEntry("AC", PowerSupplyTree::supply("Mains"));
    tree.addEntry("ucsi-source-psy-USBC000:001", PowerSupplyTree::supply("USB"));

    // Internal is uid 1 at 40 of 50 Wh (80 %), and Right is uid 3 at 5 of 20 Wh (25 %).
    WinRTBatteryModel model(std::make_shared<LinuxBatteryPlatform>(tree.root()));
    // Aggregate: 65 of 110 Wh is 59.09 %.
    QCOMPARE(model.currentLevels(), FakeBatteryModel::levels({Left {50}, Internal {80}, Right {25}}, 59));
}

void TestLinuxBatteryPlatform::batteryWithoutUidTakesNoPlace()
{
    PowerSupplyTree tree;
    // All three entries have no uid file and the same energy, 50 % each.
    Attributes attributes = PowerSupplyTree::energyBattery(QByteArray(), "Discharging", 10000000, 5000000);
    tree.addEntry("B11111111111111111111", attributes);
    tree.addEntry("B22222222222222222222", attributes);
    tree.addEntry("B33333333333333333333", attributes);

    WinRTBatteryModel model(std::make_shared<LinuxBatteryPlatform>(tree.root()));
    // Without a uid no pack has a place, yet all three still count in the aggregate: 15 of 30 Wh,
    // which is 50 %.
    QCOMPARE(model.currentLevels(), FakeBatteryModel::levels({Left {0}, Internal {0}, Right {0}}, 50));
}

void TestLinuxBatteryPlatform::survivesArbitraryFileContent()
{
    PowerSupplyTree tree;
    const QStringList names {"BAT0", "BAT1", "BAT2"};
    for (int i = 0; i < names.size(); ++i)
        tree.addEntry(names.at(i),
            PowerSupplyTree::chargeBattery(QByteArray::number(i + 1), "Discharging", 5000000, 2500000, 11400000));
    auto platform = std::make_shared<LinuxBatteryPlatform>(tree.root());
    WinRTBatteryModel model(platform);

    const QStringList attributes {"type", "status", "present", "energy_full", "energy_now", "charge_full", "charge_now",
        "voltage_min_design", "device/uid"};
    const QList<QByteArray> seeds {"Battery", "Discharging", "Charging", "Full", "0", "1", "-1", "4294967296",
        "9223372036854775807", "9223372036854775808", "2"};
    // A fixed seed gives the same 400 rounds on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    // Changes add up across rounds, because the tree is never reset, so later rounds read files
    // left bad by earlier ones.
    for (int round = 0; round < 400; ++round) {
        QByteArray content;
        // Content is one of three kinds. It is either a value from the list above, or a random
        // number with zero to two newlines, or up to 39 random bytes.
        switch (random.bounded(3)) {
        case 0:
            content = seeds.at(random.bounded(seeds.size()));
            break;
        case 1:
            content = QByteArray::number(random.bounded(2000000000)) + QByteArray(random.bounded(3), '\n');
            break;
        default:
            for (int i = random.bounded(40); i > 0; --i)
                content.append(static_cast<char>(random.bounded(256)));
        }
        const QString name = names.at(random.bounded(names.size()));
        const QString attribute = attributes.at(random.bounded(attributes.size()));
        tree.setAttribute(name, attribute, content);

        // Every round runs a new pass through the model.
        const BatteryLevels levels = model.readLevels();
        // Whatever the files hold, every level stays a percentage from 0 to 100.
        for (const int32_t percent : {levels.left, levels.right, levels.center, levels.aggregate})
            QVERIFY2(percent >= 0 && percent <= 100, qPrintable(QString("round %1: %2").arg(round).arg(percent)));
        // No remaining time is reported in any round.
        QCOMPARE(levels.remainingTimeSeconds, -1);
    }
}

void TestLinuxBatteryPlatform::attributesThatAreNoFile_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QVariant>("remaining");

    using Odd = PowerSupplyTree::Odd;
    const int discharging = static_cast<int>(BatteryStatus::Discharging);
    const int notPresent = static_cast<int>(BatteryStatus::NotPresent);
    const QVariant absent;
    struct Kind
    {
        const char *name;
        Odd kind;
    };
    for (const Kind &kind :
        {Kind {"FIFO", Odd::Fifo}, Kind {"folder", Odd::Folder}, Kind {"/dev/zero", Odd::ZeroDevice}}) {
        const int k = static_cast<int>(kind.kind);
        // A bad energy_now leaves the battery listed and Discharging, but with no remaining
        // capacity.
        QTest::addRow("energy_now is a %s", kind.name) << "energy_now" << k << true << discharging << absent;
        // A status that cannot be read makes the battery NotPresent.
        QTest::addRow("status is a %s", kind.name) << "status" << k << true << notPresent << absent;
        // A type that cannot be read keeps the entry out of the listing, and then no report is
        // taken.
        QTest::addRow("type is a %s", kind.name) << "type" << k << false << notPresent << absent;
        // A bad uid only changes the id. The energy still gives 25,000,000 µWh = 25,000 mWh.
        QTest::addRow("uid is a %s", kind.name) << "device/uid" << k << true << discharging << QVariant(25000);
    }
}

// A FIFO in place of an attribute once froze the whole program in open():
// the reading runs on a thread here so that a regression fails the case
// (and is then released by a writer) instead of hanging the suite.
void TestLinuxBatteryPlatform::attributesThatAreNoFile()
{
    QFETCH(QString, attribute);
    QFETCH(int, kind);
    QFETCH(bool, listed);
    QFETCH(int, status);
    QFETCH(QVariant, remaining);

    PowerSupplyTree tree;
    tree.addEntry("BAT0", PowerSupplyTree::energyBattery("1", "Discharging", 50000000, 25000000));
    tree.setOddAttribute("BAT0", attribute, static_cast<PowerSupplyTree::Odd>(kind));

    LinuxBatteryPlatform platform(tree.root());
    struct Outcome
    {
        QStringList listed;
        std::optional<BatteryReport> report;
    };
    // std::launch::async runs the reads on their own thread. The future from std::async waits for
    // that thread before it is destroyed, so a stuck read must be freed before the test can
    // return.
    std::future<Outcome> reading = std::async(std::launch::async, [&platform] {
        Outcome outcome;
        outcome.listed = listedDevices(platform);
        // Each read path is taken: listing, id, report and aggregate, so a block in any of them is
        // caught.
        if (const std::unique_ptr<IPlatformBattery> battery = platform.batteryFromId("BAT0")) {
            battery->deviceId();
            outcome.report = battery->report();
        }
        platform.aggregateBattery()->report();
        return outcome;
    });
    // 20 s is far longer than a normal read, so only a read stuck on the attribute trips it.
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let a reader stuck on the FIFO go, so the thread can be joined.
        const int writer = ::open(
            QFile::encodeName(tree.attributePath("BAT0", attribute)).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        // The thread is joined before the tree and platform it uses go out of scope.
        reading.wait();
        QFAIL("reading the batteries blocked on the attribute");
    }

    const Outcome outcome = reading.get();
    QCOMPARE(outcome.listed.contains("BAT0"), listed);
    // A report exists only when the battery is listed, since batteryFromId refuses entries the
    // listing leaves out.
    QCOMPARE(outcome.report.has_value(), listed);
    // An unlisted battery has no report whose status or capacity could be checked.
    if (!listed)
        return;
    QCOMPARE(static_cast<int>(outcome.report->status), status);
    QCOMPARE(variantOf(outcome.report->remainingCapacityInMilliwattHours), remaining);
}

QTEST_GUILESS_MAIN(TestLinuxBatteryPlatform)
#include "tst_linuxbatteryplatform.moc"

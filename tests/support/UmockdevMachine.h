#pragma once

#include <QString>

struct _UMockdevTestbed;

// A machine described in umockdev's format (the P:/E:/A:/L: lines that
// umockdev-record writes), laid out by umockdev's own library as a sysfs tree
// in a folder of its own, which goes when the object does. The reader takes
// root() as it takes the real /sys/class/power_supply; a program run with
// umockdev's preload library and UMOCKDEV_DIR set to testbedDir() reads the
// tree as /sys.
class UmockdevMachine
{
public:
    // Loads the description; error() says why when it could not.
    explicit UmockdevMachine(const QString &descriptionFile);
    ~UmockdevMachine();
    UmockdevMachine(const UmockdevMachine &) = delete;
    UmockdevMachine &operator=(const UmockdevMachine &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString testbedDir() const;
    QString root() const { return testbedDir() + QStringLiteral("/sys/class/power_supply"); }

    // A description among the project's fixtures (tests/data/power_supply).
    static QString fixture(const QString &name);

private:
    _UMockdevTestbed *m_testbed = nullptr;
    QString m_error;
};

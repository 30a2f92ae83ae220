#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What an entry of the kernel's power-supply class is to this program. Only
// the system's own batteries count: a wireless mouse, a gamepad or a pen
// reports a Battery too, with the scope Device, and the Windows battery
// service never lists such peripherals among the system's batteries.
enum class PowerSupplyKind {
    SystemBattery,
    // A battery that powers one device, not the system (scope Device).
    Peripheral,
    // Anything of another type: mains, USB or wireless chargers, a UPS.
    OtherSupply,
    // No type to read: a stray file, a dangling link.
    Unreadable,
};

struct PowerSupplyEntry
{
    QString name;
    PowerSupplyKind kind = PowerSupplyKind::Unreadable;
    // The type as the entry gives it, for the user's listing.
    QByteArray type;
};

// The kind of the entry in a folder (in the file system's encoding), reading
// its type and, for a battery, its scope. A missing scope means System, as
// the kernel documents; Unknown counts as System too.
PowerSupplyEntry classifyPowerSupply(const QByteArray &folder);

// Every entry under root, in name order.
QList<PowerSupplyEntry> surveyPowerSupplies(const QString &root);

// Whether name is a plain entry name that cannot leave the root.
bool isPlainEntryName(const QString &name);

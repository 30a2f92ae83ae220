/*
 * Sorts each entry of the kernel's power-supply class into a kind by reading its type and, for a
 * battery, its scope. surveyPowerSupplies opens the root, passes each child folder to
 * classifyPowerSupply, and sorts the results by name. isPlainEntryName checks a name before it is
 * joined to the root.
 */
#include "battery/linux/PowerSupplyEntry.h"

#include "battery/linux/SysfsAttribute.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>

PowerSupplyEntry classifyPowerSupply(const QByteArray &folder)
{
    PowerSupplyEntry entry;
    // A missing or unreadable type leaves the entry at its default kind, Unreadable, with an empty
    // type.
    const std::optional<QByteArray> type = readSysfsAttribute(folder + "/type");
    if (!type)
        return entry;
    entry.type = *type;
    // The type is kept for any other supply, such as Mains, so the user's listing can name it.
    if (*type != "Battery") {
        entry.kind = PowerSupplyKind::OtherSupply;
        return entry;
    }
    // A missing scope gives an empty optional, which never equals Device. Only an explicit Device
    // makes a Peripheral; System, Unknown or no scope at all give SystemBattery.
    entry.kind = readSysfsAttribute(folder + "/scope") == QByteArray("Device") ? PowerSupplyKind::Peripheral
                                                                               : PowerSupplyKind::SystemBattery;
    return entry;
}

QList<PowerSupplyEntry> surveyPowerSupplies(const QString &root)
{
    // The class folder holds symbolic links to the devices. Whatever is no
    // folder, a dangling link among them, has no type to read.
    QList<PowerSupplyEntry> entries;
    const QByteArray nativeRoot = QFile::encodeName(root);
    // A root that cannot be opened gives an empty list, not an error, so callers see no supplies
    // at all.
    DIR *folder = ::opendir(nativeRoot.constData());
    if (!folder)
        return entries;
    while (const dirent *found = ::readdir(folder)) {
        // This skips . and .., and any hidden name along with them.
        if (found->d_name[0] == '.')
            continue;
        // The name's native bytes are joined to the path unchanged; only the stored name is
        // decoded.
        PowerSupplyEntry entry = classifyPowerSupply(nativeRoot + '/' + found->d_name);
        entry.name = QFile::decodeName(found->d_name);
        entries.append(std::move(entry));
    }
    ::closedir(folder);
    // QString's operator< compares UTF-16 code units, not locale order. BAT0 sorts before BAT1,
    // and any upper-case name sorts before a lower-case one, so BAT1 comes before ac.
    std::sort(entries.begin(), entries.end(),
        [](const PowerSupplyEntry &a, const PowerSupplyEntry &b) { return a.name < b.name; });
    return entries;
}

bool isPlainEntryName(const QString &name)
{
    // Rejecting empty names, the dot names and any slash keeps root + '/' + name a direct child of
    // the root: ../x and a/b both fail.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

#include "settings/OxaSettingsFromFile.h"

#include "settings/SettingsKeeper.h"
#include "settings/SettingsKeys.h"

#include <QFileInfo>
#include <QStandardPaths>

QString OxaSettingsFromFile::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/")
        + QString::fromLatin1(SettingsKeys::fileName);
}

OxaSettingsFromFile::OxaSettingsFromFile()
    : QSettings(filePath(), QSettings::IniFormat, nullptr)
{
    setFallbacksEnabled(false);

    // An existing file is the user's: never add to it or overwrite what is there.
    if (!QFileInfo(fileName()).isFile())
        writeDefaults();
}

void OxaSettingsFromFile::writeDefaults()
{
    // The defaults on first use; a file deleted while the program runs comes
    // back with the values the program runs on.
    const SettingsKeeper &keeper = SettingsKeeper::instance();
    for (const SettingsKeys::Entry &entry : SettingsKeys::entries)
        setValue(QString::fromLatin1(entry.key), keeper.valueInForce(entry.key));
}

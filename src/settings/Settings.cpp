/*
 * Holds the process-wide settings factory and the helpers through which panels read and write
 * keys. Each store comes from the factory, reads go straight to the store, and writes and
 * refreshes pass through SettingsKeeper so the file is saved and kept whole. createSettingsFactory
 * must run before openSettings can return a store; until then every read is empty and every write
 * is dropped.
 */
#include "settings/Settings.h"

#include "settings/OxaSettingsFromFileFactory.h"
#include "settings/SettingsKeeper.h"
#include "settings/SettingsKeys.h"

#include <QDebug>
#include <QHash>

#include <cmath>

#include <stdexcept>

namespace {
// Set once by start-up and kept for the life of the process.
IOxaSettingsFactory *g_settingsFactory = nullptr;
} // namespace

void createSettingsFactory()
{
    // A second call throws, leaving the first factory in place.
    if (g_settingsFactory)
        throw std::logic_error("Cannot double-instantiate settings factory.");
    g_settingsFactory = new OxaSettingsFromFileFactory;
}

std::shared_ptr<IOxaSettings> openSettings()
{
    if (!g_settingsFactory)
        return {};
    return g_settingsFactory->create();
}

void Settings::detachFactory(const IOxaSettingsFactory *factory)
{
    if (g_settingsFactory == factory)
        g_settingsFactory = nullptr;
}

QVariant Settings::read(const std::shared_ptr<IOxaSettings> &store, const char *key)
{
    return store ? store->value(QLatin1String(key), QVariant()) : QVariant();
}

void Settings::write(const std::shared_ptr<IOxaSettings> &store, const char *key, const QVariant &value)
{
    if (store)
        SettingsKeeper::instance().write(*store, QString::fromLatin1(key), value);
}

float Settings::readFloat(const std::shared_ptr<IOxaSettings> &store, const char *key, float lowest)
{
    // The text last refused for each key, so that a value read again and
    // again is logged once.
    static QHash<QString, QString> refused;

    const QVariant value = read(store, key);
    const float number = value.toFloat();
    const QString name = QString::fromLatin1(key);
    // NaN fails both tests, so with lowest left at minus infinity only NaN and the infinities fall
    // through to the default.
    if (std::isfinite(number) && number >= lowest) {
        refused.remove(name);
        return number;
    }
    const QString fallbackText = QString::fromLatin1(SettingsKeys::defaultText(key));
    const QString text = value.toString();
    // A different refused text for the same key is logged too, while the same text read again
    // stays quiet.
    if (!refused.contains(name) || refused.value(name) != text) {
        refused.insert(name, text);
        qWarning().noquote()
            << QStringLiteral("Setting %1=%2 makes no sense; using its default %3").arg(name, text, fallbackText);
    }
    return fallbackText.toFloat();
}

void Settings::refresh(const std::shared_ptr<IOxaSettings> &store)
{
    if (store)
        SettingsKeeper::instance().refresh(*store);
}

#pragma once

#include "settings/IOxaSettings.h"
#include "settings/IOxaSettingsFactory.h"

#include <limits>
#include <memory>

// The process-wide settings factory. Start-up creates it once, after the
// application identity is set (the identity decides where the file lives).
void createSettingsFactory();

// A brand-new store over the settings file, or null before the factory exists.
std::shared_ptr<IOxaSettings> openSettings();

namespace Settings {
// A key of the settings file, named by its entry in SettingsKeys. No store
// (no factory yet) reads like a store without the key and ignores writes.
QVariant read(const std::shared_ptr<IOxaSettings> &store, const char *key);
// A write is saved at once and checked on disk; one that cannot be saved
// stays in use and is said and tried again (see SettingsKeeper).
void write(const std::shared_ptr<IOxaSettings> &store, const char *key, const QVariant &value);

// A number of the table read as a float. A value that is no finite number, or
// lies below `lowest`, is no value at all: it reads as the key's default, and
// is logged once (again only after the key held a good value in between). A
// text that is no number still reads as 0.
float readFloat(const std::shared_ptr<IOxaSettings> &store, const char *key,
    float lowest = -std::numeric_limits<float>::infinity());

// After the file changed on disk: reads it again, and puts back with the
// values in force whatever it lost.
void refresh(const std::shared_ptr<IOxaSettings> &store);

// Clears the process-wide pointer if it refers to `factory`; used by the
// factory's destructor so a dead factory is never handed out.
void detachFactory(const IOxaSettingsFactory *factory);
} // namespace Settings

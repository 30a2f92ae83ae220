/*
 * Finds a key's default text by walking the table, matching by pointer or by text.
 */
#include "settings/SettingsKeys.h"

#include <cstring>

namespace SettingsKeys {

const char *defaultText(const char *key)
{
    for (const Entry &entry : entries) {
        if (entry.key == key || std::strcmp(entry.key, key) == 0)
            return entry.defaultText;
    }
    return nullptr;
}

} // namespace SettingsKeys

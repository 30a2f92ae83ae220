#include "base/VerboseLog.h"

#include <QByteArray>

// Debug messages of the category are off by default; warnings and more stay on.
Q_LOGGING_CATEGORY(verboseLog, "voltaro.verbose", QtInfoMsg)

void VerboseLog::applyEnvironment()
{
    const QByteArray value = qgetenv(environmentVariable);
    if (!value.isEmpty() && value != "0")
        QLoggingCategory::setFilterRules(QStringLiteral("voltaro.verbose.debug=true"));
}

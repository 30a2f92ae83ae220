#pragma once

#include <QLoggingCategory>

// The program's chatty diagnostics: lines that come with every frame or every
// change of a panel ("Skipped N Frames", "Got new settings:"). A developer
// wants them; a user's terminal and log file do not, so they are off unless
// asked for: QT_LOGGING_RULES="voltaro.verbose.debug=true", or the
// environment variable below set to anything but 0.
Q_DECLARE_LOGGING_CATEGORY(verboseLog)

namespace VerboseLog {
constexpr const char *environmentVariable = "VOLTARO_VERBOSE";
// Switches the category on when the environment asks for it. Rules given in
// QT_LOGGING_RULES still win.
void applyEnvironment();
} // namespace VerboseLog

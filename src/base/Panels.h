#pragma once

#include <cstdint>

// What the program knows about each of its panels, in one place: the document
// that draws it, its size in pixels (the window's and the document's size, and
// the overlay's mouse scale), the overlay's key and name, and the name under
// which the document reaches its window.
struct PanelDescription
{
    // A qrc: URL into the program's resources.
    const char *document;
    int32_t pixelWidth;
    int32_t pixelHeight;
    const char *overlayKey;
    // Empty for the dashboard, which shows the title from the settings.
    const char *overlayName;
    const char *contextName;
};

namespace Panels {

inline constexpr PanelDescription dashboard {
    "qrc:///oxa/Resources/main/DashboardOverlay.qml",
    1920,
    945,
    "oxaDashboard",
    "",
    "batteryDashboardWindow",
};

inline constexpr PanelDescription alert {
    "qrc:///oxa/Resources/main/AlertOverlay.qml",
    1043,
    537,
    "oxaAlertOverlay",
    "oxaAlertOverlay",
    "batteryAlertWindow",
};

} // namespace Panels

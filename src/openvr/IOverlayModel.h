/*
 * Interface an overlay's controller polls for its current OverlaySettings, such as visibility and
 * placement.
 */
#pragma once

#include "openvr/OverlaySettings.h"

class IOverlayModel
{
public:
    virtual ~IOverlayModel() = default;
    virtual OverlaySettings getSettings() = 0;
};

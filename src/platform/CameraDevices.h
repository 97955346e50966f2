#pragma once

#include "platform/CameraCapture.h"
#include "platform/CameraOpener.h"

#include <memory>

/** Where captures come from: the system's cameras, or a fake in tests and the gallery. */
class CameraDevices
{
public:
    virtual ~CameraDevices() = default;

    /** A new capture, not started. */
    virtual std::unique_ptr<CameraCapture> create() = 0;

    /** The display names of the cameras (`CameraCapture::displayNames`), in device order. */
    virtual juce::StringArray deviceNames() = 0;

    /** Takes a capture away: requests its stop now; the opener stops and destroys it on its
        thread. A null capture is ignored. */
    virtual void retire (std::unique_ptr<CameraCapture> capture) { opener().retire (std::move (capture)); }

    /** Where captures are started and retired ones stopped, off the message thread. Each
        implementation owns its opener, made with its own deviceNames, and declares it last, so
        that it stops before anything it lists from goes. */
    virtual CameraOpener& opener() = 0;

    /** The cameras of this computer (V4L2 video capture nodes in /dev). */
    static CameraDevices& system();
};

#include "platform/DesktopAudioCapture.h"

#include "platform/PulseDesktopCapture.h"

// The sound server's monitor of the default output: what every application plays there.
std::unique_ptr<DesktopAudioCapture> DesktopAudioCapture::create()
{
    return std::make_unique<PulseDesktopCapture>();
}

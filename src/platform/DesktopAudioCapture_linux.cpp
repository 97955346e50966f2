#include "platform/DesktopAudioCapture.h"

// No system-wide capture of other applications' audio is offered on Linux desktops.
std::unique_ptr<DesktopAudioCapture> DesktopAudioCapture::create()
{
    return nullptr;
}

#include "platform/AutoUpdater.h"

// Linux desktops update software through their package managers: no controller is ever made.
struct AutoUpdater::Native
{
};

AutoUpdater::AutoUpdater() = default;

AutoUpdater::~AutoUpdater()
{
    release();
}

bool AutoUpdater::isSupported()
{
    return false;
}

bool AutoUpdater::hasController() const
{
    return native != nullptr;
}

void AutoUpdater::checkForUpdates()
{
}

void AutoUpdater::release()
{
    native.reset();
}

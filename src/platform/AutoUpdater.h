#pragma once

#include <functional>
#include <memory>

/** The software-update slot the processor holds for its whole life.

    Where the platform has an update framework, the main window installs its controller here and
    the processor releases it at teardown, clearing the delegate's link back to these callbacks
    before anything is freed. Linux has no updater: nothing is ever installed, the callbacks are
    never called and the update button stays hidden. [[ message_thread ]]
*/
class AutoUpdater
{
public:
    AutoUpdater();
    ~AutoUpdater();

    /** Whether this platform can offer software updates at all. */
    static bool isSupported();

    /** True while an update controller is installed. */
    bool hasController() const;

    /** Asks the installed controller to check now; nothing without one. */
    void checkForUpdates();

    /** Detaches the controller from these callbacks, then frees it. Safe to call repeatedly. */
    void release();

    /** Called by the controller on the message thread; empty members are skipped. */
    std::function<void()> onUpdateFound;
    std::function<void()> onNoUpdateFound;
    std::function<void()> onCycleFinished;

private:
    struct Native;
    std::unique_ptr<Native> native;

    AutoUpdater (const AutoUpdater&) = delete;
    AutoUpdater& operator= (const AutoUpdater&) = delete;
};

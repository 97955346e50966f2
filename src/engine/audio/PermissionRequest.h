#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/** A permission the main window should ask the user for, or a device it must say failed. */
enum class Permission
{
    none = 0,
    microphone = 1,
    desktopAudio = 2,
    screenRecording = 3,
    audioOutputAndInput = 4 // the input failed, and the output does not run either
};

/** The one pending permission prompt, with the cause its reporter gave. Any thread but the audio
    thread may report (a short lock keeps the cause with its permission); the first report wins
    until the main window takes it. [[ any_thread ]] except the audio thread
*/
class PermissionRequest
{
public:
    struct Taken
    {
        Permission permission = Permission::none;
        juce::String reason; // what failed, in a sentence; empty when the reporter had none
    };

    /** Stores the permission and its cause only when none is pending; true when it was stored. */
    bool report (Permission permission, const juce::String& reason = {})
    {
        const std::scoped_lock lock (mutex);
        if (value.load() != (int) Permission::none)
            return false;
        cause = reason;
        value = (int) permission;
        return true;
    }

    /** The pending permission, leaving none behind. */
    Permission take() { return takeWithReason().permission; }

    /** The pending permission and its cause, leaving none behind. */
    Taken takeWithReason()
    {
        const std::scoped_lock lock (mutex);
        Taken taken { (Permission) value.exchange ((int) Permission::none), cause };
        cause = {};
        return taken;
    }

    [[nodiscard]] Permission pending() const { return (Permission) value.load(); }

private:
    std::mutex mutex;
    std::atomic<int> value { (int) Permission::none };
    juce::String cause;
};

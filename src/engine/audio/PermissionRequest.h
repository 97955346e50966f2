#pragma once

#include <atomic>

/** A permission the main window should ask the user for. */
enum class Permission
{
    none = 0,
    microphone = 1,
    desktopAudio = 2,
    screenRecording = 3
};

/** The one pending permission prompt. Any thread may report; the first report wins until the main
    window takes it. [[ any_thread ]]
*/
class PermissionRequest
{
public:
    /** Stores the permission only when none is pending; true when it was stored. */
    bool report (Permission permission)
    {
        int expected = (int) Permission::none;
        return value.compare_exchange_strong (expected, (int) permission);
    }

    /** The pending permission, leaving none behind. */
    Permission take() { return (Permission) value.exchange ((int) Permission::none); }

    [[nodiscard]] Permission pending() const { return (Permission) value.load(); }

private:
    std::atomic<int> value { (int) Permission::none };
};

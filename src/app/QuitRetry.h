#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The wait a quit request makes for the modal components (pop-up menus, dialogs) it closes: they
    close asynchronously, so the request is asked again a moment later, when they have gone. One
    retry at a time: a request while one is pending adds none. The retry's timer belongs to this
    object, so an application that ends before it fires leaves nothing behind (a call
    juce::Timer::callAfterDelay still holds at exit is never freed). [[ message_thread ]]
*/
class QuitRetry final : private juce::Timer
{
public:
    static constexpr int kRetryMs = 100;

    /** `askAgain` is the quit request itself; the retry runs it on the message thread, and it may
        call closeModals() again from there. */
    explicit QuitRetry (std::function<void()> askAgain);
    ~QuitRetry() override;

    /** Closes every modal component. Returns true when any was open: askAgain then runs kRetryMs
        from the first such call since the last retry, and the caller should not quit yet. */
    bool closeModals();

    /** Whether a retry waits to run. */
    bool pending() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::function<void()> askAgain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitRetry)
};

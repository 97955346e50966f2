#include "app/QuitRetry.h"

#include "base/TonariumLog.h"

QuitRetry::QuitRetry (std::function<void()> askAgainToRun)
    : askAgain (std::move (askAgainToRun))
{
}

QuitRetry::~QuitRetry()
{
    stopTimer();
}

bool QuitRetry::closeModals()
{
    if (! juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        return false;

    if (! pending())
    {
        TonariumLog::write ("shutdown: quit waits for open menus and dialogs to close");
        startTimer (kRetryMs);
    }
    return true;
}

void QuitRetry::timerCallback()
{
    // Stopped before the request runs, which may start it again from here.
    stopTimer();
    askAgain();
}

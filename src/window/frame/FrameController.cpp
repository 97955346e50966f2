#include "window/frame/FrameController.h"

#include "base/TonariumLog.h"

FrameController::FrameController (Hooks frameHooks)
    : hooks (std::move (frameHooks))
{
}

juce::int64 FrameController::begin()
{
    framePump.beginFrame();

    const auto gapMs = framePump.wallClockGap();
    if (gapMs != 0)
    {
        TonariumLog::write (FramePump::gapMessage (gapMs));
        if (hooks.recoverFromGap != nullptr)
            hooks.recoverFromGap();
    }
    return gapMs;
}

void FrameController::saveLayoutWhenDue()
{
    if (framePump.takeLayoutSave() && hooks.saveLayout != nullptr)
        hooks.saveLayout();
}

void FrameController::saveLayoutNow()
{
    framePump.layoutSaveDeadline = 0;
    if (hooks.saveLayout != nullptr)
        hooks.saveLayout();
}

void FrameController::savePendingLayout()
{
    if (framePump.layoutSaveDeadline != 0)
        saveLayoutNow();
}

void FrameController::flushStandaloneStateWhenChanged (bool windowSettled)
{
    if (! windowSettled || ! stateFlush.due (framePump.units()))
        return;

    if (hooks.standaloneState == nullptr || hooks.flushStandaloneState == nullptr)
        return;

    juce::MemoryBlock state;
    juce::String deviceXml;
    if (hooks.standaloneState (state, deviceXml) && stateFlush.changed (state, deviceXml))
        hooks.flushStandaloneState();
}

void FrameController::hideStockOptionsButton (juce::Component& window)
{
    if (! stockOptionsHidden && hooks.hideStockOptionsButton != nullptr)
        stockOptionsHidden = hooks.hideStockOptionsButton (window);
}

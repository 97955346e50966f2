#include "window/frame/FrameController.h"

#include "base/TonariumLog.h"

FrameController::FrameController (Hooks frameHooks)
    : hooks (std::move (frameHooks))
{
}

FrameController::~FrameController()
{
    if (watchedDevices != nullptr)
        watchedDevices->removeChangeListener (this);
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

    if (hooks.storedRevision == nullptr || hooks.flushStandaloneState == nullptr)
        return;

    watchShellDevices();
    // Both counts only grow, so their sum moves exactly when either does.
    if (const auto revision = hooks.storedRevision(); revision.has_value() && stateFlush.changed (*revision + deviceChanges))
        hooks.flushStandaloneState();
}

void FrameController::watchShellDevices()
{
    // The shell's devices are there from its start; the first check after it attaches, and the
    // first check always writes, so nothing changed before then is missed.
    if (watchedDevices != nullptr || hooks.shellDevices == nullptr)
        return;

    watchedDevices = hooks.shellDevices();
    if (watchedDevices != nullptr)
        watchedDevices->addChangeListener (this);
}

void FrameController::hideStockOptionsButton (juce::Component& window)
{
    if (! stockOptionsHidden && hooks.hideStockOptionsButton != nullptr)
        stockOptionsHidden = hooks.hideStockOptionsButton (window);
}

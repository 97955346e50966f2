#pragma once

#include "window/frame/FramePump.h"
#include "window/frame/StandaloneStateFlush.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>

/** The plumbing of the main window's frame: its clocks and drivers (the pump), the recovery after
    a wall-clock gap, the layout autosave, the standalone shell's state flush and the removal of
    the shell's stock options button. The window's frame calls these steps in its fixed order.
    [[ message_thread ]]
*/
class FrameController : private juce::ChangeListener
{
public:
    /** What the plumbing needs of the other features. Empty hooks are skipped. */
    struct Hooks
    {
        /** After a gap: notes whose note-offs were lost are released and every device step
            starts afresh. */
        std::function<void()> recoverFromGap;
        /** Writes the working layout. */
        std::function<void()> saveLayout;
        /** The engine's stored revision, which moves on every change to what the session keeps;
            nothing where there is no shell to write it. */
        std::function<std::optional<std::uint64_t>()> storedRevision;
        /** The shell's device set-up, which says when it changed; null without one. It outlives
            the controller. */
        std::function<juce::ChangeBroadcaster*()> shellDevices;
        /** Asks the shell to write its settings now. */
        std::function<void()> flushStandaloneState;
        /** Removes the shell's stock options button from its window; true once it is gone. */
        std::function<bool (juce::Component& window)> hideStockOptionsButton;
    };

    explicit FrameController (Hooks hooks);
    ~FrameController() override;

    /** The frame's clocks and drivers; tests replace the clocks. */
    FramePump& pump() { return framePump; }

    /** Steps 1 and 2: measures the frame and tests the wall clock for a gap. A gap is logged and
        recovered from at once; the caller commits the wall clock once its own gap checks ran.
        Returns the gap in ms, 0 for none. */
    juce::int64 begin();

    /** Saves the working layout once its deadline passed. */
    void saveLayoutWhenDue();
    /** Saves the working layout within 500 ms; a later request moves the deadline. */
    void scheduleLayoutSave() { framePump.requestLayoutSave(); }
    /** Saves the working layout now, in place of any pending deadline. */
    void saveLayoutNow();
    /** Saves the working layout now only when a save is pending (the window closes). */
    void savePendingLayout();

    /** Every 2 s once the window settled: asks the shell to write its settings when the stored
        revision moved or the device set-up changed since the last write. */
    void flushStandaloneStateWhenChanged (bool windowSettled);

    /** Removes the shell's stock options button from window, until it is gone. */
    void hideStockOptionsButton (juce::Component& window);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++deviceChanges; }
    void watchShellDevices();

    Hooks hooks;
    FramePump framePump;
    StandaloneStateFlush stateFlush;
    juce::ChangeBroadcaster* watchedDevices = nullptr;
    std::uint64_t deviceChanges = 0;
    bool stockOptionsHidden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameController)
};

#pragma once

#include "look/HarmoLookAndFeel.h"
#include "window/options/OptionsWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class EngineServices;
class LiveOutput;
class LookContext;
class OptionsPanel;

/** The options window and the values it shows. The panel keeps no settings: every opening pushes
    what the engine and the window hold into it, in a fixed order, through setters that fire no
    callback (a custom solid accent joining the saved accents is the one that reports itself).
    Every feature's callbacks are connected once, after a first push, so that push fires none.

    One window at most: opening again refreshes and raises it; closing deletes the window and
    keeps the panel, with its page and scroll position, for the next opening. Also answers the
    panel's window-level callbacks: close, "Focus mode", "Report a bug", live output, the
    updater's three callbacks and usage sharing. [[ message_thread ]]
*/
class OptionsController
{
public:
    /** A feature's rows: push sets the panel's rows and fires nothing; wire connects the panel's
        callbacks for them. Empty members are skipped. */
    struct Rows
    {
        std::function<void (OptionsPanel&)> push, wire;
    };

    /** What the controller needs of the window and the other features. Empty hooks are skipped. */
    struct Hooks
    {
        /** The primary display's user-area height; none without a display. */
        std::function<std::optional<int>()> primaryDisplayHeight;
        /** Whether the window shows its transparent background now. */
        std::function<bool()> transparentApplied;
        /** Leaves edit mode (saving the layout) and enters focus mode. */
        std::function<void()> enterFocusMode;
        /** Shows the bug report, after the options window closed. */
        std::function<void()> reportBug;
        /** A new version was found: the settings button shows a dot. */
        std::function<void()> showUpdateDot;
        std::function<void (const juce::String& text)> showToast;
        /** The options window closed: the main window takes the keyboard back, so its shortcuts
            work without a click (no window manager may hand it back). */
        std::function<void()> returnKeyboard;
        /** The last live-output error; the live-output option was switched (starts may be tried
            again). */
        std::function<juce::String()> liveOutputError;
        std::function<void()> liveOutputSwitched;

        // The features' rows, pushed in this order among the window's own.
        Rows look;    // look, fonts, workspace, chords, status bar
        Rows lessons; // the lesson rows
        Rows devices; // device choices, MIDI outputs and inputs
        Rows takes;   // video and audio takes
        Rows sources; // the audio sources
    };

    /** The engine, panel and look outlive the controller. Pushes every value once (but for
        whether live output exists, which the first opening asks), then connects every callback. */
    OptionsController (EngineServices& engine, OptionsPanel& panel, const LookContext& look, bool standalone, Hooks hooks);
    ~OptionsController();

    /** Pushes every value and shows the window (or raises the open one); a page of 0 or more is
        shown, a negative page keeps the one shown last. */
    void openOptions (int page);
    /** Deletes the open window; the panel keeps its state. */
    void close();
    /** Brings the open window in front of the others and gives it the keyboard, also where no
        window manager would (the main window, rebuilt for a new background, maps above it);
        nothing while closed. */
    void raise();

    /** The open window, or null. */
    OptionsWindow* window() const { return optionsWindow.get(); }

    /** The theme or fonts changed: the window and the panel draw in the new look. */
    void lookChanged();

    /** Pushes every value, in order, into the panel; fires no callback. */
    void push();

    /** The live output's switch, alpha mode and status line. */
    void pushLiveOutput();
    /** The same, only when something it shows changed (each frame while the output runs). */
    void refreshLiveOutput();

    /** The status line of the live output: unavailable, the error, off, starting, or the names
        published and whether an app is connected. */
    static juce::String liveOutputStatus (bool available, const juce::String& error, const LiveOutput* output, int alphaMode);

    /** The updater's callbacks, as the processor's updater would call them. */
    void updateFound();
    void updateCheckFinished();

    /** Whether this build has an updater: rows for it show only then. */
    bool updaterAvailable() const;

private:
    void pushRowsAndOffers (bool askLiveOutput);
    void wire();
    void pushMetronome();
    void showLiveOutput (bool available, bool always);

    EngineServices& engine;
    OptionsPanel& panel;
    const LookContext& look;
    const bool standalone;
    Hooks hooks;
    HarmoLookAndFeel windowLook; // every options window draws with it; outlives them
    std::unique_ptr<OptionsWindow> optionsWindow;
    bool updateReported = false;
    juce::String liveOutputShown; // what the last push showed, for refreshLiveOutput

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsController)
};

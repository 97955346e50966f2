#pragma once

#include "look/LookContext.h"
#include "platform/TonariumNative.h"
#include "window/chrome/FloatingControls.h"
#include "window/chrome/HoverTooltip.h"
#include "window/chrome/StatusBar.h"
#include "window/chrome/TopBar.h"
#include "window/chrome/WindowConfig.h"
#include "window/frame/UiMapFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The main window's chrome: the top bar, the status bar, the floating way out of focus mode,
    the window around the content, the tooltips, the keyboard shortcuts and the control map for
    scripts. The shortcuts: which key does what, when a key is left to others (a prompt or the chord-label
    dialog turns the playing shortcuts off) and the record key's repeat guard; the actions belong
    to other features, which hand them over as shortcuts. [[ message_thread ]]
*/
class ChromeController
{
public:
    /** What each key does. Empty actions are skipped. */
    struct Shortcuts
    {
        std::function<void()> importMidiFile;                      // Command+O
        std::function<void()> toggleRecording;                     // Command+R, not on a key repeat
        std::function<void()> saveLayout;                          // Command+S
        std::function<void()> toggleMetronome;                     // Shift+Space
        std::function<bool()> labelChord;                          // Alt+D; false without a chord to label
        std::function<bool()> midiFileLoaded;                      // Space plays or pauses only with a file
        std::function<void()> playOrPauseMidiFile;                 // Space
        std::function<bool (const juce::KeyPress&)> canvasEditKey; // the canvas's own editing keys
        std::function<bool()> dialogShowing;                       // the playing shortcuts are off
        std::function<bool()> leaveFullScreen;                     // Escape; false when not full screen
        std::function<bool()> leaveFocusMode;                      // Escape; false when not in focus mode
        std::function<juce::uint32()> millisecondCounter;          // the record key's repeat clock
    };

    /** The content is the window's main component; it outlives the chrome. */
    ChromeController (juce::Component& content, bool standalone, PrefsService& prefs, TakesService& takes, Shortcuts shortcuts, WindowConfig::Hooks windowHooks);

    /** Focus mode: the canvas alone, the chrome hidden but for a way out. The chrome follows
        when the window next sets it up. */
    bool focusMode() const { return focus; }
    void setFocusMode (bool on) { focus = on; }

    /** The focus state the chrome is laid out for. */
    bool chromeFocus() const { return laidOutFocus; }

    /** Whether the chrome must be set up again: focus mode or native full screen changed since
        it last was. Takes the new states as set up when so. */
    bool takeChromeChange (bool fullScreen);

    /** The top bar's controls. */
    TopBar& topBar() { return bar; }

    /** The status bar; the window adds it and lays it out. */
    StatusBar& statusBar() { return status; }

    /** The way out of focus mode floating above the shell's window; standalone only, so null
        elsewhere and before makeFloatingControls. */
    FloatingControls* floatingControls() { return floating.get(); }
    /** Makes the floating controls (standalone only), hidden until focus mode shows them,
        painting in the window's look (which outlives them); onLeave leaves focus mode. */
    void makeFloatingControls (const LookContext& look, std::function<void()> onLeave);
    /** Takes the floating controls off the desktop before the window goes. */
    void releaseFloatingControls() { floating.reset(); }

    /** The enclosing window: configuration, aspect lock, content size and background. */
    WindowConfig& window() { return windowConfig; }
    const WindowConfig& window() const { return windowConfig; }

    /** Whether the desktop shows see-through windows, asked once as the window is made: where it
        does not, the standalone overlay is drawn inside the window. Tests replace it. */
    static inline std::function<bool()> seeThroughDesktop = TonariumNative::seeThroughDesktopWindows;

    /** Carries out the key's shortcut; true when the key was consumed. */
    bool keyPressed (const juce::KeyPress& key);

    /** Starts writing where the named controls are, for scripts that drive the running window,
        when the environment names a file for it; entries and facts are asked at each write. */
    void startUiMap (std::function<UiMapFile::Entries()> entries, std::function<UiMapFile::Facts()> facts);
    /** Stops writing the control map; the window's controls are about to go. */
    void stopUiMap() { uiMap.reset(); }

    /** The tip showing now; empty while none shows. */
    juce::String tooltipShowing() const { return tooltips.showing(); }

    /** Tips of the controls inside this component show too (a panel shown in a window of its own). */
    void attachTooltips (juce::Component& root) { tooltips.attachTo (root); }

    /** How long the mouse rests on a control before its tip shows. */
    static constexpr int kTooltipDelayMs = 700;

    /** A held record key repeats; presses closer than this to the last accepted one are ignored. */
    static constexpr juce::uint32 kRecordRepeatMs = 300;

private:
    /** The record key: toggles recording unless it repeats within kRecordRepeatMs. */
    void recordKey();

    Shortcuts shortcuts;
    const bool standalone;
    TopBar bar;
    StatusBar status;
    std::unique_ptr<FloatingControls> floating;
    WindowConfig windowConfig;
    bool focus = false;
    bool laidOutFocus = false;                 // the focus state the chrome was last set up for
    bool laidOutFullScreen = false;            // the native full-screen state the chrome was last set up for
    juce::uint32 lastRecordKeyMs = 0;          // millisecond counter at the last accepted record key
    std::unique_ptr<UiMapFile> uiMap;          // only when the environment asks
    HoverTooltip tooltips { kTooltipDelayMs }; // the content's, the floating controls' and what attachTooltips names

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChromeController)
};

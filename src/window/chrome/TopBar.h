#pragma once

#include "look/IconTextButton.h"
#include "look/SegmentedControl.h"
#include "look/Theme.h"
#include "window/chrome/TopBarLayout.h"
#include "window/frame/UiMapFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The top bar's controls and what each one is: text, icon, look, tooltip and click. The
    controls sit on the window, which lays them out with TopBarLayout; the bar's own background
    is painted by paintBar under them. Other features reach the controls they drive through the
    accessors. [[ message_thread ]]
*/
class TopBar
{
public:
    /** What each control does when clicked. Set once by configure. */
    struct Clicks
    {
        std::function<void (int)> sourceMode, pluginMode;
        std::function<void()> plugin, pluginEditor, scan, midiSource, audioOutput, file, eject, overflow, layout, save, edit, focus, fullScreen, settings;
    };

    TopBar() = default;

    /** Gives every control but the instrument's its look and click and adds it to the window,
        in the bar's order; the full-screen button only in the standalone shell. The selectors
        start on the modes given. */
    void configure (juce::Component& window, bool standalone, int sourceMode, int pluginMode, Clicks clicks);

    /** The looks of the instrument's volume slider (0..1 in steps of 0.01, no text box) and menu
        button, added to the window; the button stays hidden until the sound source asks for it.
        The play controller gives both their value and behaviour. */
    void configureInstrumentControls (juce::Component& window);

    /** Focus mode keeps only the way out (focus, and full screen in the shell's window) and the
        bar's own switches; leaving it brings back save (when the layout changed), edit and
        settings. The source controls follow their own rules afterwards. */
    void showForFocus (bool focus, bool standalone, bool layoutDirty);

    /** Paints the bar's background, logo and dividers over the area the layout gave it, in the
        window's theme. */
    void paintBar (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> area, int windowWidth) const;

    /** The controls, for the layout pass. */
    TopBarLayout::Controls controls();

    /** The controls scripts find by name in the control map, in the bar's order. */
    UiMapFile::Entries mapEntries();

    SegmentedControl& sourceSelector() { return source; }
    SegmentedControl& pluginModeSelector() { return pluginModes; }
    juce::Slider& synthVolumeSlider() { return volume; }
    IconTextButton& instrumentButton() { return instrument; }
    IconTextButton& pluginButton() { return plugin; }
    IconTextButton& pluginEditorButton() { return pluginEditor; }
    IconTextButton& scanButton() { return scan; }
    IconTextButton& midiSourceButton() { return midiSource; }
    IconTextButton& audioOutputButton() { return audioOutput; }
    IconTextButton& fileButton() { return file; }
    IconTextButton& ejectButton() { return eject; }
    IconTextButton& overflowButton() { return overflow; }
    IconTextButton& layoutButton() { return layout; }
    IconTextButton& saveButton() { return save; }
    IconTextButton& editButton() { return edit; }
    IconTextButton& settingsButton() { return settings; }
    IconTextButton& fullScreenButton() { return fullScreen; }
    IconTextButton& focusButton() { return focus; }

private:
    SegmentedControl source, pluginModes;
    juce::Slider volume;
    IconTextButton instrument, plugin, pluginEditor, scan, midiSource, audioOutput, file, eject, overflow, layout, save, edit, settings, fullScreen, focus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

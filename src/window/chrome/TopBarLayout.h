#pragma once

#include "look/IconTextButton.h"
#include "look/SegmentedControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LookContext;

/** Places the top bar's controls for a window size and the window's modes: which show, where,
    and which draw only their icon. It only sets bounds, visibility and look flags, so it runs
    on controls a test made as well as on the main window's. [[ message_thread ]]
*/
class TopBarLayout
{
public:
    /** The controls, owned elsewhere. */
    struct Controls
    {
        SegmentedControl& sourceSelector;
        SegmentedControl& pluginModeSelector;
        juce::Slider& synthVolumeSlider;
        IconTextButton &instrumentButton, &pluginButton, &pluginEditorButton, &scanButton, &midiSourceButton, &audioOutputButton, &fileButton, &ejectButton, &overflowButton, &layoutButton, &saveButton, &editButton, &settingsButton, &fullScreenButton, &focusButton;
    };

    /** What the layout depends on besides the controls' own measurements. */
    struct State
    {
        int width = 0, height = 0;
        bool standalone = false;
        int sourceMode = 2; // 0 MIDI inputs, 1 audio output, 2 instrument, 3 MIDI file
        int pluginMode = 1; // 0 built-in instrument, 1 hosted plug-in
        bool layoutDirty = false;
        bool fileLoaded = false;
        bool pluginLoaded = false;
        bool updateAvailable = false;
        int logoWidth = 8;
    };

    struct Result
    {
        juce::Rectangle<int> area;         // the bar itself
        bool sourceMenuInOverflow = false; // no room for the source controls
    };

    static constexpr int kBarHeight = 46;
    static constexpr int kControlHeight = 28;
    static constexpr int kNarrowBelow = 620;   // narrower: overflow menu, no logo text
    static constexpr int kCompactBelow = 1040; // narrower: icon-only source and layout buttons
    static constexpr juce::uint32 kLiveDot = 0xFF3DDC8A;
    static constexpr juce::uint32 kLoadedFileDot = 0xFF5FD0BD;

    /** The width the bar keeps for the product logo at a window width; the text is measured
        in the logo's font. */
    static int logoWidth (const LookContext& look, int windowWidth);

    static Result layOut (Controls& controls, const State& state);
};

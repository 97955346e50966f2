#pragma once

#include "uisettings/UiSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The status bar's record button: a rounded box with a red dot, "Record" or "Stop", a badge
    naming the format (the elapsed time while recording) and a ▾ zone at the right end that opens
    the format menu. The owner writes the three state fields and repaints. [[ message_thread ]]
*/
class RecordControl : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    static constexpr int kMenuZone = 26; // width of the ▾ zone at the right end

    RecordControl();

    std::function<void()> onRecord; // main zone clicked
    std::function<void()> onMenu;   // menu zone clicked

    bool recording = false;
    RecordFormat recordFormat = RecordFormat::audio;
    int elapsedSeconds = 0;

    /** Label width + badge text width + 85, measured in the control's fonts. */
    int getIdealWidth() const;

    /** "mm:ss" while recording (minutes not capped), else "AUDIO", "VIDEO" or "MIDI". */
    juce::String badgeText() const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::String label() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordControl)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MidiFileRequests;
class MidiFileTransport;
struct MidiFileSavedControls;

/** The MIDI file's small transport in the status bar: a play/pause button, the position and the
    length as m:ss, and the loop switch. It polls the player 30 times a second and repaints only
    when what it shows changed; clicks do nothing while no file is loaded.

    The player's words are read as plain loads; play and pause go through the player's requests
    (playing from the very start runs the count-in first), the loop through the saved controls the
    owner hands out, so the session keeps it. [[ message_thread ]]
*/
class TransportBar : public juce::Component,
                     public juce::TooltipClient,
                     private juce::Timer
{
public:
    /** Sizes for a bar height, in pixels (the font in points). */
    struct Metrics
    {
        int pad = 0, gap = 0, loopPad = 0;
        float fontSize = 0.0f;
        int buttonWidth = 0, timeWidth = 0, loopWidth = 0;

        /** Button, time and loop switch side by side with the pads: the width the bar asks for. */
        int naturalWidth() const noexcept;
    };

    static constexpr int kTimerHz = 30;

    /** `state` and `requests` are the player's transport, which outlives the bar; `editSaved`
        hands out its saved controls for a change (the loop switch). */
    TransportBar (const MidiFileTransport& state, MidiFileRequests& requests, std::function<MidiFileSavedControls&()> editSaved);
    ~TransportBar() override;

    /** After a click changed the player. */
    std::function<void()> onChange;

    float fixedFontSize = 0.0f; // above 0: replaces the computed font size (owners relay out)

    Metrics computeMetrics (int height) const;
    juce::Font timeFont (const Metrics& m) const;
    juce::Font loopFont (const Metrics& m) const;

    juce::Rectangle<int> playBounds() const { return playRect; }
    juce::Rectangle<int> timeBounds() const { return timeRect; }
    juce::Rectangle<int> loopBounds() const { return loopRect; }

    /** The tip of the part at a point: the play button and the loop switch say what they do. */
    juce::String tipAt (juce::Point<int> p) const;
    /** The tip of the part under the pointer. */
    juce::String getTooltip() override;

    /** Whole seconds as m:ss; 0:00 for anything not a finite positive number. */
    static juce::String mmss (double seconds);

    /** The dark or white label on the loop switch for an accent (perceived brightness over 0.72
        gets the dark one). */
    static juce::Colour loopLabelColour (juce::Colour accent);

    /** The timer's work: repaints when the shown state changed. Public so tests run it. */
    void timerCallback() override;

    /** Stops the bar's own poll for good: its owner runs `timerCallback` once a frame instead, so
        the bar wakes nothing of its own. */
    void followOwnerFrames() { stopTimer(); }
    /** Whether the bar's own poll runs. */
    bool pollsItself() const { return isTimerRunning(); }

    void mouseUp (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Shown
    {
        bool loaded = false, playing = false, loop = false;
        juce::String position, length;
        bool operator== (const Shown&) const = default;
    };
    Shown snapshot() const;

    const MidiFileTransport& state;
    MidiFileRequests& requests;
    std::function<MidiFileSavedControls&()> editSaved;

    juce::Rectangle<int> playRect, timeRect, loopRect;
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};

#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/glow/Halo.h"

#include <tuple>
#include <vector>

class Metronome;

/** The beat on the canvas: one block or dot per beat of the bar, the current beat lit and fading
    by 35 % over its beat, subdivision ticks when the metronome subdivides, and a text row with the
    bar and beat and the tempo. A display only, over the one `Metronome`, which it does not own.

    It repaints every frame while the metronome runs, once after it stops and when a beat passes;
    a stopped metronome costs one comparison a frame. [[ message_thread ]]; the metronome's
    published values are read as plain loads.
*/
class BeatBarWidget : public VizWidget
{
public:
    enum class Style
    {
        blocks = 0,
        dots = 1
    };

    static WidgetType widgetType();

    explicit BeatBarWidget (Metronome& metronome);
    ~BeatBarWidget() override;

    Style style = Style::blocks;
    bool showBpm = true;
    bool showBar = true;

    /** Where everything goes in a widget of a size: the text row at the bottom (empty without
        text), the subdivision ticks above it (none for one click a beat) and the beat blocks
        taking the rest of the height. */
    struct Layout
    {
        juce::Rectangle<float> textRow;
        float fontSize = 0.0f;
        std::vector<juce::Rectangle<float>> ticks;
        std::vector<juce::Rectangle<float>> blocks;
    };
    static Layout layoutFor (int width, int height, int beats, int subdivision, bool withText);

    /** The lit block's colour: the downbeat's or a beat's, dimmed by 35 % of the beat's fraction. */
    static juce::Colour litColour (juce::Colour base, float beatFraction);

    /** "bar.beat", 1.1 while stopped. */
    juce::String positionText() const;
    /** The rounded tempo and " BPM". */
    juce::String tempoText() const;

    void audioTick() override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Font textFont (float size) const;

    Metronome& metronome;
    int lastBeatCounter = 0;
    bool lastRunning = false;
    std::tuple<long, int, int> lastTempoAndMeter { 0, 0, 0 }; // rounded tempo, numerator, denominator as last painted
    Bloom::Halo halo { Bloom::Profile::Bar };
    std::unique_ptr<juce::XmlElement> carried; // the element last read, for what a newer build wrote

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatBarWidget)
};

#pragma once

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/fx/GpuFx.h"
#include "look/fx/MeterRenderer.h"
#include "look/glow/Halo.h"
#include "widgets/analysis/LoudnessMeter.h"
#include "widgets/analysis/MeterCompare.h"

#include <vector>

class AudioTap;

/** A loudness reading of the output as a large number with its unit, the highest sample peak
    so far and a horizontal bar on a −60..0 dB scale: momentary or short-term loudness after
    BS.1770, or a fast or slow unweighted RMS level. Each tick takes exactly the frames the tap
    received since the previous one, so no sample is counted twice or missed. The bar is drawn
    on the device through the meter renderer when effects are active, else on the CPU.

    The tap, the switchboard and the comparison dump outlive the widget. [[ message_thread ]]
*/
class LoudnessWidget final : public VizWidget
{
public:
    explicit LoudnessWidget (const AudioTap& tap, GpuFx::Switchboard& board = GpuFx::global(), MeterCompare& compare = MeterCompare::global());
    ~LoudnessWidget() override;

    static WidgetType widgetType();

    /** The reading shown, by `mode`: 0 momentary, 1 short-term, 2 RMS fast, 3 RMS slow; any other
        value is momentary. */
    static LoudnessMeter::Reading readingOf (int mode) noexcept;
    /** "LUFS-M", "LUFS-S" or "RMS". */
    static juce::String unitOf (int mode);

    int mode = 0;
    BackdropOptions backdrop;
    bool backdropCarried = false; // the layout read held the backdrop switches: they are written back

    const LoudnessMeter& meter() const noexcept { return loudness; }
    /** The value shown, in LUFS or dBFS; −120 while there is none. */
    double value() const noexcept { return loudness.reading (readingOf (mode)); }
    /** Frames the last tick took in. */
    int framesTaken() const noexcept { return taken; }

    /** Redesigns the filters when the tap's rate moved, then takes in the new frames and
        repaints. */
    void audioTick() override;
    void paint (juce::Graphics& g) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;

    /** The bar's area in the widget. */
    juce::Rectangle<float> barArea() const;

private:
    struct Layout;
    Layout layoutNow() const;
    int framesThisTick();

    const AudioTap& tap;
    GpuFx::Switchboard& board;
    std::unique_ptr<juce::XmlElement> fromLayout; // what the layout gave, saved back where it stood
    MeterCompare& compare;

    LoudnessMeter loudness;
    double lastRate = 0.0;
    juce::int64 lastCount = -1;
    int taken = 0;
    std::vector<float> left, right;

    bool forceCpu = false;
    Bloom::Halo halo { Bloom::Profile::Bar };
    GpuFx::MeterRenderer renderer;
    std::vector<GpuFx::Span> spans;
    juce::Path fillPath;
    std::vector<juce::Rectangle<float>> glowRects; // the bar, kept for its memory

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessWidget)
};

#pragma once

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/fx/GpuFx.h"
#include "look/fx/MeterRenderer.h"
#include "look/glow/Halo.h"
#include "widgets/analysis/BandSplit.h"
#include "widgets/analysis/MeterCompare.h"

#include <array>
#include <vector>

class AudioTap;

/** A scrolling min/max envelope of the output in one or two lanes, one pixel column per step,
    the newest column at the right edge. Each lane shows left, right, mid or side; columns take
    the accent, a colour map by their peak level, or the multi-band balance of lows (red), mids
    (green) and highs (blue), brightened by loudness. Drawn on the device through the meter
    renderer when effects are active, else on the CPU.

    The tap, the switchboard and the comparison dump outlive the widget. [[ message_thread ]]
*/
class WaveformWidget final : public VizWidget
{
public:
    /** Colour settings: 0 accent, 1 multi-band, 2 to 6 the maps Magma … Neon (map index − 1). */
    static constexpr int kAccent = 0;
    static constexpr int kMultiBand = 1;

    /** Lane signals; any other value draws mid. Lane 2 is off at `kNone`. */
    enum Source : int
    {
        kNone = 0,
        kLeft = 1,
        kRight = 2,
        kMid = 3,
        kSide = 4
    };

    /** One lane's columns, a ring whose oldest column sits at the write position. */
    struct Lane
    {
        std::vector<float> minimums, maximums;
        std::vector<juce::uint32> colours; // modes 1 to 6; 0, transparent, until written
        std::array<float, 3> levels {};    // smoothed RMS of lows, mids, highs
        bool primed = false;               // levels hold a first measurement
        BandSplit bands;
    };

    explicit WaveformWidget (const AudioTap& tap, GpuFx::Switchboard& board = GpuFx::global(), MeterCompare& compare = MeterCompare::global());
    ~WaveformWidget() override;

    static WidgetType widgetType();

    float speed = 1.0f; // columns per sixtieth of a second of frame time
    int colorMode = kMultiBand;
    int wfSource1 = kLeft;
    int wfSource2 = kNone;
    BackdropOptions backdrop;
    bool backdropCarried = false; // the layout read held the backdrop switches: they are written back

    const Lane& lane (int index) const noexcept { return lanes[(size_t) juce::jlimit (0, 1, index)]; }
    int columns() const noexcept { return columnCount; }
    int writePosition() const noexcept { return writePos; }
    /** Frames the last tick read. */
    int framesRead() const noexcept { return (int) left.size(); }

    /** Both lanes' history emptied, sized to the width (at least 1); filters and levels stay. */
    void resetLanes();

    /** Reads the frames of this frame's time and adds `speed` columns per sixtieth of a second
        (carrying fractions, never more than the width), then repaints. */
    void audioTick() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void setColorTheme (int mapIndex) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;

private:
    struct LaneLayout;

    void buildColumn (Lane& lane, int source, int from, int to, bool light);
    float sampleOf (int source, int i) const noexcept;
    LaneLayout layoutOf (int laneIndex) const;
    int laneCount() const noexcept { return wfSource2 != kNone ? 2 : 1; }
    void paintDevice (juce::Graphics& g, juce::Colour accent, juce::Colour guide);
    void paintCpu (juce::Graphics& g, juce::Colour accent, juce::Colour guide);

    const AudioTap& tap;
    GpuFx::Switchboard& board;
    // The element the layout last gave: what this widget does not read (a stand-in's era kept
    // every attribute) is saved back where it stood.
    std::unique_ptr<juce::XmlElement> fromLayout;
    MeterCompare& compare;

    std::array<Lane, 2> lanes;
    int columnCount = 0;
    int writePos = 0;
    juce::int64 columnsWritten = 0; // since the lanes were last emptied: how far the picture scrolled
    juce::int64 glowWritten = -1;   // `columnsWritten` when the glow was last drawn
    juce::uint32 lanesEmptied = 0;  // counts `resetLanes`, which changes every column at once
    double speedCarry = 0.0;
    std::vector<float> left, right;

    bool forceCpu = false;
    Bloom::Halo halo { Bloom::Profile::Bar };
    GpuFx::MeterRenderer renderer;
    std::vector<GpuFx::Span> bodySpans, glowSpans;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformWidget)
};

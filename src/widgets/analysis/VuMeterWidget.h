#pragma once

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/fx/GpuFx.h"
#include "look/fx/MeterRenderer.h"
#include "look/glow/Halo.h"
#include "widgets/analysis/MeterCompare.h"

#include <array>
#include <vector>

class AudioTap;
namespace AnalyserLook
{
struct Colours;
}

/** One or two vertical level bars over the newest 50 ms of the output: the smoothed RMS level as
    a filled column on a −60..0 dBFS scale, a held peak line, a clip dot and a one-letter label.
    Measures stereo (two bars) or one of left, right, mid and side. Drawn on the device through
    the meter renderer when effects are active, else on the CPU.

    The tap, the switchboard and the comparison dump outlive the widget. [[ message_thread ]]
*/
class VuMeterWidget final : public VizWidget
{
public:
    /** What is measured; any other value measures mid and is labelled "S". */
    enum Channel : int
    {
        kStereo = 0,
        kLeft = 1,
        kRight = 2,
        kMid = 3,
        kSide = 4
    };

    static constexpr double kWindowSeconds = 0.05;
    static constexpr int kMinWindow = 64;
    static constexpr float kPeakHoldUnits = 48.0f; // frame units a new peak stands still
    static constexpr float kPeakFallDb = 0.6f;     // dB per frame unit after the hold
    static constexpr float kClipDb = -0.1f;        // a peak at or above this lights the clip dot
    static constexpr double kClipHoldUnits = 90.0; // frame units the dot stays lit

    /** One bar's ballistics, in dBFS and frame units (sixtieths of a second of frame time). */
    struct Bar
    {
        float level = -120.0f; // smoothed RMS, never below −120
        float peak = -120.0f;  // held peak
        double peakHold = 0.0; // units left before the peak falls
        bool clip = false;
        double clipHold = 0.0; // units left before the clip dot goes out
    };

    explicit VuMeterWidget (const AudioTap& tap, GpuFx::Switchboard& board = GpuFx::global(), MeterCompare& compare = MeterCompare::global());
    ~VuMeterWidget() override;

    static WidgetType widgetType();

    /** The window in frames at a rate: round (0.05 × rate), limited to 64..32768 in double. */
    static int windowFrames (double sampleRate);

    /** The rising and falling coefficients per frame unit, by ballistics. */
    static constexpr double kRiseFast = 0.6, kRiseSlow = 0.35, kFallFast = 0.3, kFallSlow = 0.1;

    int channel = kStereo;
    bool fast = true;
    int colorMap = 0; // 0 the accent, 1 to 5 the maps Magma … Neon as a vertical gradient
    BackdropOptions backdrop;
    bool backdropCarried = false; // the layout read held the backdrop switches: they are written back

    const Bar& bar (int index) const noexcept { return bars[(size_t) juce::jlimit (0, 1, index)]; }
    int framesRead() const noexcept { return (int) left.size(); }

    /** One bar's ballistics for a frame of k units: the level eases towards the RMS, the peak
        holds then falls, the clip dot holds. */
    void updateBar (Bar& bar, float rmsDb, float peakDb, double k) const;

    /** Measures the newest window, moves the bars and repaints. */
    void audioTick() override;
    void paint (juce::Graphics& g) override;
    void setColorTheme (int mapIndex) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;

    /** Where one bar lies: its whole area, the meter inside it and the label strip. */
    struct BarLayout
    {
        juce::Rectangle<float> area, inner, meter, labelStrip;
        juce::String label;
    };

    /** The bars shown, in order (one or two). */
    std::vector<BarLayout> layout() const;

private:
    void paintWells (juce::Graphics& g, const std::vector<BarLayout>& bars, const AnalyserLook::Colours& look) const;
    static juce::Rectangle<float> fillOf (const BarLayout& where, const Bar& bar);
    void paintGlow (juce::Graphics& g, const std::vector<BarLayout>& bars, const AnalyserLook::Colours& look);
    void paintBar (juce::Graphics& g, const BarLayout& where, const Bar& bar, const AnalyserLook::Colours& look);
    void paintMarks (juce::Graphics& g, const BarLayout& where, const Bar& bar, const AnalyserLook::Colours& look) const;
    /** The colour map's gradient over the widget at `scale` device pixels, made anew when its
        colours, the meter's height or the size change. */
    const juce::Image& rampPicture (const BarLayout& where, bool light, float scale);
    void addBarSpans (std::vector<GpuFx::Span>& spans, juce::Rectangle<float> meter, const Bar& bar, float scale, bool glowPass, const AnalyserLook::Colours& look) const;
    bool paintDevice (juce::Graphics& g, const std::vector<BarLayout>& bars, const AnalyserLook::Colours& look);
    juce::Colour mapColour (float t, bool light) const;

    const AudioTap& tap;
    GpuFx::Switchboard& board;
    std::unique_ptr<juce::XmlElement> fromLayout; // what the layout gave, saved back where it stood
    MeterCompare& compare;

    std::array<Bar, 2> bars;
    std::vector<float> left, right;

    bool forceCpu = false;
    Bloom::Halo halo { Bloom::Profile::Bar }; // the CPU glow of every bar
    GpuFx::MeterRenderer renderer;
    std::vector<GpuFx::Span> bodySpans, glowSpans;
    std::vector<juce::Rectangle<float>> fills; // the glowing fills, kept for their memory
    juce::Image rampImage;                     // the colour map's gradient, as `rampPicture` keeps it
    juce::uint64 rampKey = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeterWidget)
};

#pragma once

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/fx/GpuFx.h"
#include "look/fx/MeterRenderer.h"
#include "look/fx/SpriteRenderer.h"
#include "look/glow/Halo.h"
#include "widgets/analysis/BandSplit.h"
#include "widgets/analysis/MeterCompare.h"
#include "widgets/analysis/PictureInputs.h"
#include "widgets/analysis/SilenceRest.h"

#include <vector>

class AudioTap;
namespace AnalyserLook
{
struct Colours;
}

/** The stereo image of the newest 50 ms of the output, one dot (or line piece) per frame: as a
    polar goniometer (the angle from the balance, the distance from the level, mono straight up)
    or as a rotated Lissajous figure, over guide outlines, with a phase-correlation bar beneath;
    or the correlation alone as a number. Dots take the accent, a colour per frame by balance or
    by three frequency bands, or a colour map by level. Dots go to the device's sprite renderer
    and the bar to its meter renderer when effects are active; else, and for lines, the CPU draws.

    The tap, the switchboard and the comparison dump outlive the widget. [[ message_thread ]]
*/
class StereometerWidget final : public VizWidget
{
public:
    /** `mode` values; any other value shows the correlation number. */
    static constexpr int kLissajous = 0, kCorrelation = 1, kLinear = 2, kScaled = 3;
    /** `dotMode` values: 2 to 6 are the maps Magma … Neon (map index dotMode − 1). */
    static constexpr int kPlain = 0, kBands = 1, kBalance = 7;

    static constexpr double kWindowSeconds = 0.05;
    static constexpr int kMinWindow = 64;
    static constexpr int kCpuBudget = 900;     // dots or line pieces a CPU paint draws at most
    static constexpr int kDeviceBudget = 4096; // sprites a device paint draws at most
    static constexpr float kMinGain = 1.0f, kMaxGain = 24.0f;

    explicit StereometerWidget (const AudioTap& tap, GpuFx::Switchboard& board = GpuFx::global(), MeterCompare& compare = MeterCompare::global());
    ~StereometerWidget() override;

    static WidgetType widgetType();

    int mode = kScaled;
    int style = 0; // 0 dots, 1 lines
    int dotMode = kBands;
    BackdropOptions backdrop;
    bool backdropCarried = false; // the layout read held the backdrop switches: they are written back
    bool stereoCorrBar = true;
    bool stereoUnipolar = false;
    int stereoGain = 0; // 0 automatic, 1 to 4 fixed 1x, 2x, 4x, 8x

    float correlation() const noexcept { return corr; }
    float envelope() const noexcept { return env; }
    int window() const noexcept { return (int) left.size(); }
    const std::vector<juce::uint32>& dotColours() const noexcept { return colours; }
    const BandSplit& bandFilters() const noexcept { return midBands; }

    /** The gain the picture is drawn with: automatic (from the envelope, 1..24) when `stereoGain`
        is 0 or the mode is "Scaled", else the fixed gain. */
    float gain() const noexcept;

    /** Where the picture lies: its centre, radius and the correlation strip. */
    struct Geometry
    {
        float w = 0, h = 0;          // the inner width and height
        float pictureH = 0;          // the height above the strip
        float cx = 0, cy = 0, d = 0; // centre and radius
        juce::Rectangle<float> strip;
    };
    Geometry geometry() const;

    /** The point of one frame (left, right) in the current mode and geometry. */
    juce::Point<float> pointOf (float l, float r, const Geometry& geo, float g) const noexcept;

    /** Every how many frames one is drawn, on the CPU or on the device. */
    int drawStep (bool onDevice) const noexcept;

    /** Reads the window, follows the correlation and the envelope, colours the frames and
        repaints. */
    void audioTick() override;
    void paint (juce::Graphics& g) override;
    void setColorTheme (int mapIndex) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;

private:
    bool polar() const noexcept { return mode == kLinear || mode == kScaled; }
    bool picture() const noexcept { return polar() || mode == kLissajous; }
    void colourFrames (int n);
    /** What a settled silent tick depends on besides the window: see SilenceRest. */
    std::uint64_t restKey() const;
    void paintGuides (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look);
    void paintLines (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look, int step, bool usable);
    bool paintDotsOnDevice (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look, int step, bool usable);
    void paintDotsOnCpu (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look, int step, bool usable);
    void paintBar (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look);

    const AudioTap& tap;
    GpuFx::Switchboard& board;
    std::unique_ptr<juce::XmlElement> fromLayout; // what the layout gave, saved back where it stood
    MeterCompare& compare;
    bool extrasCarried = false; // the layout held the switches a stand-in's era did not write

    float corr = 0.0f;
    float env = 0.0f;
    BandSplit midBands;
    std::vector<juce::uint32> colours;
    std::vector<float> left, right;
    PictureInputs painted; // what the last repaint showed
    SilenceRest silenceRest;

    bool forceCpu = false;
    Bloom::Halo halo { Bloom::Profile::Bar };
    GpuFx::MeterRenderer renderer;
    GpuFx::SpriteRenderer sprites;
    std::vector<GpuFx::Sprite> dots;
    std::vector<GpuFx::Span> barSpans;
    juce::Path shape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereometerWidget)
};

// The oscilloscope and the waveform fed with a tone-and-noise mix, in every colour mode (rows),
// painted on the CPU and on our software device, each with the glow off and on (columns).

#include "GalleryDevice.h"
#include "GalleryPage.h"

#include "engine/audio/AudioTap.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <cmath>

namespace
{
constexpr int kCellW = 240, kCellH = 96, kCellGap = 12;
constexpr int kModes = 7;
constexpr int kColumns = 4;
constexpr int kTicks = 280; // enough frames for the waveform to fill its width
constexpr int kFramesPerTick = 800;
constexpr double kRate = 48000.0;
const char* const kModeNames[kModes] { "Accent", "Multi-band", "Magma", "Viridis", "Ice", "Mono", "Neon" };
const char* const kColumnNames[kColumns] { "CPU, no glow", "CPU, glow", "Device, no glow", "Device, glow" };

GpuFx::Switchboard& cpuOnly()
{
    static GpuFx::Switchboard board ([] (const char*)
                                     { return juce::String(); },
                                     []() -> std::unique_ptr<GpuFx::Device>
                                     { return nullptr; });
    return board;
}

MeterCompare& noDump()
{
    static MeterCompare none ([] (const char*)
                              { return juce::String(); });
    return none;
}

/** One frame of the mix: a bass note, a mid tone and hiss, each swelling in turn, so the
    multi-band colours move through red, green and blue along the waveform. */
void writeFrame (AudioTap& tap, int tick, juce::Random& random)
{
    float left[kFramesPerTick], right[kFramesPerTick];
    const auto phaseOf = [] (int tickIndex, int i)
    { return (double) (tickIndex * kFramesPerTick + i) / kRate; };
    const auto swell = [tick] (int offset)
    { return (float) (0.5 + 0.5 * std::sin ((tick + offset) * 0.05)); };
    for (int i = 0; i < kFramesPerTick; ++i)
    {
        const auto t = phaseOf (tick, i);
        const auto bass = 0.5f * swell (0) * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * t);
        const auto tone = 0.4f * swell (40) * (float) std::sin (juce::MathConstants<double>::twoPi * 1200.0 * t);
        const auto hiss = 0.25f * swell (80) * (random.nextFloat() * 2.0f - 1.0f);
        left[i] = bass + tone + hiss;
        right[i] = bass + 0.5f * tone - hiss * 0.5f; // the tone and part of the hiss stay in the mid
    }
    tap.write (left, right, kFramesPerTick);
}

/** A widget painted inside its own glow scope, so cells side by side differ only in glow. */
class Cell final : public juce::Component
{
public:
    Cell (std::unique_ptr<VizWidget> w, bool glowOn)
        : widget (std::move (w))
        , glow (glowOn)
    {
        widget->setSize (kCellW, kCellH);
        addChildComponent (*widget); // hidden: painted here, inside the scope, in the page's look
    }

    void paint (juce::Graphics& g) override
    {
        const WidgetPaint::Scope look (glow, 1.0f, LookContext::of (*this).theme().accentPaint);
        widget->paintEntireComponent (g, false);
    }

    std::unique_ptr<VizWidget> widget;

private:
    bool glow;
};

template <typename Widget>
class AnalyserPage final : public juce::Component
{
public:
    AnalyserPage()
    {
        tap.setSampleRate (kRate);
        juce::Random random (7);
        for (int mode = 0; mode < kModes; ++mode)
            for (int column = 0; column < kColumns; ++column)
            {
                auto& board = column < 2 ? cpuOnly() : galleryDevice();
                auto widget = std::make_unique<Widget> (tap, board, noDump());
                widget->colorMode = mode;
                cells.push_back (std::make_unique<Cell> (std::move (widget), column % 2 == 1));
                addAndMakeVisible (*cells.back());
            }

        // Every widget sees the same frames: all tick after each write.
        for (int tick = 0; tick < kTicks; ++tick)
        {
            writeFrame (tap, tick, random);
            for (auto& cell : cells)
                cell->widget->audioTick();
        }
    }

    void resized() override
    {
        for (int mode = 0; mode < kModes; ++mode)
            for (int column = 0; column < kColumns; ++column)
                cells[(size_t) (mode * kColumns + column)]->setBounds (cellArea (mode, column));
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        g.setColour (juce::Colour (theme.textSecondary));
        for (int column = 0; column < kColumns; ++column)
            g.drawText (kColumnNames[column], cellArea (0, column).withY (kMargin).withHeight (kLabelH), juce::Justification::centredLeft);
        for (int mode = 0; mode < kModes; ++mode)
            g.drawText (kModeNames[mode], juce::Rectangle<int> (kMargin, cellArea (mode, 0).getY(), kLabelW, kCellH), juce::Justification::centredLeft);
    }

    static constexpr int kLabelW = 84;
    static constexpr int width() { return 2 * kMargin + kLabelW + kColumns * (kCellW + kCellGap); }
    static constexpr int height() { return 2 * kMargin + kLabelH + kModes * (kCellH + kCellGap); }

private:
    static juce::Rectangle<int> cellArea (int mode, int column)
    {
        return { kMargin + kLabelW + column * (kCellW + kCellGap), kMargin + kLabelH + mode * (kCellH + kCellGap), kCellW, kCellH };
    }

    AudioTap tap;
    std::vector<std::unique_ptr<Cell>> cells;
};
} // namespace

GalleryPage oscilloscopePage()
{
    using Page = AnalyserPage<OscilloscopeWidget>;
    return { "oscilloscope", Page::width(), Page::height(), []
             { return std::make_unique<Page>(); } };
}

GalleryPage waveformPage()
{
    using Page = AnalyserPage<WaveformWidget>;
    return { "waveform", Page::width(), Page::height(), []
             { return std::make_unique<Page>(); } };
}

// The oscilloscope and the waveform fed with a tone-and-noise mix, in every colour mode (rows),
// painted on the CPU and on our software device, each with the glow off and on (columns). The
// spectrum in each shape on pink noise and on a chord of sines, on each axis, with its peak ghost
// and its two highlights, on the CPU and on the device.

#include "GalleryDevice.h"
#include "GalleryPage.h"

#include "engine/audio/AudioTap.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <array>
#include <cmath>
#include <functional>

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
    Cell (std::unique_ptr<VizWidget> w, bool glowOn, juce::Point<int> size = { kCellW, kCellH })
        : widget (std::move (w))
        , glow (glowOn)
    {
        widget->setSize (size.x, size.y);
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

/** The spectrum's rows: what it is fed and how it is set. */
struct SpectrumRow
{
    const char* name;
    enum Signal
    {
        pink,
        chord,
        chordThenSilence, // the curve has fallen, the ghost still holds
        chordOverNoise    // noise long enough for the contrast baselines, then the chord joins
    } signal;
    std::function<void (SpectrumWidget&)> configure;
};

const SpectrumRow kSpectrumRows[] {
    { "Bars, pink noise", SpectrumRow::pink, [] (SpectrumWidget& w)
      { w.spectrumShape = SpectrumWidget::bars; } },
    { "Curve, pink noise", SpectrumRow::pink, [] (SpectrumWidget& w)
      { w.spectrumShape = SpectrumWidget::curve; } },
    { "Both, pink noise", SpectrumRow::pink, [] (SpectrumWidget& w)
      { w.spectrumShape = SpectrumWidget::both; } },
    { "Bars, chord", SpectrumRow::chord, [] (SpectrumWidget& w)
      { w.spectrumShape = SpectrumWidget::bars; } },
    { "Curve, chord", SpectrumRow::chord, [] (SpectrumWidget& w)
      { w.spectrumShape = SpectrumWidget::curve; } },
    { "Both, chord, accent", SpectrumRow::chord, [] (SpectrumWidget& w)
      {
          w.spectrumShape = SpectrumWidget::both;
          w.colorMap = 0;
      } },
    { "Mel axis", SpectrumRow::chord, [] (SpectrumWidget& w)
      { w.scale = SpectrumWidget::melScale; } },
    { "Linear axis", SpectrumRow::chord, [] (SpectrumWidget& w)
      { w.scale = SpectrumWidget::linearScale; } },
    { "Peak ghost", SpectrumRow::chordThenSilence, [] (SpectrumWidget& w)
      { w.colorMap = 2; } },
    { "Highlight Level", SpectrumRow::pink, [] (SpectrumWidget& w)
      {
          w.spectrumShape = SpectrumWidget::both;
          w.highlight.setMode (HighlightMap::level);
          w.highlight.setAmount (1.0f);
      } },
    { "Highlight Contrast", SpectrumRow::chordOverNoise, [] (SpectrumWidget& w)
      {
          w.highlight.setMode (HighlightMap::contrast);
          w.highlight.setAmount (1.0f);
      } },
};

/** One frame of a spectrum row's signal on both channels; `pinkState` carries the noise filter. */
void writeSpectrumFrame (AudioTap& tap, SpectrumRow::Signal signal, int tick, juce::Random& random, std::array<float, 3>& pinkState)
{
    static constexpr double kChordHz[] { 130.81, 261.63, 329.63, 392.0, 523.25 }; // C major, spread
    float samples[kFramesPerTick];
    const auto chordOn = signal == SpectrumRow::chord || (signal == SpectrumRow::chordThenSilence && tick < kTicks - 20)
                         || (signal == SpectrumRow::chordOverNoise && tick >= kTicks - 40);
    const auto noiseOn = signal == SpectrumRow::pink || signal == SpectrumRow::chordOverNoise;
    for (int i = 0; i < kFramesPerTick; ++i)
    {
        auto v = 0.0f;
        if (noiseOn)
        {
            // A three-pole approximation of pink noise: −3 dB per octave.
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            pinkState[0] = 0.99765f * pinkState[0] + white * 0.0990460f;
            pinkState[1] = 0.96300f * pinkState[1] + white * 0.2965164f;
            pinkState[2] = 0.57000f * pinkState[2] + white * 1.0526913f;
            v += 0.04f * (pinkState[0] + pinkState[1] + pinkState[2] + white * 0.1848f);
        }
        if (chordOn)
        {
            const auto t = (double) (tick * kFramesPerTick + i) / kRate;
            for (const auto hz : kChordHz)
                v += 0.15f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * t);
        }
        samples[i] = v;
    }
    tap.write (samples, samples, kFramesPerTick);
}

class SpectrumPage final : public juce::Component
{
public:
    static constexpr int kW = 420, kH = 130, kColumns = 2, kLabelW = 140;
    static constexpr int kRows = (int) std::size (kSpectrumRows);
    static constexpr int width() { return 2 * kMargin + kLabelW + kColumns * (kW + kCellGap); }
    static constexpr int height() { return 2 * kMargin + kLabelH + kRows * (kH + kCellGap); }

    SpectrumPage()
    {
        for (int row = 0; row < kRows; ++row)
        {
            auto& tap = *taps.emplace_back (std::make_unique<AudioTap>());
            tap.setSampleRate (kRate);
            for (int column = 0; column < kColumns; ++column)
            {
                // Both clocks step a sixtieth of a second per tick, whatever the machine's pace.
                auto clock = std::make_shared<double> (1000.0);
                SpectrumWidget::Clocks clocks { [clock]
                                                { return *clock; },
                                                [clock]
                                                { return (juce::uint32) *clock; } };
                auto widget = std::make_unique<SpectrumWidget> (tap, column == 0 ? cpuOnly() : galleryDevice(), noDump(), clocks);
                kSpectrumRows[row].configure (*widget);
                widgetClocks.push_back (clock);
                cells.push_back (std::make_unique<Cell> (std::move (widget), true, juce::Point<int> { kW, kH }));
                addAndMakeVisible (*cells.back());
            }
        }

        juce::Random random (9);
        std::vector<std::array<float, 3>> pink ((size_t) kRows, std::array<float, 3> {});
        for (int tick = 0; tick < kTicks; ++tick)
        {
            for (int row = 0; row < kRows; ++row)
                writeSpectrumFrame (*taps[(size_t) row], kSpectrumRows[row].signal, tick, random, pink[(size_t) row]);
            for (size_t i = 0; i < cells.size(); ++i)
            {
                *widgetClocks[i] += 1000.0 / 60.0;
                cells[i]->widget->audioTick();
            }
        }
    }

    void resized() override
    {
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                cells[(size_t) (row * kColumns + column)]->setBounds (area (row, column));
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        g.setColour (juce::Colour (theme.textSecondary));
        const char* columns[] { "CPU, glow", "Device, glow" };
        for (int column = 0; column < kColumns; ++column)
            g.drawText (columns[column], area (0, column).withY (kMargin).withHeight (kLabelH), juce::Justification::centredLeft);
        for (int row = 0; row < kRows; ++row)
            g.drawText (kSpectrumRows[row].name, juce::Rectangle<int> (kMargin, area (row, 0).getY(), kLabelW, kH), juce::Justification::centredLeft);
    }

private:
    static juce::Rectangle<int> area (int row, int column)
    {
        return { kMargin + kLabelW + column * (kW + kCellGap), kMargin + kLabelH + row * (kH + kCellGap), kW, kH };
    }

    std::vector<std::unique_ptr<AudioTap>> taps;
    std::vector<std::shared_ptr<double>> widgetClocks;
    std::vector<std::unique_ptr<Cell>> cells;
};
} // namespace

GalleryPage spectrumPage()
{
    return { "spectrum", SpectrumPage::width(), SpectrumPage::height(), []
             { return std::make_unique<SpectrumPage>(); } };
}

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

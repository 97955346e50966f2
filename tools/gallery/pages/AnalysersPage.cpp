// The oscilloscope and the waveform fed with a tone-and-noise mix, in every colour mode (rows),
// painted on the CPU and on our software device, each with the glow off and on (columns). The
// spectrum in each shape on pink noise and on a chord of sines, on each axis, with its peak ghost
// and its two highlights, on the CPU and on the device. The meters (VU, loudness, stereometer)
// in their settings, on signals of their own.

#include "GalleryDevice.h"
#include "GalleryPage.h"

#include "engine/audio/AudioTap.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"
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

/** A stereo signal, frame by frame. */
using StereoSignal = std::function<std::pair<float, float> (juce::int64 frame)>;

/** The mix of writeFrame's bass, tone and hiss, `gain` louder. */
StereoSignal mixSignal (float gain, int seed)
{
    auto random = std::make_shared<juce::Random> (seed);
    return [=] (juce::int64 i)
    {
        const auto t = (double) i / kRate;
        const auto swell = [t] (double offset)
        { return (float) (0.5 + 0.5 * std::sin (t * 3.0 + offset)); };
        const auto bass = 0.5f * swell (0.0) * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * t);
        const auto tone = 0.4f * swell (2.0) * (float) std::sin (juce::MathConstants<double>::twoPi * 1200.0 * t);
        const auto hiss = 0.25f * swell (4.0) * (random->nextFloat() * 2.0f - 1.0f);
        return std::pair { gain * (bass + tone + hiss), gain * (bass + 0.5f * tone - 0.5f * hiss) };
    };
}

/** A tone with a touch of hiss, the right channel the left times `rightScale` (1 in phase, −1
    inverted). */
StereoSignal toneSignal (float rightScale, int seed)
{
    auto random = std::make_shared<juce::Random> (seed);
    return [=] (juce::int64 i)
    {
        const auto t = (double) i / kRate;
        const auto v = 0.35f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) + 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 2500.0 * t)
                       + 0.05f * (random->nextFloat() * 2.0f - 1.0f);
        return std::pair { v, v * rightScale };
    };
}

/** A wide image: a centred bass, a tone in the left only and independent hiss in each channel. */
StereoSignal wideSignal (int seed)
{
    auto random = std::make_shared<juce::Random> (seed);
    return [=] (juce::int64 i)
    {
        const auto t = (double) i / kRate;
        const auto bass = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * t);
        const auto tone = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1800.0 * t);
        return std::pair { bass + tone + 0.15f * (random->nextFloat() * 2.0f - 1.0f), bass + 0.15f * (random->nextFloat() * 2.0f - 1.0f) };
    };
}

/** One cell of a meter page: the widget it shows, the signal it is fed, and its paint path. */
struct MeterCellPlan
{
    std::function<std::unique_ptr<VizWidget> (const AudioTap&, GpuFx::Switchboard&)> make;
    int signal = 0;
    bool device = false;
    bool glow = true;
};

/** A grid of meters with captions over its columns and beside its rows; every tap is fed the
    same number of frames, and each widget ticks after each write. */
class MeterPage final : public juce::Component
{
public:
    MeterPage (int cellWidth, int cellHeight, juce::StringArray rowNames, juce::StringArray columnNames, const std::vector<StereoSignal>& signals, const std::vector<MeterCellPlan>& plans, int ticks)
        : cellW (cellWidth)
        , cellH (cellHeight)
        , rows (std::move (rowNames))
        , columns (std::move (columnNames))
    {
        for (size_t i = 0; i < signals.size(); ++i)
        {
            taps.push_back (std::make_unique<AudioTap>());
            taps.back()->setSampleRate (kRate);
        }
        for (const auto& plan : plans)
        {
            auto widget = plan.make (*taps[(size_t) plan.signal], plan.device ? galleryDevice() : cpuOnly());
            cells.push_back (std::make_unique<Cell> (std::move (widget), plan.glow));
            cells.back()->widget->setSize (cellW, cellH);
            tapOf.push_back (plan.signal);
            addAndMakeVisible (*cells.back());
        }

        // The meters hear their signals when the page is laid out to be drawn: a page built only
        // for its size (the gallery's list of pages) costs no audio.
        pendingSignals = signals;
        pendingTicks = ticks;
    }

    int width() const { return 2 * kMargin + kMeterLabelW + columns.size() * (cellW + kCellGap); }
    int height() const { return 2 * kMargin + kLabelH + rows.size() * (cellH + kCellGap); }

    void resized() override
    {
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i]->setBounds (cellArea ((int) i / columns.size(), (int) i % columns.size()));
        feedPendingTicks();
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        g.setColour (juce::Colour (theme.textSecondary));
        for (int column = 0; column < columns.size(); ++column)
            g.drawText (columns[column], cellArea (0, column).withY (kMargin).withHeight (kLabelH), juce::Justification::centredLeft);
        for (int row = 0; row < rows.size(); ++row)
            g.drawFittedText (rows[row], juce::Rectangle<int> (kMargin, cellArea (row, 0).getY(), kMeterLabelW - 8, cellH), juce::Justification::centredLeft, 3);
    }

private:
    static constexpr int kMeterLabelW = 110;

    void feedPendingTicks()
    {
        float left[kFramesPerTick], right[kFramesPerTick];
        const int ticks = std::exchange (pendingTicks, 0);
        for (int tick = 0; tick < ticks; ++tick)
        {
            for (size_t s = 0; s < pendingSignals.size(); ++s)
            {
                for (int i = 0; i < kFramesPerTick; ++i)
                    std::tie (left[i], right[i]) = pendingSignals[s]((juce::int64) tick * kFramesPerTick + i);
                taps[s]->write (left, right, kFramesPerTick);
            }
            for (auto& cell : cells)
                cell->widget->audioTick();
        }
        pendingSignals.clear();
    }

    juce::Rectangle<int> cellArea (int row, int column) const
    {
        return { kMargin + kMeterLabelW + column * (cellW + kCellGap), kMargin + kLabelH + row * (cellH + kCellGap), cellW, cellH };
    }

    int cellW, cellH;
    juce::StringArray rows, columns;
    std::vector<std::unique_ptr<AudioTap>> taps;
    std::vector<std::unique_ptr<Cell>> cells;
    std::vector<int> tapOf;
    std::vector<StereoSignal> pendingSignals;
    int pendingTicks = 0;
};

/** The four paint paths of a column or row: CPU and device, glow off and on. */
struct PathChoice
{
    bool device, glow;
};
constexpr PathChoice kPaths[] { { false, false }, { false, true }, { true, false }, { true, true } };

GalleryPage meterPageOf (const juce::String& name, std::function<std::unique_ptr<MeterPage>()> make)
{
    const auto probe = make();
    return { name, probe->width(), probe->height(), [make]
             { return std::unique_ptr<juce::Component> (make().release()); } };
}
} // namespace

GalleryPage vuMeterPage()
{
    // Columns: stereo and single-channel bars in each colouring; rows: the four paint paths. The
    // last column's mix is driven past full scale, so its clip dots show.
    struct Look
    {
        const char* name;
        int channel, colorMap, signal;
    };
    static const Look looks[] { { "Stereo, accent", 0, 0, 0 }, { "Stereo, Magma", 0, 1, 0 }, { "Mid, Viridis", 3, 2, 0 }, { "Left, Ice", 1, 3, 0 }, { "Side, Mono", 4, 4, 0 }, { "Right, Neon", 2, 5, 0 }, { "Stereo, clipping", 0, 0, 1 } };
    return meterPageOf ("vu-meter", []
                        {
                            juce::StringArray columns;
                            std::vector<MeterCellPlan> plans;
                            for (const auto& look : looks)
                                columns.add (look.name);
                            for (const auto& path : kPaths)
                                for (const auto& look : looks)
                                    plans.push_back ({ [look] (const AudioTap& tap, GpuFx::Switchboard& board)
                                                       {
                                                           auto w = std::make_unique<VuMeterWidget> (tap, board, noDump());
                                                           w->channel = look.channel;
                                                           w->colorMap = look.colorMap;
                                                           return std::unique_ptr<VizWidget> (std::move (w)); },
                                                       look.signal, path.device, path.glow });
                            return std::make_unique<MeterPage> (96, 220, juce::StringArray { "CPU, no glow", "CPU, glow", "Device, no glow", "Device, glow" }, columns, std::vector<StereoSignal> { mixSignal (0.6f, 5), mixSignal (2.0f, 6) }, plans, 150); });
}

GalleryPage loudnessPage()
{
    // Rows: the four readings, and momentary over silence; columns: the paint paths. 4 s of the
    // mix: the short-term window is full.
    return meterPageOf ("loudness", []
                        {
                            std::vector<MeterCellPlan> plans;
                            for (int row = 0; row < 5; ++row)
                                for (const auto& path : kPaths)
                                    plans.push_back ({ [row] (const AudioTap& tap, GpuFx::Switchboard& board)
                                                       {
                                                           auto w = std::make_unique<LoudnessWidget> (tap, board, noDump());
                                                           w->mode = row % 4;
                                                           return std::unique_ptr<VizWidget> (std::move (w)); },
                                                       row == 4 ? 1 : 0, path.device, path.glow });
                            const StereoSignal silence = [] (juce::int64)
                            { return std::pair { 0.0f, 0.0f }; };
                            return std::make_unique<MeterPage> (240, 120, juce::StringArray { "LUFS Momentary", "LUFS Short-term", "RMS Fast", "RMS Slow", "Momentary, silence" }, juce::StringArray { "CPU, no glow", "CPU, glow", "Device, no glow", "Device, glow" }, std::vector<StereoSignal> { mixSignal (0.8f, 9), silence }, plans, 240); });
}

namespace
{
/** A stereometer cell in a view, a style and a colouring. */
MeterCellPlan stereoCell (int mode, bool unipolar, int style, int dotMode, int signal, bool device)
{
    return { [=] (const AudioTap& tap, GpuFx::Switchboard& board)
             {
                 auto w = std::make_unique<StereometerWidget> (tap, board, noDump());
                 w->mode = mode;
                 w->stereoUnipolar = unipolar;
                 w->style = style;
                 w->dotMode = dotMode;
                 return std::unique_ptr<VizWidget> (std::move (w));
             },
             signal,
             device,
             true };
}

struct StereoView
{
    const char* name;
    int mode;
    bool unipolar;
    int style;
};
const StereoView kStereoViews[] {
    { "Scaled, dots", StereometerWidget::kScaled, false, 0 },
    { "Linear, lines", StereometerWidget::kLinear, false, 1 },
    { "Lissajous, dots", StereometerWidget::kLissajous, false, 0 },
    { "Lissajous, lines", StereometerWidget::kLissajous, false, 1 },
    { "Unipolar, dots", StereometerWidget::kScaled, true, 0 },
    { "Unipolar, lines", StereometerWidget::kScaled, true, 1 },
};
} // namespace

GalleryPage stereometerPage()
{
    // Rows: views and styles; columns: the colourings, on the wide signal, on the device with glow
    // (lines are always drawn on the CPU).
    static const std::pair<const char*, int> colourings[] { { "Static", 0 }, { "RGB", 7 }, { "Multiband", 1 }, { "Magma", 2 }, { "Neon", 6 } };
    return meterPageOf ("stereometer", []
                        {
                            juce::StringArray rows, columns;
                            std::vector<MeterCellPlan> plans;
                            for (const auto& c : colourings)
                                columns.add (c.first);
                            for (const auto& view : kStereoViews)
                            {
                                rows.add (view.name);
                                for (const auto& c : colourings)
                                    plans.push_back (stereoCell (view.mode, view.unipolar, view.style, c.second, 0, true));
                            }
                            return std::make_unique<MeterPage> (180, 200, rows, columns, std::vector<StereoSignal> { wideSignal (13) }, plans, 90); });
}

GalleryPage stereometerSignalsPage()
{
    // Rows: in phase, inverted and wide; columns: views, dots on the CPU and on the device, and
    // the correlation number.
    struct Column
    {
        const char* name;
        int mode;
        bool unipolar;
        int style;
        bool device;
    };
    static const Column viewColumns[] {
        { "Scaled, CPU", StereometerWidget::kScaled, false, 0, false },
        { "Scaled, device", StereometerWidget::kScaled, false, 0, true },
        { "Lissajous, device", StereometerWidget::kLissajous, false, 0, true },
        { "Unipolar, device", StereometerWidget::kScaled, true, 0, true },
        { "Lines, RGB", StereometerWidget::kLinear, false, 1, false },
        { "Correlation", StereometerWidget::kCorrelation, false, 0, true },
    };
    return meterPageOf ("stereometer-signals", []
                        {
                            juce::StringArray columns;
                            std::vector<MeterCellPlan> plans;
                            for (const auto& column : viewColumns)
                                columns.add (column.name);
                            for (int signal = 0; signal < 3; ++signal)
                                for (const auto& column : viewColumns)
                                    plans.push_back (stereoCell (column.mode, column.unipolar, column.style, column.style == 1 ? StereometerWidget::kBalance : StereometerWidget::kBands, signal, column.device));
                            return std::make_unique<MeterPage> (180, 200, juce::StringArray { "In phase", "Inverted", "Wide" }, columns, std::vector<StereoSignal> { toneSignal (1.0f, 3), toneSignal (-1.0f, 4), wideSignal (5) }, plans, 90); });
}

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

/** The same pages at a HiDPI screen's scale, where the glows are laid at half resolution. */
GalleryPage oscilloscopeHiDpiPage()
{
    auto page = oscilloscopePage();
    page.name = "oscilloscope-2x";
    page.scale = 2.0f;
    return page;
}

GalleryPage waveformHiDpiPage()
{
    auto page = waveformPage();
    page.name = "waveform-2x";
    page.scale = 2.0f;
    return page;
}

// The spectrogram on a rising sweep and on a struck chord with its overtones, "Classic" beside
// "Sharp": horizontal (time to the right) above, vertical (time downwards) below. The last cell
// shows the sweep on the accent map with the linear curve.

#include "GalleryPage.h"

#include "engine/audio/AudioTap.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "widgets/analysis/SpectrogramWidget.h"

#include <cmath>

namespace
{
// Computes two test signals sample by sample and runs them through real spectrogram widgets, each
// with a tap of its own. The constructor builds a tap and a widget for each plan; the first
// resized places them and then feeds the whole signal, tick by tick, before later calls merely
// move them. One index ties together plan, tap, widget, phase and position, so those lists must
// keep the same order and length.
constexpr double kGramPageRate = 48000.0;
constexpr int kGramPageFramesPerTick = 800; // a sixtieth of a second at 48 kHz
// 400 ticks of 800 frames are 320000 frames, about 6.67 seconds of signal.
constexpr int kGramPageTicks = 400;
constexpr int kGramWideW = 400, kGramWideH = 170;
constexpr int kGramTallW = 150, kGramTallH = 300;
constexpr int kGramPageGap = 12;
constexpr int kGramPageLabelW = 70;

enum class GramSignal
{
    sweep, // 40 Hz to 16 kHz, logarithmically, over the ticks
    chord  // C major with four harmonics each, struck at tick 30 and again at 220
};

// One cell of the page. The defaults suit all but the last plan, which sets its own colour map and
// curve.
struct GramCellPlan
{
    const char* caption;
    GramSignal signal;
    bool sharp, vertical;
    int colorMap = 1;
    int curve = SpectrogramWidget::logarithmic;
};

// cellOrigin treats the first four entries as wide and the rest as tall, so horizontal plans must
// come first, and the number of vertical ones must agree with tallCount.
const GramCellPlan kGramPlans[] {
    { "Sweep, Classic", GramSignal::sweep, false, false },
    { "Sweep, Sharp", GramSignal::sweep, true, false },
    { "Chord, Classic", GramSignal::chord, false, false },
    { "Chord, Sharp", GramSignal::chord, true, false },
    { "Sweep, Classic", GramSignal::sweep, false, true },
    { "Sweep, Sharp", GramSignal::sweep, true, true },
    { "Chord, Classic", GramSignal::chord, false, true },
    { "Chord, Sharp", GramSignal::chord, true, true },
    { "Accent, linear", GramSignal::sweep, false, true, 0, SpectrogramWidget::linear },
};

// Returns the sample at the given frame. The sweep carries its angle in phase, so it must be
// called once per frame, in order, with the same variable; the chord depends on the frame alone
// and leaves phase untouched.
float gramSample (GramSignal signal, juce::int64 frame, double& phase)
{
    const auto t = (double) frame / kGramPageRate;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    if (signal == GramSignal::sweep)
    {
        const auto seconds = kGramPageTicks * kGramPageFramesPerTick / kGramPageRate;
        // Equal times cover equal frequency ratios: halfway through, 40 Hz has grown by the square
        // root of 400, so it stands at 800 Hz. The jmin holds it at 16 kHz after the end.
        const auto hz = 40.0 * std::pow (16000.0 / 40.0, juce::jmin (1.0, t / seconds));
        // Adding up the angle keeps the wave continuous while the frequency changes; the sine of
        // hz times t would run at the wrong pitch.
        phase += twoPi * hz / kGramPageRate;
        return 0.5f * (float) std::sin (phase);
    }

    static constexpr double kChordHz[] { 130.81, 261.63, 329.63, 392.0, 523.25 };
    const auto strikeAt = [] (int tick)
    { return tick * kGramPageFramesPerTick / kGramPageRate; };
    // Time since the latest strike, which fall at 0.5 and about 3.67 seconds. Before the first one
    // it is negative, and the result is silence.
    const auto since = t >= strikeAt (220) ? t - strikeAt (220) : t - strikeAt (30);
    if (since < 0.0)
        return 0.0f;
    auto v = 0.0;
    // Higher harmonics start quieter and die faster: the first at 0.12 with a decay rate of 1.8
    // per second, the fourth at 0.03 with 4.8. A strike restarts the decay but not the sines,
    // which run on t.
    for (const auto hz : kChordHz)
        for (int harmonic = 1; harmonic <= 4; ++harmonic)
            v += 0.12 / harmonic * std::exp (-since * (0.8 + harmonic)) * std::sin (twoPi * hz * harmonic * t);
    return (float) v;
}

class SpectrogramGalleryPage final : public juce::Component
{
public:
    SpectrogramGalleryPage()
    {
        for (const auto& plan : kGramPlans)
        {
            // Each tap is held by pointer, so the one handed to the widget stays at its address
            // when the vector grows.
            auto& tap = *taps.emplace_back (std::make_unique<AudioTap>());
            tap.setSampleRate (kGramPageRate);
            auto widget = std::make_unique<SpectrogramWidget> (tap);
            widget->reassign = plan.sharp;
            widget->colorMap = plan.colorMap;
            widget->spectroCurve = plan.curve;
            widget->setOrientation (plan.vertical ? SpectrogramWidget::vertical : SpectrogramWidget::horizontal);
            widget->setSize (plan.vertical ? kGramTallW : kGramWideW, plan.vertical ? kGramTallH : kGramWideH);
            addAndMakeVisible (*widget);
            widgets.push_back (std::move (widget));
        }
    }

    static constexpr int wideRows = 2;
    static constexpr int tallCount = 5;
    // The wider of the two layouts decides: two wide cells need 2 * 412 = 824, five tall ones 5 *
    // 162 = 810.
    static constexpr int width() { return 2 * kMargin + kGramPageLabelW + juce::jmax (2 * (kGramWideW + kGramPageGap), tallCount * (kGramTallW + kGramPageGap)); }
    static constexpr int height() { return 2 * kMargin + 2 * kLabelH + wideRows * (kGramWideH + kLabelH + kGramPageGap) + kGramTallH + kLabelH; }

    void resized() override
    {
        for (size_t i = 0; i < widgets.size(); ++i)
            widgets[i]->setTopLeftPosition (cellOrigin ((int) i));
        // Fed once the page stands in its themed window, so the colour tables follow that theme.
        if (! fed)
            feed();
    }

    void feed()
    {
        fed = true;
        // Each widget needs its own phase, since several sweeps advance in turn within one tick.
        std::vector<double> phases (widgets.size(), 0.0);
        float samples[kGramPageFramesPerTick];
        for (int tick = 0; tick < kGramPageTicks; ++tick)
            for (size_t i = 0; i < widgets.size(); ++i)
            {
                // Frame numbers run on across ticks, so tick 2 starts at 1600 and the signal has
                // no seams.
                for (int f = 0; f < kGramPageFramesPerTick; ++f)
                    samples[f] = gramSample (kGramPlans[i].signal, (juce::int64) tick * kGramPageFramesPerTick + f, phases[i]);
                // The same samples go to both channels. The block is written before audioTick so
                // that the widget finds it in the tap at that tick.
                taps[i]->write (samples, samples, kGramPageFramesPerTick);
                widgets[i]->audioTick();
            }
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        g.setColour (juce::Colour (theme.textSecondary));
        g.drawText ("Horizontal", kMargin, cellOrigin (0).y, kGramPageLabelW, kLabelH, juce::Justification::centredLeft);
        g.drawText ("Vertical", kMargin, cellOrigin (4).y, kGramPageLabelW, kLabelH, juce::Justification::centredLeft);
        for (size_t i = 0; i < widgets.size(); ++i)
        {
            const auto origin = cellOrigin ((int) i);
            g.drawFittedText (kGramPlans[i].caption, origin.x, origin.y - kLabelH, widgets[i]->getWidth(), kLabelH, juce::Justification::centredLeft, 1);
        }
    }

private:
    /** Where cell i's widget stands: two rows of two wide cells, then a row of tall ones. */
    static juce::Point<int> cellOrigin (int i)
    {
        const auto left = kMargin + kGramPageLabelW;
        // Cell 3 lands in column 1 of row 1; cell 8 is the fifth tall one, 4 * 162 = 648 right of
        // the first.
        if (i < 4)
            return { left + (i % 2) * (kGramWideW + kGramPageGap), kMargin + kLabelH + (i / 2) * (kGramWideH + kLabelH + kGramPageGap) };
        return { left + (i - 4) * (kGramTallW + kGramPageGap), kMargin + kLabelH + wideRows * (kGramWideH + kLabelH + kGramPageGap) + kLabelH };
    }

    // Declared before the widgets, so the taps are destroyed after the widgets built on them.
    std::vector<std::unique_ptr<AudioTap>> taps;
    std::vector<std::unique_ptr<SpectrogramWidget>> widgets;
    bool fed = false;
};
} // namespace

GalleryPage spectrogramPage()
{
    return { "spectrogram", SpectrogramGalleryPage::width(), SpectrogramGalleryPage::height(), []
             { return std::make_unique<SpectrogramGalleryPage>(); } };
}

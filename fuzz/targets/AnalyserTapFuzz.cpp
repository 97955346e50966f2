// The analysers' tap fed arbitrary samples, as a faulty source may leave them in the mix before
// the limiter: the seven analysers tick over them and paint. Then they hear a real signal for
// longer than any of their own times, after which every readout is finite and reads what a fresh
// set of analysers reads for that signal alone.
// Input: the first byte sets the frames written per tick (16 + 4 × the byte), the rest are float
// pairs (left, right) in the machine's byte order. The rate is low, so that each tick is cheap and
// an input takes less time: the analysers' times are in seconds and frame units, not samples.
#include "../FuzzTarget.h"
#include "engine/audio/AudioTap.h"
#include "look/LookContext.h"
#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/SpectrogramWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr double kRate = 8000.0;
constexpr int kTickFrames = 133; // a sixtieth of a second, as the analysers round it
// 4.5 s: beyond the slowest recovery, a spectrum peak held at +66 dB (0.75 s, then about 60 dB a
// second down to the floor), and the loudness meter's 3 s window.
constexpr int kRecoveryTicks = 270;
constexpr int kWidth = 160, kHeight = 100;

class FixedStepParent final : public juce::Component,
                              public LookContext::Provider
{
public:
    FixedStepParent()
    {
        context.setFramePace (LookContext::FramePace::fixedStep);
        setSize (kWidth, kHeight);
    }

    const LookContext& providedLookContext() const override { return context; }

    LookContext context;
};

/** What one value of a readout may differ from the fresh analysers' by. */
struct Read
{
    const char* what;
    double value, tolerance;
};

struct Analysers
{
    Analysers()
    {
        tap.setSampleRate (kRate);
        scope.colorMode = OscilloscopeWidget::kMultiBand; // its band filters carry state
        // The smallest transforms, for more inputs a second; the sizes change no code path.
        juce::XmlElement settings ("Widget");
        settings.setAttribute ("autoFFT", 0);
        settings.setAttribute ("autoFft", 0);
        settings.setAttribute ("fftOrder", 10);
        spectrum.readSettings (settings);
        spectrogram.readSettings (settings);
        for (juce::Component* w : { (juce::Component*) &scope, (juce::Component*) &wave, (juce::Component*) &spectrum, (juce::Component*) &spectrogram, (juce::Component*) &vu, (juce::Component*) &loudness, (juce::Component*) &stereo })
        {
            parent.addAndMakeVisible (*w);
            w->setSize (kWidth, kHeight);
        }
    }

    void tick()
    {
        ms += 1000.0 / 60.0;
        for (VizWidget* w : { (VizWidget*) &scope, (VizWidget*) &wave, (VizWidget*) &spectrum, (VizWidget*) &spectrogram, (VizWidget*) &vu, (VizWidget*) &loudness, (VizWidget*) &stereo })
            w->audioTick();
    }

    void paint()
    {
        juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);
        juce::Graphics g (image);
        for (auto* w : parent.getChildren())
            w->paintEntireComponent (g, false);
    }

    /** A sine on the left, a quieter one a quarter turn later on the right, for the recovery
        ticks, the same for every input. */
    void recover()
    {
        std::vector<float> left ((size_t) kTickFrames), right ((size_t) kTickFrames);
        for (int t = 0; t < kRecoveryTicks; ++t)
        {
            for (int i = 0; i < kTickFrames; ++i)
            {
                const auto phase = juce::MathConstants<double>::twoPi * 1000.0 * (t * kTickFrames + i) / kRate;
                left[(size_t) i] = (float) (0.5 * std::sin (phase));
                right[(size_t) i] = (float) (0.3 * std::cos (phase));
            }
            tap.write (left.data(), right.data(), kTickFrames);
            tick();
        }
    }

    std::vector<Read> readout() const
    {
        std::vector<Read> out;
        const auto colours = [&out] (const char* what, juce::uint32 c)
        {
            for (const int shift : { 16, 8, 0 })
                out.push_back ({ what, (double) ((c >> shift) & 0xFF), 4.0 });
        };

        for (const auto s : scope.midSamples())
            out.push_back ({ "oscilloscope sample", s, 1.0e-5 });
        for (const auto c : scope.sampleColours())
            colours ("oscilloscope colour", c);

        const auto& lane = wave.lane (0);
        const auto newest = (size_t) ((wave.writePosition() - 1 + wave.columns()) % wave.columns());
        for (const auto level : lane.levels)
            out.push_back ({ "waveform level", level, 1.0e-3 });
        out.push_back ({ "waveform minimum", lane.minimums[newest], 1.0e-5 });
        out.push_back ({ "waveform maximum", lane.maximums[newest], 1.0e-5 });
        colours ("waveform colour", lane.colours[newest]);

        for (const auto db : spectrum.spectrum().fallDb)
            out.push_back ({ "spectrum curve", db, 0.05 });
        // A held peak rides a few ticks above the curve, by where its hold began: that depends on
        // the ticks before, by at most a few of its falling steps.
        for (const auto db : spectrum.spectrum().peakDb)
            out.push_back ({ "spectrum peak", db, 6.0 });

        for (const auto db : spectrogram.analysis().levels())
            out.push_back ({ "spectrogram level", db, 0.05 });

        for (const int side : { 0, 1 })
        {
            out.push_back ({ "vu level", vu.bar (side).level, 0.05 });
            out.push_back ({ "vu peak", vu.bar (side).peak, 1.0 }); // likewise, by one falling step
            out.push_back ({ "vu clip hold", vu.bar (side).clipHold, 0.0 });
        }

        using R = LoudnessMeter::Reading;
        for (const auto reading : { R::momentary, R::shortTerm, R::rmsFast, R::rmsSlow })
            out.push_back ({ "loudness", loudness.meter().reading (reading), 0.05 });

        out.push_back ({ "correlation", stereo.correlation(), 0.01 });
        for (const auto c : stereo.dotColours())
            colours ("stereometer colour", c);
        return out;
    }

    AudioTap tap;
    double ms = 1000.0;
    FixedStepParent parent;
    OscilloscopeWidget scope { tap };
    WaveformWidget wave { tap };
    SpectrumWidget spectrum { tap, GpuFx::global(), MeterCompare::global(), { [this]
                                                                              { return ms; },
                                                                              [this]
                                                                              { return (juce::uint32) ms; } } };
    SpectrogramWidget spectrogram { tap };
    VuMeterWidget vu { tap };
    LoudnessWidget loudness { tap };
    StereometerWidget stereo { tap };
};

[[noreturn]] void fail (const char* what, double value, double expected)
{
    std::fprintf (stderr, "analyser_tap: %s reads %g, not %g\n", what, value, expected);
    std::abort();
}

/** What a fresh set of analysers reads after the recovery signal alone. */
const std::vector<Read>& expectedReadout()
{
    static const auto* expected = []
    {
        Analysers fresh;
        fresh.recover();
        return new std::vector<Read> (fresh.readout());
    }();
    return *expected;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI(); // kept to the end
    juce::ignoreUnused (juce);
    if (size < 1)
        return 0;

    const auto& expected = expectedReadout();
    Analysers analysers;

    const int perTick = 16 + 4 * data[0];
    std::vector<float> left, right;
    float loudest = 0.0f; // of the samples the analysers may take as sound
    for (size_t at = 1; at + 8 <= size;)
    {
        left.clear();
        right.clear();
        for (; at + 8 <= size && (int) left.size() < perTick; at += 8)
        {
            float pair[2];
            std::memcpy (pair, data + at, sizeof pair);
            left.push_back (pair[0]);
            right.push_back (pair[1]);
            for (const auto x : pair)
                if (std::abs (x) <= AudioTap::kLargestSample)
                    loudest = std::max (loudest, std::abs (x));
        }
        analysers.tap.write (left.data(), right.data(), (int) left.size());
        analysers.tick();
    }
    analysers.paint();
    analysers.recover();

    const auto read = analysers.readout();
    if (read.size() != expected.size())
        fail ("the number of values", (double) read.size(), (double) expected.size());
    for (size_t i = 0; i < read.size(); ++i)
        if (! std::isfinite (read[i].value) || std::abs (read[i].value - expected[i].value) > expected[i].tolerance)
            fail (read[i].what, read[i].value, expected[i].value);

    // Held by design until the rate changes: the largest sample taken as sound, or the signal's.
    const auto peak = analysers.loudness.meter().samplePeak();
    if (! std::isfinite (peak) || peak > std::max (loudest, 0.5f) || peak < 0.5f - 1.0e-4f)
        fail ("the loudness meter's sample peak", peak, std::max (loudest, 0.5f));

    // The stereometer's picture gain follows its envelope, which falls slowly from a loud input.
    const auto envelope = analysers.stereo.envelope();
    if (! std::isfinite (envelope) || envelope > std::max (loudest, 0.5f) + 1.0e-3f)
        fail ("the stereometer's envelope", envelope, 0.5);
    return 0;
}

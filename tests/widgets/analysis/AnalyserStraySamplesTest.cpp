// The analysers read the mix before the limiter, where a faulty source may leave a NaN, an
// infinity, an absurd or a denormal value. A burst of them must not stay in any analyser: once
// its own time has passed, each reads a real signal as it would had the burst been silence.

#include "AnalyserTestSupport.h"

#include "support/LookContextParent.h"
#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/SpectrogramWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace
{
constexpr int kStrayTickFrames = 800; // a sixtieth of a second at 48 kHz
// The run must end inside the tick: 300 + 64 = 364 of 800 frames.
constexpr int kStrayFrom = 300, kStrayCount = 64;
constexpr double kSineHz = 1000.0;
constexpr float kSineAmplitude = 0.5f, kSineRightScale = 0.6f;

/** A tick of the sine; with `stray` set, frames 300..363 of both sides hold it instead. */
void strayTick (TickedAnalyser& a, std::optional<float> stray = std::nullopt)
{
    // The sine is generated even when part of it is overwritten, so its phase moves on equally in
    // both rigs and they stay in step after the burst.
    a.feed.sine (kSineHz, kStrayTickFrames, kSineAmplitude, kSineRightScale);
    if (stray.has_value())
    {
        // The tick's frames are the newest in the ring: overwrite a run of them in place.
        const auto end = a.feed.tap.writeIndex.load();
        for (int i = kStrayFrom; i < kStrayFrom + kStrayCount; ++i)
        {
            // The mask wraps the index into the ring. With end at 24800, the run starts at 24800 -
            // 800 + 300 = 24300 before masking.
            const auto at = (size_t) ((end - kStrayTickFrames + i) & AudioTap::kMask);
            a.feed.tap.ringL[at] = *stray;
            a.feed.tap.ringR[at] = *stray;
        }
    }
    // The tick comes after the overwrite, or the analyser would read the plain sine first.
    a.tick();
}

void addColours (std::vector<double>& out, const std::vector<juce::uint32>& colours)
{
    // Splits each colour into red, green and blue and leaves out alpha. As these are whole
    // numbers, the test's tolerance of 0.01 demands equal channels.
    for (const auto c : colours)
        for (const int shift : { 16, 8, 0 })
            out.push_back ((double) ((c >> shift) & 0xFF));
}

template <typename Widget>
const Widget& as (const VizWidget& w)
{
    // Casting to a reference throws on a wrong type, so a mismatched table entry fails instead of
    // reading another widget's memory.
    return dynamic_cast<const Widget&> (w);
}

// One analyser with its way of being built, read and checked. The readout flattens whatever state
// a burst could linger in to numbers, and must give the same count for both rigs.
struct StrayCase
{
    const char* name;
    // Counted at 60 ticks a second: 6 is a tenth of a second, 240 is four seconds.
    int recoveryTicks; // the analyser's own time: its window, smoothing, hold and fall
    TickedAnalyser::Maker make;
    std::function<std::vector<double> (const VizWidget&)> readout;
    // Returns void because the ASSERT macros need it; a failed one leaves only this function, not
    // the test.
    std::function<void (const VizWidget&)> expectSine; // what the readout shows for the sine alone
};

const StrayCase kStrayCases[] {
    { "oscilloscope", 6, [] (TickedAnalyser& r)
      {
          auto w = std::make_unique<OscilloscopeWidget> (r.feed.tap, r.cpu.board, noCompare());
          w->colorMode = OscilloscopeWidget::kMultiBand; // its band filters keep state across ticks
          return w; },
      [] (const VizWidget& w)
      {
          const auto& scope = as<OscilloscopeWidget> (w);
          std::vector<double> out (scope.midSamples().begin(), scope.midSamples().end());
          addColours (out, scope.sampleColours());
          return out;
      },
      [] (const VizWidget& w)
      {
          const auto& mid = as<OscilloscopeWidget> (w).midSamples();
          // Dereferencing the extremes of an empty range is undefined, so this must come first.
          ASSERT_FALSE (mid.empty());
          const auto peak = std::max (std::abs (*std::min_element (mid.begin(), mid.end())), *std::max_element (mid.begin(), mid.end()));
          // The mid of 0.5 and 0.3 peaks at 0.4.
          EXPECT_NEAR (peak, kSineAmplitude * (1.0f + kSineRightScale) / 2.0f, 0.01f);
      } },
    { "waveform", 60, [] (TickedAnalyser& r)
      { return std::make_unique<WaveformWidget> (r.feed.tap, r.cpu.board, noCompare()); },
      [] (const VizWidget& w)
      {
          const auto& wave = as<WaveformWidget> (w);
          const auto& lane = wave.lane (0);
          // The newest column lies just before the write position. Adding the column count keeps
          // the index from going negative: position 0 gives the last column.
          const auto newest = (size_t) ((wave.writePosition() - 1 + wave.columns()) % wave.columns());
          std::vector<double> out (lane.levels.begin(), lane.levels.end());
          // Only the newest column is read from the history, so one drawn during the burst does
          // not count against the recovery.
          out.push_back (lane.minimums[newest]);
          out.push_back (lane.maximums[newest]);
          addColours (out, { lane.colours[newest] });
          return out;
      },
      [] (const VizWidget& w)
      {
          const auto& wave = as<WaveformWidget> (w);
          const auto newest = (size_t) ((wave.writePosition() - 1 + wave.columns()) % wave.columns());
          // Lane 0 shows the left side at its full 0.5, not the mid's 0.4.
          EXPECT_NEAR (wave.lane (0).maximums[newest], kSineAmplitude, 0.01f);
          EXPECT_NEAR (wave.lane (0).minimums[newest], -kSineAmplitude, 0.01f);
      } },
    { "spectrum", 240, [] (TickedAnalyser& r)
      { return std::make_unique<SpectrumWidget> (r.feed.tap, r.cpu.board, noCompare(), r.clocks()); },
      [] (const VizWidget& w)
      {
          const auto& s = as<SpectrumWidget> (w).spectrum();
          // Both curves are read, since a held peak can outlast the falling level beneath it.
          std::vector<double> out (s.fallDb.begin(), s.fallDb.end());
          out.insert (out.end(), s.peakDb.begin(), s.peakDb.end());
          return out;
      },
      [] (const VizWidget& w)
      {
          const auto& s = as<SpectrumWidget> (w).spectrum();
          const auto bin = s.loudestBin();
          // One bin of tolerance, as 1 kHz need not fall on a bin centre. With a size of 4096, for
          // example, bins are 11.7 Hz wide and both 85 (996 Hz) and 86 (1008 Hz) pass.
          EXPECT_NEAR (bin * 48000.0 / s.size, kSineHz, 48000.0 / s.size);
          EXPECT_GT (s.fallDb[(size_t) bin], -12.0f);
      } },
    { "spectrogram", 60, [] (TickedAnalyser& r)
      { return std::make_unique<SpectrogramWidget> (r.feed.tap); },
      [] (const VizWidget& w)
      {
          // Reads the analysis behind the picture, not its pixels.
          const auto& levels = as<SpectrogramWidget> (w).analysis().levels();
          return std::vector<double> (levels.begin(), levels.end());
      },
      [] (const VizWidget& w)
      {
          const auto& levels = as<SpectrogramWidget> (w).analysis().levels();
          ASSERT_FALSE (levels.empty());
          EXPECT_GT (*std::max_element (levels.begin(), levels.end()), -20.0f);
      } },
    { "vu meter", 240, [] (TickedAnalyser& r)
      { return std::make_unique<VuMeterWidget> (r.feed.tap, r.cpu.board, noCompare()); },
      [] (const VizWidget& w)
      {
          const auto& vu = as<VuMeterWidget> (w);
          std::vector<double> out;
          // Three values a side, six in all; the clip hold is included because a burst may set it
          // off.
          for (const int side : { 0, 1 })
              out.insert (out.end(), { vu.bar (side).level, vu.bar (side).peak, vu.bar (side).clipHold });
          return out;
      },
      [] (const VizWidget& w)
      {
          const auto& vu = as<VuMeterWidget> (w);
          // A sine's RMS is its amplitude over the square root of 2: 0.354, or about -9 dB. The
          // peak below is about -6 dB.
          EXPECT_NEAR (vu.bar (0).level, juce::Decibels::gainToDecibels (kSineAmplitude / std::sqrt (2.0f)), 0.5f);
          EXPECT_NEAR (vu.bar (0).peak, juce::Decibels::gainToDecibels (kSineAmplitude), 0.5f);
      } },
    { "loudness meter", 240, [] (TickedAnalyser& r)
      { return std::make_unique<LoudnessWidget> (r.feed.tap, r.cpu.board, noCompare()); },
      [] (const VizWidget& w)
      {
          using R = LoudnessMeter::Reading;
          const auto& meter = as<LoudnessWidget> (w).meter();
          // The last value is a linear gain, unlike the logarithmic readings before it.
          return std::vector<double> { meter.reading (R::momentary), meter.reading (R::shortTerm), meter.reading (R::rmsFast), meter.reading (R::rmsSlow), meter.samplePeak() };
      },
      [] (const VizWidget& w)
      {
          // Both sides' mean squares: the weighting's gain at 1 kHz makes up for the 0.691.
          const auto both = kSineAmplitude * kSineAmplitude / 2.0 * (1.0 + kSineRightScale * kSineRightScale);
          const auto& meter = as<LoudnessWidget> (w).meter();
          // 0.125 * 1.36 = 0.17, which reads about -7.7.
          EXPECT_NEAR (meter.reading (LoudnessMeter::Reading::momentary), 10.0 * std::log10 (both), 0.1);
          EXPECT_NEAR (meter.samplePeak(), kSineAmplitude, 0.001f);
      } },
    { "stereometer", 60, [] (TickedAnalyser& r)
      { return std::make_unique<StereometerWidget> (r.feed.tap, r.cpu.board, noCompare()); },
      [] (const VizWidget& w)
      {
          const auto& stereo = as<StereometerWidget> (w);
          // Scaling one side does not change the correlation, so the quieter right side still
          // gives 1.
          std::vector<double> out { stereo.correlation(), stereo.envelope() };
          addColours (out, stereo.dotColours());
          return out;
      },
      [] (const VizWidget& w)
      {
          EXPECT_NEAR (as<StereometerWidget> (w).correlation(), 1.0f, 0.01f); // the sides are in phase
      } },
};

struct StrayKind
{
    const char* what;
    float value;
};

// The large finite values break arithmetic further on: 1e38 squared overflows a float, and two of
// -1.73e38 add up to -3.46e38, past its limit of about 3.40e38. The last two lie below the
// smallest normal float, about 1.18e-38.
const StrayKind kStrayKinds[] {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "plus infinity", std::numeric_limits<float>::infinity() },
    { "minus infinity", -std::numeric_limits<float>::infinity() },
    { "1e38", 1.0e38f },
    { "-1.73e38", -1.73e38f },
    { "denormal", 1.0e-40f },
    { "negative denormal", -std::numeric_limits<float>::denorm_min() },
};
} // namespace

// Runs each of the seven analysers against each of the seven values, with a fresh pair of rigs
// every time so nothing carries over.
TEST (AnalyserStraySamples, EachAnalyserRecoversFromABurstWithinItsOwnTime)
{
    // Called once, before the loops, because it empties the folder: inside them it would delete
    // the pictures already written.
    const auto folder = analyserOutput ("stray-samples"); // each analyser after a NaN, to look at
    for (const auto& analyser : kStrayCases)
        for (const auto& kind : kStrayKinds)
        {
            SCOPED_TRACE (std::string (analyser.name) + ", " + kind.what);
            // The twin hears the same, with silence where the burst was.
            TickedAnalyser hit (analyser.make), twin (analyser.make);
            // Half a second of sine first, so the burst meets filters and smoothing already in
            // motion.
            for (int i = 0; i < 30; ++i)
            {
                strayTick (hit);
                strayTick (twin);
            }
            strayTick (hit, kind.value);
            // Zero is a value like the others here, not an absent one, so the twin's frames are
            // overwritten in the same places.
            strayTick (twin, 0.0f);
            for (int i = 0; i < analyser.recoveryTicks; ++i)
            {
                strayTick (hit);
                strayTick (twin);
            }

            // Checks the twin first: two analysers showing nothing would agree as well.
            analyser.expectSine (*twin.widget);
            const auto read = analyser.readout (*hit.widget), expected = analyser.readout (*twin.widget);
            ASSERT_EQ (read.size(), expected.size());
            // Counts the misses to report one figure instead of a failure per value; NaN and
            // infinity count as wrong.
            int wrong = 0;
            for (size_t i = 0; i < read.size(); ++i)
                wrong += std::isfinite (read[i]) && std::abs (read[i] - expected[i]) <= 0.01 ? 0 : 1;
            EXPECT_EQ (wrong, 0) << "of " << read.size() << " values read";
            // One picture per analyser: the file name leaves out the kind, so the others would
            // overwrite it.
            if (std::isnan (kind.value))
                writePicture (analyserImage (*hit.widget), folder.getChildFile (juce::String (analyser.name).replace (" ", "-") + ".png"));
        }
}

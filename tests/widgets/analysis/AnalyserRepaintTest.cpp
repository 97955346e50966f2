// An analyser repaints while what it shows moves, and stops once silence has settled its
// picture: an idle window then paints nothing.

#include "AnalyserTestSupport.h"

#include "support/LookContextParent.h"
#include "support/RepaintCounter.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/SpectrogramWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/StereometerWidget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
constexpr int kTickFrames = 800;   // a sixtieth of a second at 48 kHz
constexpr int kSettleTicks = 900;  // 15 s: the slowest fall (the spectrum's held peaks) ends well before
constexpr int kWatchedTicks = 240; // longer than the spectrogram's ring

/** The shared rig, fed a sine or silence before each tick. */
struct Analyser : TickedAnalyser
{
    using TickedAnalyser::TickedAnalyser;

    void tick (bool sounding)
    {
        if (sounding)
            feed.sine (440.0, kTickFrames, 0.5f, 0.3f);
        else
            feed.constant (0.0f, kTickFrames);
        TickedAnalyser::tick();
    }
};

struct Case
{
    const char* name;
    TickedAnalyser::Maker make;
};

const Case kAnalysers[] {
    { "oscilloscope", [] (TickedAnalyser& a)
      { return std::make_unique<OscilloscopeWidget> (a.feed.tap, a.cpu.board, noCompare()); } },
    { "multi-band oscilloscope", [] (TickedAnalyser& a)
      {
          auto w = std::make_unique<OscilloscopeWidget> (a.feed.tap, a.cpu.board, noCompare());
          w->colorMode = OscilloscopeWidget::kMultiBand;
          return w;
      } },
    { "spectrum", [] (TickedAnalyser& a)
      { return std::make_unique<SpectrumWidget> (a.feed.tap, a.cpu.board, noCompare(), a.clocks()); } },
    { "stereometer", [] (TickedAnalyser& a)
      { return std::make_unique<StereometerWidget> (a.feed.tap, a.cpu.board, noCompare()); } },
    { "spectrogram", [] (TickedAnalyser& a)
      { return std::make_unique<SpectrogramWidget> (a.feed.tap); } },
};

/** The ticks, of `count`, that asked for a repaint. */
int repaintingTicks (Analyser& a, RepaintCounter& repaints, int count, bool sounding)
{
    int ticks = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto before = repaints.count();
        a.tick (sounding);
        ticks += repaints.count() != before ? 1 : 0;
    }
    return ticks;
}
} // namespace

TEST (AnalyserRepaint, SoundRepaintsEveryTickAndSettledSilenceNone)
{
    for (const auto& c : kAnalysers)
    {
        SCOPED_TRACE (c.name);
        Analyser a (c.make);
        RepaintCounter repaints (*a.widget);

        EXPECT_EQ (repaintingTicks (a, repaints, 30, true), 30) << "a sounding signal moves the picture every tick";
        repaintingTicks (a, repaints, kSettleTicks, false);
        EXPECT_EQ (repaintingTicks (a, repaints, kWatchedTicks, false), 0) << "settled silence shows the same picture";
        EXPECT_EQ (repaintingTicks (a, repaints, 1, true), 1) << "the first sound after silence is shown at once";
    }
}

TEST (AnalyserRepaint, TheSpectrogramsSettledPictureIsTheSilentLineEverywhere)
{
    Analyser a ([] (TickedAnalyser& rig)
                { return std::make_unique<SpectrogramWidget> (rig.feed.tap); });
    auto& gram = static_cast<SpectrogramWidget&> (*a.widget);
    for (int i = 0; i < 60; ++i)
        a.tick (true);
    for (int i = 0; i < kSettleTicks; ++i)
        a.tick (false);

    // The skipped lines are the ones already there: every column holds the newest line.
    const auto& image = gram.picture();
    const auto newest = (gram.writePosition() + image.getWidth() - 1) % image.getWidth();
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); y += 7)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), image.getPixelAt (newest, y).getARGB()) << x << ", " << y;
}

TEST (AnalyserRepaint, SettledSilenceReadsNothingUntilSoundOrASettingTheTickDependsOn)
{
    struct Rest
    {
        const char* name;
        TickedAnalyser::Maker make;
        std::function<void (VizWidget&)> changeKey; // a setting the silent tick's work depends on
    };
    const Rest cases[] {
        { "oscilloscope", [] (TickedAnalyser& a)
          { return std::make_unique<OscilloscopeWidget> (a.feed.tap, a.cpu.board, noCompare()); },
          [] (VizWidget& w)
          { static_cast<OscilloscopeWidget&> (w).colorMode = OscilloscopeWidget::kMultiBand; } },
        { "stereometer", [] (TickedAnalyser& a)
          { return std::make_unique<StereometerWidget> (a.feed.tap, a.cpu.board, noCompare()); },
          [] (VizWidget& w)
          { static_cast<StereometerWidget&> (w).dotMode = StereometerWidget::kBalance; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Analyser a (c.make);
        RepaintCounter repaints (*a.widget);
        repaintingTicks (a, repaints, 30, true);
        repaintingTicks (a, repaints, kSettleTicks, false);

        // A sample placed in the ring behind the tap's back, which still reports silence: a tick
        // that read the window would show it.
        const auto behind = [&a]
        {
            const auto newest = (a.feed.tap.writeIndex.load() + AudioTap::kMask) & AudioTap::kMask;
            a.feed.tap.ringL[(size_t) newest] = a.feed.tap.ringR[(size_t) newest] = 0.5f;
        };
        behind();
        EXPECT_EQ (repaintingTicks (a, repaints, 10, false), 0) << "a settled analyser does not read silence";

        c.changeKey (*a.widget);
        behind();
        EXPECT_GT (repaintingTicks (a, repaints, 1, false), 0) << "a setting the tick depends on ends the rest";

        repaintingTicks (a, repaints, kSettleTicks, false);
        EXPECT_EQ (repaintingTicks (a, repaints, 1, true), 1) << "sound ends the rest at once";
    }
}

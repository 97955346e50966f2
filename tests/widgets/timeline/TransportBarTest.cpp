/*
 * Drives a TransportBar with synthetic clicks, timer calls and paints, and checks the effect on a
 * real player, the callbacks, the layout and the pixels. The fixture joins the two: load hands the
 * player a generated file, clickAt acts on the bar, and block advances the player, so time passes
 * only when a test asks for it.
 */
#include "widgets/timeline/TransportBar.h"

#include "engine/midifile/MidiFilePlayer.h"
#include "support/LookContextParent.h"
#include "support/RepaintCounter.h"
#include "support/SmfBuilder.h"
#include "support/TestMouse.h"

#include <gtest/gtest.h>

namespace
{
// At the fixture's 48000 Hz a block lasts 10 ms.
constexpr int kTransportBlock = 480;
constexpr int kTicksPerQuarter = 1000;

/** A real player and a bar on its transport, as the status bar holds them. */
struct TransportFixture
{
    // Declared before the bar, which takes references to its transport; members are destroyed in
    // reverse order, so the player outlives the bar.
    MidiFilePlayer player;
    TransportBar bar { player.transport(), player.transport(), [this]() -> MidiFileSavedControls&
                       {
                           // Counts how often the bar asks for the saved controls, which tells a
                           // saved edit from a plain change.
                           ++savedEdits;
                           return player.transport();
                       } };
    juce::MidiBuffer out, silent;
    int changes = 0, savedEdits = 0;

    TransportFixture()
    {
        out.ensureSize (MidiFilePlayer::kMaxBlockMidiBytes);
        silent.ensureSize (MidiFilePlayer::kMaxSilentMidiBytes);
        player.prepare (48000.0);
        bar.onChange = [this]
        { ++changes; };
        bar.setBounds (0, 0, 320, 30);
    }

    /** A file of one note a second long at 60 BPM (ticks are milliseconds): 75 s with the tail. */
    void load (double seconds = 74.75)
    {
        // May be called again to replace the file. A failed assertion in here ends only this
        // method, not the test that called it.
        Smf::Track t;
        t.tempo (0, 60.0).on (0, 0, 60, 100).off ((std::uint32_t) (seconds * 1000.0), 0, 60).end();
        auto parsed = MidiFileReader::read (Smf::file (1, kTicksPerQuarter, { t }), "bar.mid");
        ASSERT_NE (parsed.schedule, nullptr);
        player.adopt (std::move (parsed.schedule));
    }

    void block()
    {
        out.clear();
        silent.clear();
        player.processBlock (out, silent, kTransportBlock);
    }

    void clickAt (juce::Point<int> p)
    {
        const auto at = p.toFloat();
        // Only the release is sent, with the press position equal to it, so it reads as a click
        // without a drag.
        bar.mouseUp (mouseEventOn (bar, at, {}, at));
    }

    bool playing() const { return player.transport().playing.load(); }
    bool looping() const { return player.transport().loop.load(); }
};
} // namespace

TEST (TransportBar, MmssTruncatesAndPadsAndShowsNothingOddAsZero)
{
    // Minutes aren't folded into hours, so 3600 s reads 60:00, and a fraction is dropped even just
    // below the next second.
    const std::pair<double, const char*> cases[] {
        { 75.9, "1:15" },
        { 3600.0, "60:00" },
        { -3.0, "0:00" },
        { 125.0, "2:05" },
        { 0.0, "0:00" },
        { 59.999, "0:59" },
        { std::nan (""), "0:00" },
        { std::numeric_limits<double>::infinity(), "0:00" },
    };
    for (const auto& [seconds, text] : cases)
    {
        SCOPED_TRACE (seconds);
        EXPECT_EQ (TransportBar::mmss (seconds), text);
    }
}

TEST (TransportBar, ClicksDoNothingWithoutAFile)
{
    TransportFixture f;
    f.clickAt (f.bar.playBounds().getCentre());
    f.clickAt (f.bar.loopBounds().getCentre());
    EXPECT_FALSE (f.playing());
    EXPECT_FALSE (f.looping());
    EXPECT_EQ (f.changes, 0);
    EXPECT_EQ (f.savedEdits, 0);
}

TEST (TransportBar, PlayAtTheStartRunsTheCountInAndResumingDoesNot)
{
    TransportFixture f;
    f.load();
    // Set before the click, because starting from the beginning is what makes use of it.
    f.player.transport().countIn = 2.0;
    f.clickAt (f.bar.playBounds().getCentre());
    ASSERT_TRUE (f.playing());
    EXPECT_EQ (f.changes, 1);
    f.block();
    EXPECT_LT (f.player.playPosition(), 0.0); // counting in, before the file's start

    // Run past the start, pause, and play again: no count-in from there.
    for (int i = 0; i < 300; ++i)
        f.block();
    // By now 301 blocks have run, 3.01 s in all. Without this check the second start could still
    // be one from the beginning.
    ASSERT_GT (f.player.published().displayPosition.load(), 0.5);
    f.clickAt (f.bar.playBounds().getCentre());
    EXPECT_FALSE (f.playing());
    f.clickAt (f.bar.playBounds().getCentre());
    EXPECT_TRUE (f.playing());
    const double before = f.player.playPosition();
    f.block();
    EXPECT_GT (f.player.playPosition(), before);
    // Play, pause and play again each report one change.
    EXPECT_EQ (f.changes, 3);
}

TEST (TransportBar, TheLoopSwitchIsASavedControl)
{
    TransportFixture f;
    f.load();
    f.clickAt (f.bar.loopBounds().getCentre());
    EXPECT_TRUE (f.looping());
    EXPECT_EQ (f.savedEdits, 1);
    f.clickAt (f.bar.loopBounds().getCentre());
    EXPECT_FALSE (f.looping());
    // A click between the items changes nothing.
    f.clickAt ({ f.bar.timeBounds().getCentreX(), 2 });
    // Still the two from the loop clicks.
    EXPECT_EQ (f.changes, 2);
    EXPECT_FALSE (f.playing());
}

TEST (TransportBar, ThePlayButtonAndTheLoopSwitchSayWhatAClickDoesInTheirTips)
{
    TransportFixture f;
    f.load();
    EXPECT_EQ (f.bar.tipAt (f.bar.loopBounds().getCentre()), "Loop the MIDI file");
    EXPECT_EQ (f.bar.tipAt (f.bar.playBounds().getCentre()), "Play the MIDI file");
    EXPECT_EQ (f.bar.tipAt ({ f.bar.timeBounds().getCentreX(), 2 }), juce::String());

    f.clickAt (f.bar.loopBounds().getCentre());
    EXPECT_EQ (f.bar.tipAt (f.bar.loopBounds().getCentre()), "Looping: click to play the file once");
}

TEST (TransportBar, NarrowingDropsTheLoopSwitchFirst)
{
    TransportFixture f;
    // Taken for the same height of 30 that setSize uses below, so the widths built from these
    // metrics match the bar's own layout.
    const auto m = f.bar.computeMetrics (30);
    const int full = m.naturalWidth();
    struct Case
    {
        int width;
        bool loop;
        int timeWidth;
    };
    // One pixel below the full width the switch goes, and the time keeps its whole width thanks to
    // the freed room. After that the time shrinks: padding, button and gap plus 20 leave it 20,
    // and without the gap it gets 0, while the play button stays.
    const Case cases[] { { full + 40, true, m.timeWidth }, { full, true, m.timeWidth }, { full - 1, false, m.timeWidth }, { 2 * m.pad + m.buttonWidth + m.gap + 20, false, 20 }, { 2 * m.pad + m.buttonWidth, false, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        f.bar.setSize (c.width, 30);
        EXPECT_EQ (! f.bar.loopBounds().isEmpty(), c.loop);
        EXPECT_EQ (f.bar.timeBounds().getWidth(), c.timeWidth);
        EXPECT_FALSE (f.bar.playBounds().isEmpty());
    }
}

TEST (TransportBar, LoopLabelIsDarkOnALightAccent)
{
    // The yellow and white accents take the dark label, the red and blue ones the white, so the
    // change-over has to lie between them.
    EXPECT_EQ (TransportBar::loopLabelColour (juce::Colour (0xFFFFE066)), juce::Colour (0xFF16161A));
    EXPECT_EQ (TransportBar::loopLabelColour (juce::Colour (0xFFFFFFFF)), juce::Colour (0xFF16161A));
    EXPECT_EQ (TransportBar::loopLabelColour (juce::Colour (0xFFFF5B5B)), juce::Colours::white);
    EXPECT_EQ (TransportBar::loopLabelColour (juce::Colour (0xFF3A5BFF)), juce::Colours::white);
}

TEST (TransportBar, TheTimerRepaintsForALoadAndTheLengthNotWhenIdle)
{
    TransportFixture f;
    f.bar.setVisible (true);
    // Takes up the initial state before counting starts, so the three idle calls have nothing new
    // to show.
    f.bar.timerCallback();
    RepaintCounter repaints (f.bar);
    for (int i = 0; i < 3; ++i)
        f.bar.timerCallback();
    EXPECT_EQ (repaints.count(), 0);

    // A file loaded while stopped: the icon brightens and the length shows at once.
    f.load();
    f.bar.timerCallback();
    EXPECT_EQ (repaints.count(), 1);

    // Another file of another length, still stopped at 0:00.
    f.load (10.0);
    f.bar.timerCallback();
    // The position is the same as before, so the shorter length alone has to cause this repaint;
    // the call after it finds nothing changed.
    EXPECT_EQ (repaints.count(), 2);
    f.bar.timerCallback();
    EXPECT_EQ (repaints.count(), 2);
}

TEST (TransportBar, WithoutAFileTheIconAndTimeAreDimAndALoadedFileIsBright)
{
    TransportFixture f;
    LookContextParent parent (f.bar);
    parent.setBounds (f.bar.getBounds());
    const auto& theme = parent.context.theme();

    // Paints afresh on a clear image at each call, so the pixel holds the icon's colour unmixed
    // and can be compared exactly.
    const auto inkAt = [&f]
    {
        juce::Image image (juce::Image::ARGB, f.bar.getWidth(), f.bar.getHeight(), true);
        juce::Graphics g (image);
        f.bar.paintEntireComponent (g, false);
        // The play triangle's middle, where the icon is solid.
        const auto c = f.bar.playBounds().getCentre();
        return image.getPixelAt (c.x, c.y);
    };
    EXPECT_EQ (inkAt().getARGB(), theme.textTertiary);
    f.load();
    EXPECT_EQ (inkAt().getARGB(), theme.textPrimary);
}

TEST (TransportBar, TheLengthShowsWholeWhereItFitsAndNotAtAllWhereItDoesNot)
{
    TransportFixture f;
    LookContextParent parent (f.bar);
    f.load(); // 75 s: "00:00" then a faint " / 01:15"
    const auto faint = juce::Colour (parent.context.theme().textFaint);
    // The search below accepts ink within 0.08 of the faint brightness. This gap keeps the bright
    // digits of the time from being taken for the length.
    ASSERT_GT (juce::Colour (parent.context.theme().textPrimary).getBrightness(), faint.getBrightness() + 0.3f);

    // The last column, from the time cell's left, holding the length's faint ink; -1 for none.
    // Over a clear image even a glyph's soft edge keeps its ink's colour.
    const auto faintEnd = [&]
    {
        parent.setBounds (f.bar.getBounds());
        juce::Image image (juce::Image::ARGB, f.bar.getWidth(), f.bar.getHeight(), true);
        juce::Graphics g (image);
        f.bar.paintEntireComponent (g, false);
        const auto time = f.bar.timeBounds();
        int last = -1;
        for (int y = time.getY(); y < time.getBottom(); ++y)
            for (int x = time.getX(); x < time.getRight(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 40 && std::abs (p.getBrightness() - faint.getBrightness()) < 0.08f)
                    last = std::max (last, x - time.getX());
        return last;
    };

    f.bar.setSize (320, 30);
    const int whole = faintEnd();
    ASSERT_GT (whole, 0) << "a wide bar shows the length";

    // Narrowing: the length stays whole until it no longer fits, then goes at once; the time
    // still shows for a while after it.
    bool timeWithoutLength = false;
    // The trace names the width at which a check fails. Every width must give either the same end
    // as the wide bar or no faint ink at all.
    for (int width = 320; width > 40; width -= 2)
    {
        SCOPED_TRACE (width);
        f.bar.setSize (width, 30);
        const int end = faintEnd();
        if (end >= 0)
            EXPECT_EQ (end, whole) << "never cut or shortened";
        else
            timeWithoutLength = timeWithoutLength || f.bar.timeBounds().getWidth() > 0;
    }
    EXPECT_TRUE (timeWithoutLength);
}

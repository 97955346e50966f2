/*
 * Drives a StatusBarFeed by hand, one call per frame, and reads the outcome from the public fields
 * of the StatusBar it was built on. Notes enter through the processor's note state and the sustain
 * switch through processor.play(), and update carries both to the bar; stored choices arrive
 * through configure.
 */
#include "window/chrome/StatusBarFeed.h"

#include "EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/StatusBar.h"

namespace
{
class StatusBarFeedTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ProcessorProbe::noteState (processor).prepare();
        bar.setSize (900, 48);
    }

    /** One audio block in which a note starts. */
    void playNote (int note)
    {
        // One buffer goes through both passes of the block, firstPass before afterMerge, on the
        // note state that SetUp prepared.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        auto& notes = ProcessorProbe::noteState (processor);
        notes.firstPass (midi);
        notes.afterMerge (midi, true, keyboard, 256);
    }

    /** Frames of the given length run until the MIDI light goes out; the frames it was lit. */
    int framesLit (double units)
    {
        // The update that finds the light out is not counted. At 2 units a frame the 9 units run
        // 7, 5, 3, 1 and then out, so 4. The cap of 100 makes a light that stays on fail instead
        // of hanging the test.
        int lit = 0;
        for (int frame = 0; frame < 100; ++frame)
        {
            feed.update (units, false);
            if (! bar.midiActive)
                return lit;
            ++lit;
        }
        return lit;
    }

    AudioPluginAudioProcessor processor;
    juce::MidiKeyboardState keyboard;
    StatusBar bar;
    // Must stay last: it is built from the bar and the processor above it, and members are made in
    // the order they are declared.
    StatusBarFeed feed { bar, processor.play(), processor.midiFile() };
};
} // namespace

TEST_F (StatusBarFeedTest, TheMidiLightStaysLitForNineFrameUnitsFromTheFrameThatSawANote)
{
    struct Case
    {
        double units;
        int lit;
    };
    // The frame that sees the note counts: 9 units minus that frame's, then down to zero.
    const Case cases[] { { 1.0, 8 }, { 2.0, 4 }, { 0.5, 17 }, { 9.0, 0 }, { 10.0, 0 } };
    int note = 60;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.units);
        playNote (note++);
        EXPECT_EQ (framesLit (c.units), c.lit);
    }

    feed.update (1.0, false);
    EXPECT_FALSE (bar.midiActive) << "no new note, no light";
}

TEST_F (StatusBarFeedTest, ANewNoteWhileLitStartsTheFlashAgain)
{
    playNote (60);
    // Six frames use 6 of the 9 units, so without a restart only 2 more lit frames would follow;
    // the 8 below proves a full flash.
    for (int frame = 0; frame < 6; ++frame)
        feed.update (1.0, false);
    ASSERT_TRUE (bar.midiActive);

    playNote (62);
    EXPECT_EQ (framesLit (1.0), 8);
}

TEST_F (StatusBarFeedTest, TheSustainSwitchShowsAsTheAudioThreadHasIt)
{
    for (const bool on : { true, false, true })
    {
        processor.play().setSustain (on);
        feed.update (1.0, false);
        EXPECT_EQ (bar.sustainLatched, on);
    }
}

TEST_F (StatusBarFeedTest, TheStoredSettingsShowWhenConfigured)
{
    Settings settings;
    auto& ui = UiSettings::of (settings);
    ui.window.statusBarItem[StatusBar::midiItem] = false;
    ui.chords.noteNames = NoteNameStyle::syllablesDoTi;
    ui.takes.recordFormat = RecordFormat::video;

    feed.configure (settings, 30);
    EXPECT_FALSE (bar.itemShown[StatusBar::midiItem]);
    EXPECT_TRUE (bar.itemShown[0]);
    EXPECT_EQ (bar.keySpelling, 2);
    EXPECT_EQ (bar.clipSeconds, 30);
    EXPECT_EQ (bar.recordFormat, bar.videoAvailable ? RecordFormat::video : RecordFormat::audio) << "video shows as audio where takes cannot be video";
    EXPECT_EQ (bar.recordControl.recordFormat, bar.recordFormat);

    // ui refers into settings, so the change is there for the next configure.
    ui.takes.recordFormat = RecordFormat::midi;
    feed.configure (settings, 30);
    EXPECT_EQ (bar.recordFormat, RecordFormat::midi);
    EXPECT_EQ (bar.recordControl.recordFormat, RecordFormat::midi);
}

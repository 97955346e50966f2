/*
 * Checks the status bar's layout, notes, seek strip, menus and repainting without a running
 * application. The fixture gives the bar two plain components of fixed width as metronome and
 * transport bars, and the transport of a real MidiFilePlayer. A test sets a size or calls a
 * handler such as onClick, mouseDown or timerCallback directly, then reads the resulting bounds,
 * texts and flags. Expected widths are summed from the bar's own fonts and buttons, so they hold
 * whatever font is installed. Only the test that opens menus has to pump the message loop.
 */
#include "WindowTestSupport.h"

#include "engine/midifile/MidiFilePlayer.h"
#include "music/NoteNames.h"
#include "music/StaffNotation.h"
#include "support/LookContextParent.h"
#include "support/SmfBuilder.h"
#include "window/chrome/StatusBar.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>

namespace
{
using LookTestSupport::mouseAt;

// The width callbacks in SetUp return these whatever they are asked, so the slots of both bars are
// known exactly in the sums below.
constexpr int kMetronomeWidth = 120;
constexpr int kTransportWidth = 180;
// One character, although three bytes in UTF-8, so substring (1) takes it off a shortened note.
const juce::String kEllipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

class StatusBarTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        bar = std::make_unique<StatusBar>();
        bar->setMetronomeBar (std::make_unique<juce::Component>(), [] (int)
                              { return kMetronomeWidth; });
        bar->setTransportBar (std::make_unique<juce::Component>(), [] (int)
                              { return kTransportWidth; });
        // The bar only borrows the transport. The seek strip needs both this pointer and
        // fileShown; tests clear one or the other to make it go.
        bar->player = &player.transport();
        bar->fileShown = true;
    }

    /** A 4 s file of one note a second, 60 bpm, 4/4. */
    void loadFile()
    {
        // Times are ticks since the previous event, at 1000 ticks a beat and one beat a second.
        // Each note lasts 900 ticks and the next starts 100 later, at 1000, 2000 and 3000; the
        // last ends at 3900 and the closing 100 brings the file to 4000 ticks, 4 s.
        Smf::Track t;
        t.tempo (0, 60);
        for (int i = 0; i < 4; ++i)
            t.on (i == 0 ? 0 : 100, 0, 60 + i, 90).off (900, 0, 60 + i);
        t.end (100);
        juce::String error;
        MidiFilePlayer::MetronomeTempo metronome { 60.0, 4, 4 };
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller
        // checks the published length again before going on.
        ASSERT_TRUE (player.load (Smf::save (Smf::file (1, 1000, { t }), "bar.mid"), error, host, MidiFilePlayer::TempoSync::keepMetronome, metronome)) << error;
        player.prepare (48000.0);
    }

    // Runs the player for 480 samples, 10 ms at the 48000 Hz that loadFile prepares. Seeks asked
    // for by the bar show in the published position after such a block.
    void block()
    {
        juce::MidiBuffer out, silent;
        player.processBlock (out, silent, 480);
    }

    int width (const juce::Font& f, const juce::String& s) const { return f.getStringWidth (s); }

    juce::AudioProcessorGraph host;
    MidiFilePlayer player;
    // Declared after the player, so it is destroyed first and its pointer to the transport does
    // not outlive the player.
    std::unique_ptr<StatusBar> bar;
};

TEST_F (StatusBarTest, OptionalItemsDropInOrderAsTheBarNarrows)
{
    // Each slot is the item's own width plus the 8 px gap that follows it. The MIDI slot is its
    // text plus 23 and that gap, the key slot its two texts plus 14 and the gap.
    const int rec = bar->recordControl.getIdealWidth() + 8;
    const int grab = bar->grabButton.getIdealWidth() + 8;
    const int sus = bar->sustainButton.getIdealWidth() + 8;
    const int midiText = width (bar->itemFont(), "MIDI in");
    const int midi = midiText + 31;
    const int key = width (bar->itemFont(), "Key") + width (bar->keyNameFont(), NoteNames::keyNameSpelledOut (0, 0)) + 22;
    const int met = kMetronomeWidth + 8, trans = kTransportWidth + 8;
    // The width at which everything just fits. The last 16 px are the room around the divider,
    // which stands in their middle.
    const int all = rec + trans + met + grab + midi + sus + key + 16;

    struct Case
    {
        int available;
        bool met, grab, midi, sus, key;
    };
    // Items leave in the order metronome, grab, MIDI, sustain, key, each one pixel below the width
    // that the remaining ones need. At all - 1 the metronome goes, which frees its whole slot, so
    // nothing more happens until all - met - 1, where grab goes too. The record control and the
    // transport stay even at 0.
    const Case cases[] = {
        { all + 40, true, true, true, true, true },
        { all, true, true, true, true, true },
        { all - 1, false, true, true, true, true },
        { all - met, false, true, true, true, true },
        { all - met - 1, false, false, true, true, true },
        { all - met - grab - 1, false, false, false, true, true },
        { all - met - grab - midi - 1, false, false, false, false, true },
        { all - met - grab - midi - sus - 1, false, false, false, false, false },
        { 60, false, false, false, false, false },
        { 0, false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        // The cases count the room between the margins, which are 12 px on each side.
        const int w = c.available + 24;
        bar->setSize (w, 40);
        SCOPED_TRACE (w);
        EXPECT_TRUE (bar->recordControl.isVisible());
        EXPECT_TRUE (bar->transportBar->isVisible());
        EXPECT_EQ (bar->metronomeBar->isVisible(), c.met);
        EXPECT_EQ (bar->grabButton.isVisible(), c.grab);
        EXPECT_EQ (! bar->midiArea.isEmpty(), c.midi);
        EXPECT_EQ (bar->sustainButton.isVisible(), c.sus);
        EXPECT_EQ (! bar->keyArea.isEmpty(), c.key);
        EXPECT_EQ (bar->recordControl.getWidth(), rec - 8) << "a squeezed control keeps its ideal width";

        // Row below the 6 px seek strip: 34 tall; buttons 28 tall centred in it.
        EXPECT_EQ (bar->scrubStrip, juce::Rectangle<int> (0, 0, w, 6));
        // The 28 px buttons have 34 - 28 = 6 px to spare in the row, 3 above and 3 below.
        EXPECT_EQ (bar->recordControl.getY(), 6 + 3);
        // The key is set against the right margin, so its place does not depend on what stands to
        // its left.
        if (c.key)
        {
            EXPECT_EQ (bar->keyArea.getRight(), w - 12);
            EXPECT_EQ (bar->keyArea.getWidth(), key - 8);
        }
        // This limit is the record and transport slots plus 32. The last case that drops an item
        // still has those slots plus 16 plus the key's slot less one, and the key's slot is more
        // than 22, so it is checked; only the widths 60 and 0 are passed over.
        if (c.available < all - met - grab - midi - sus - key + 16)
            continue; // squeezed: the slots no longer hold their natural widths

        // Walks the row from the left margin: record, grab, divider, sustain, MIDI, metronome,
        // transport. This is the order of places, which differs from the order in which items drop
        // out. An item that is not shown adds nothing to x, so those after it must have closed up.
        int x = 12;
        EXPECT_EQ (bar->recordControl.getX(), x);
        x += rec;
        if (c.grab)
        {
            EXPECT_EQ (bar->grabButton.getX(), x);
            x += grab;
        }
        EXPECT_EQ (bar->dividerX, x + 8);
        x += 16;
        if (c.sus)
        {
            EXPECT_EQ (bar->sustainButton.getX(), x);
            x += sus;
        }
        if (c.midi)
        {
            EXPECT_EQ (bar->midiArea, juce::Rectangle<int> (x, 6, midiText + 23, 34));
            x += midiText + 23 + 8;
        }
        if (c.met)
        {
            // The metronome bar is 32 px tall and the transport bar 30, so centring in the 34 px
            // row puts them 1 and 2 px below its top.
            EXPECT_EQ (bar->metronomeBar->getBounds(), juce::Rectangle<int> (x, 6 + 1, kMetronomeWidth, 32));
            x += met;
        }
        EXPECT_EQ (bar->transportBar->getBounds(), juce::Rectangle<int> (x, 6 + 2, kTransportWidth, 30));
    }
}

TEST_F (StatusBarTest, ItemsSwitchedOffOrMissingTakeNoSpace)
{
    // Without a file there is no strip, and the transport goes with it. The row is then the full
    // 40 px, so the record control sits at (40 - 28) / 2 = 6 instead of 9.
    bar->fileShown = false;
    bar->setItemShown (StatusBar::grabItem, false);
    bar->setItemShown (StatusBar::sustainItem, false);
    bar->setSize (1200, 40);
    EXPECT_TRUE (bar->scrubStrip.isEmpty());
    EXPECT_FALSE (bar->transportBar->isVisible());
    EXPECT_FALSE (bar->grabButton.isVisible());
    EXPECT_EQ (bar->recordControl.getY(), (40 - 28) / 2);
    // With grab off the divider follows the record control directly, and with sustain off the MIDI
    // text is the first item after the divider's 16 px.
    const int afterRecord = 12 + bar->recordControl.getWidth() + 8;
    EXPECT_EQ (bar->dividerX, afterRecord + 8);
    EXPECT_EQ (bar->midiArea.getX(), afterRecord + 16);

    // Both bars can be taken away again, with no component and no width callback. The bar lays
    // itself out on these calls, since no setSize comes before the next check.
    bar->setMetronomeBar (nullptr, nullptr);
    bar->setTransportBar (nullptr, nullptr);
    bar->setItemShown (StatusBar::midiItem, false);
    EXPECT_EQ (bar->dividerX, -1) << "nothing after the record control to divide from";
    bar->setItemShown (StatusBar::recordItem, false);
    EXPECT_FALSE (bar->recordControl.isVisible());
    bar->setItemShown (99, false); // out of range: ignored
}

TEST_F (StatusBarTest, ALongPathIsShortenedFromTheFrontByWholeCharacters)
{
    // Only the record control is left, so the room for the note can be worked out from two button
    // widths.
    for (int i = 0; i < StatusBar::kItemCount; ++i)
        bar->itemShown[(size_t) i] = i == StatusBar::recordItem;
    bar->fileShown = false;
    const int w = 700;
    bar->setSize (w, 40);

    // Characters of two and three bytes in UTF-8, so a cut made by bytes instead of characters
    // would leave broken text.
    juce::String path ("/home/");
    for (int i = 0; i < 12; ++i)
        path << juce::String (juce::CharPointer_UTF8 ("\xc3\xbc\xe9\x9f\xb3\xe6\xa5\xbd-")) << i << "/";
    path << juce::String (juce::CharPointer_UTF8 ("take-\xc3\x9f.wav"));
    const juce::File file (path);
    bar->showSavedMessage (file, 0);

    // The room left after the margins and the record slot, then less 8 px before the note and the
    // reveal button with its own gap.
    const int a = w - 24 - (bar->recordControl.getIdealWidth() + 8);
    const int avail = (a - 8) - (bar->revealButton.getIdealWidth() + 8);
    const auto font = bar->noteFont();
    ASSERT_GT (width (font, bar->noteText), avail) << "the path must not fit for this test";

    // A shortened note is the ellipsis followed by the end of the full text, which keeps the file
    // name, the part that tells takes apart.
    const auto shown = bar->shownNote;
    ASSERT_TRUE (shown.startsWith (kEllipsis));
    const auto rest = shown.substring (1);
    EXPECT_TRUE (bar->noteText.endsWith (rest));
    EXPECT_TRUE (rest.endsWith (juce::CharPointer_UTF8 ("take-\xc3\x9f.wav")));
    EXPECT_LE (width (font, shown), avail);
    // The tail with one more character in front: for a text of 50 characters and a tail of 20 it
    // starts at 29 and has 21. That it is too wide proves that the longest possible tail was
    // shown.
    const auto oneMore = bar->noteText.substring (bar->noteText.length() - rest.length() - 1);
    EXPECT_GT (width (font, kEllipsis + oneMore), avail) << "no more than needed was dropped";
    // A character split in two by the cut would make the text invalid UTF-8. The second argument
    // is only an upper limit on the bytes read.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (shown.toRawUTF8(), 1 << 20));

    EXPECT_TRUE (bar->revealButton.isVisible());
    EXPECT_EQ (bar->revealButton.getX(), bar->noteArea.getRight() + 8);
}

TEST_F (StatusBarTest, AGrabOfThreeFilesShowsTheNoteWithStemsUntilItsTimeIsUp)
{
    auto folder = juce::File::createTempFile ("status");
    folder.createDirectory();
    juce::Array<juce::File> files;
    // The files have to exist on disk, because a grab is only reported when its first file does.
    // Their content does not matter here.
    for (auto name : { "a.wav", "b.wav", "c.wav" })
    {
        files.add (folder.getChildFile (name));
        files.getLast().replaceWithText ("RIFF");
    }
    juce::Array<juce::File> reported;
    // Captures the list by reference, so the later changes to files are what the next click gets.
    bar->onGrabClip = [&]
    { return files; };
    bar->onClipGrabbed = [&] (juce::Array<juce::File> f)
    { reported = f; };
    bar->setSize (1600, 40);

    bar->grabButton.onClick();
    // The note names the first file and counts the others: three files give +2 stems.
    EXPECT_EQ (bar->noteText, "Saved to " + files[0].getFullPathName() + " +2 stems");
    EXPECT_EQ (bar->shownNote, bar->noteText);
    EXPECT_EQ (bar->savedFile, files[0].getFullPathName());
    EXPECT_EQ (reported, files);
    EXPECT_TRUE (bar->revealButton.isVisible());
    EXPECT_TRUE (bar->isTimerRunning());
    EXPECT_EQ (bar->getTimerInterval(), 8000);

    // Called by hand instead of waiting out the 8 seconds. It must clear the text, the saved path
    // and the button together and stop the timer.
    bar->timerCallback();
    EXPECT_TRUE (bar->noteText.isEmpty());
    EXPECT_TRUE (bar->shownNote.isEmpty());
    EXPECT_TRUE (bar->savedFile.isEmpty());
    EXPECT_FALSE (bar->revealButton.isVisible());
    EXPECT_FALSE (bar->isTimerRunning());

    // A grab whose first file does not exist (nothing recorded yet) shows nothing.
    reported.clear();
    // Only the first file decides: b.wav and c.wav still exist, yet no note appears and
    // onClipGrabbed is not called. An empty list ends the same way.
    files.set (0, folder.getChildFile ("none.wav"));
    bar->grabButton.onClick();
    EXPECT_TRUE (bar->noteText.isEmpty());
    EXPECT_TRUE (reported.isEmpty());
    files.clear();
    bar->grabButton.onClick();
    EXPECT_TRUE (reported.isEmpty());

    // A plain note has no reveal button; an empty path changes nothing.
    bar->showNote ("Metronome off");
    EXPECT_EQ (bar->shownNote, "Metronome off");
    EXPECT_FALSE (bar->revealButton.isVisible());
    bar->showSavedMessage (juce::File(), 3);
    EXPECT_EQ (bar->noteText, "Metronome off");
    folder.deleteRecursively();
}

// The standing note belongs to a state, not to a timer: it stays until setNoAudioDevice reports
// another state, and it carries the button that opens the audio settings.
TEST_F (StatusBarTest, WithoutAnAudioDeviceAStandingNoteOffersTheAudioSettings)
{
    int opened = 0;
    bar->onAudioSettings = [&]
    { ++opened; };
    bar->setSize (1600, 40);
    EXPECT_TRUE (bar->shownNote.isEmpty());

    bar->setNoAudioDevice (DeviceRunning::no);
    EXPECT_EQ (bar->shownNote, StatusBar::kNoAudioDeviceNote);
    ASSERT_TRUE (bar->audioSettingsButton.isVisible());
    EXPECT_TRUE (bar->getLocalBounds().contains (bar->audioSettingsButton.getBounds()));
    bar->audioSettingsButton.onClick();
    EXPECT_EQ (opened, 1);

    // A timed note shows over it; when its time is up the standing note returns.
    bar->showNote ("Metronome off");
    EXPECT_EQ (bar->shownNote, "Metronome off");
    EXPECT_FALSE (bar->audioSettingsButton.isVisible());
    bar->timerCallback();
    EXPECT_EQ (bar->shownNote, StatusBar::kNoAudioDeviceNote);
    EXPECT_TRUE (bar->audioSettingsButton.isVisible());

    // A JACK server that went away says so in its own words, and its return clears the note.
    bar->setNoAudioDevice (DeviceRunning::serverAway);
    EXPECT_EQ (bar->shownNote, StatusBar::kServerAwayNote);
    EXPECT_TRUE (bar->audioSettingsButton.isVisible());

    // A running device leaves nothing standing, so the note and its button go at once, with no
    // timer involved.
    bar->setNoAudioDevice (DeviceRunning::yes);
    EXPECT_TRUE (bar->shownNote.isEmpty());
    EXPECT_FALSE (bar->audioSettingsButton.isVisible());
}

// When a note finds no room among the items, the bar drops to the record control, the transport
// and the note. If that is still too narrow, the text is kept but not shown.
TEST_F (StatusBarTest, ANoteThatDoesNotFitFallsBackToTheReducedForm)
{
    const int rec = bar->recordControl.getIdealWidth() + 8;
    bar->setSize (900, 40);
    bar->showSavedMessage (juce::File ("/tmp/takes/take-001.wav"), 0);
    // Fonts decide whether 900 px is enough, so two outcomes are accepted: no note yet, or a note
    // in the reduced form, which has no grab button.
    ASSERT_TRUE (bar->shownNote.isEmpty() || ! bar->grabButton.isVisible());

    // All items fit exactly, leaving nothing for the note: the reduced form shows it.
    const int all = rec + kTransportWidth + 8 + kMetronomeWidth + 8 + bar->grabButton.getIdealWidth() + 8
                    + width (bar->itemFont(), "MIDI in") + 31 + bar->sustainButton.getIdealWidth() + 8
                    + width (bar->itemFont(), "Key") + width (bar->keyNameFont(), NoteNames::keyNameSpelledOut (0, 0)) + 22 + 16;
    // The same sum as in the test of dropping items, plus the two margins. Every item would fit to
    // the pixel, so the note can only appear if items give way.
    bar->setSize (all + 24, 40);
    EXPECT_FALSE (bar->grabButton.isVisible());
    EXPECT_FALSE (bar->sustainButton.isVisible());
    EXPECT_FALSE (bar->metronomeBar->isVisible());
    EXPECT_TRUE (bar->midiArea.isEmpty());
    EXPECT_TRUE (bar->keyArea.isEmpty());
    EXPECT_EQ (bar->dividerX, -1);
    EXPECT_TRUE (bar->transportBar->isVisible());
    // There is no divider in this form, so the transport starts where the record slot ends,
    // without the usual 16 px between them.
    EXPECT_EQ (bar->transportBar->getX(), 12 + rec);
    EXPECT_EQ (bar->shownNote, bar->noteText);
    // The note begins 4 px after the transport's slot, which is its 180 px and the gap of 8.
    EXPECT_EQ (bar->noteArea.getX(), 12 + rec + kTransportWidth + 8 + 4);

    // Too narrow even for that: no note at all, and nothing else is lost.
    bar->setSize (rec + kTransportWidth + 8 + 24 + 60, 40);
    EXPECT_TRUE (bar->shownNote.isEmpty());
    EXPECT_FALSE (bar->revealButton.isVisible());
    EXPECT_TRUE (bar->recordControl.isVisible());
    EXPECT_EQ (bar->noteText, "Saved to /tmp/takes/take-001.wav") << "the note waits for room";
}

// Follows a drag on the seek strip through the real player: the press pauses and seeks, each move
// seeks again, and the release leaves the player paused at the last place.
TEST_F (StatusBarTest, ScrubbingSeeksARealPlayerAndLeavesItPaused)
{
    loadFile();
    ASSERT_GT (player.published().lengthSeconds.load(), 3.0);
    const double length = player.published().lengthSeconds.load();
    bar->setSize (1000, 40);
    ASSERT_EQ (bar->scrubStrip, juce::Rectangle<int> (0, 0, 1000, 6));

    struct Case
    {
        float y;
        bool scrubs;
    };
    // The strip is 6 px tall but takes presses down to y = 10, which makes it easier to hit; at 11
    // the press is no longer a scrub and playback goes on.
    for (const auto& c : { Case { 0.0f, true }, Case { 6.0f, true }, Case { 10.0f, true }, Case { 11.0f, false }, Case { 30.0f, false } })
    {
        // Set again for each case, because a press that scrubs stops playback.
        player.transport().playing = true;
        bar->mouseDown (mouseAt (*bar, { 250.0f, c.y }));
        EXPECT_EQ (bar->scrubbing, c.scrubs) << c.y;
        EXPECT_EQ (player.transport().playing.load(), ! c.scrubs) << c.y;
        bar->mouseUp (mouseAt (*bar, { 250.0f, c.y }));
        EXPECT_FALSE (bar->scrubbing);
    }

    player.transport().start();
    block();
    // The pointer's share of the width becomes the share of the file: 500 of 1000 px is half, 2 s
    // into a file of 4 s. The target is set at once, but the published position only moves with
    // the next block.
    bar->mouseDown (mouseAt (*bar, { 500.0f, 2.0f }));
    EXPECT_TRUE (player.transport().silentChase.load());
    EXPECT_FALSE (player.transport().playing.load());
    EXPECT_NEAR (player.transport().seekTarget.load(), length * 0.5, 1e-9);
    block();
    EXPECT_NEAR (player.published().displayPosition.load(), length * 0.5, 0.02);

    // A drag may leave the bar. 1300 px would be 1.3 times the length and -40 a negative time, so
    // both are held to the file's ends.
    bar->mouseDrag (mouseAt (*bar, { 1300.0f, 2.0f }, juce::Point<float> (500.0f, 2.0f)));
    EXPECT_DOUBLE_EQ (player.transport().seekTarget.load(), length) << "clamped to the end";
    bar->mouseDrag (mouseAt (*bar, { -40.0f, 2.0f }, juce::Point<float> (500.0f, 2.0f)));
    EXPECT_DOUBLE_EQ (player.transport().seekTarget.load(), 0.0) << "never negative";
    bar->mouseDrag (mouseAt (*bar, { 750.0f, 2.0f }, juce::Point<float> (500.0f, 2.0f)));
    block();

    bar->mouseUp (mouseAt (*bar, { 750.0f, 2.0f }, juce::Point<float> (500.0f, 2.0f)));
    // The release ends the silent chase and asks for a restrike, but does not start playback.
    EXPECT_FALSE (player.transport().silentChase.load());
    EXPECT_TRUE (player.transport().restrikeRequest.load());
    // Ten blocks are 100 ms. A player that had started again would be 0.1 s further on, well
    // outside the tolerance of 0.02.
    for (int i = 0; i < 10; ++i)
        block();
    EXPECT_FALSE (player.transport().playing.load());
    EXPECT_NEAR (player.published().displayPosition.load(), length * 0.75, 0.02) << "still paused where it was let go";
}

TEST_F (StatusBarTest, WithoutAPlayerThereIsNoStripAndPressesDoNothing)
{
    // fileShown is still true from SetUp, so the missing player alone has to remove the strip and
    // the transport.
    bar->player = nullptr;
    bar->setSize (1000, 40);
    EXPECT_TRUE (bar->scrubStrip.isEmpty());
    EXPECT_FALSE (bar->transportBar->isVisible());
    bar->mouseDown (mouseAt (*bar, { 100.0f, 2.0f }));
    EXPECT_FALSE (bar->scrubbing);
    const auto image = LookTestSupport::render (*bar); // paints without a player
    EXPECT_EQ (image.getWidth(), 1000);
}

TEST_F (StatusBarTest, AMidiLightChangeRepaintsOnlyItsOwnArea)
{
    bar->setSize (1400, 40);
    // JUCE drops repaints of a hidden component, so the recorder would see nothing without this.
    bar->setVisible (true);
    auto* recorder = new RepaintRecorder();
    // The bar takes ownership of the recorder and deletes it when another image, or null, is set.
    // The clear forgets the repaint that installing it caused.
    bar->setCachedComponentImage (recorder);
    recorder->clear();

    bar->setMidiActive (true);
    EXPECT_FALSE (recorder->everything);
    EXPECT_EQ (recorder->areas.getBounds(), bar->midiArea.expanded (4).getIntersection (bar->getLocalBounds())) << "the light and its halo";

    recorder->clear();
    bar->setMidiActive (true);
    EXPECT_TRUE (recorder->areas.isEmpty()) << "no change, no repaint";

    // And the light is drawn there: the dot brightens.
    bar->setCachedComponentImage (nullptr);
    // A point 3 px into the MIDI area at half height lies on the dot; the same pixel is compared
    // lit and dim.
    const auto dot = juce::Point<int> (bar->midiArea.getX() + 3, bar->midiArea.getCentreY());
    const auto lit = LookTestSupport::render (*bar).getPixelAt (dot.x, dot.y);
    bar->setMidiActive (false);
    const auto dim = LookTestSupport::render (*bar).getPixelAt (dot.x, dot.y);
    EXPECT_GT (lit.getGreen(), dim.getGreen() + 40);
}

TEST_F (StatusBarTest, TheKeyMenuListsTwelveMajorAndTwelveMinorKeysRespelled)
{
    bar->keyIndex = 14;
    bar->keySpelling = 1;
    const auto menu = bar->keyMenu();

    juce::StringArray top;
    // This iterator does not go into submenus, so it yields the three top entries, and the loop
    // further down opens a second one for each submenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        top.add (it.getItem().text);
    EXPECT_EQ (top, juce::StringArray ({ "Key", "Major", "Minor" }));

    // Keyed by item ID, so two items sharing an ID would leave fewer than 24 entries.
    std::map<int, std::pair<juce::String, bool>> items;
    int majorCount = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* sub = it.getItem().subMenu.get())
            for (juce::PopupMenu::MenuItemIterator inner (*sub); inner.next();)
            {
                items[inner.getItem().itemID] = { inner.getItem().text, inner.getItem().isTicked };
                majorCount += it.getItem().text == "Major" ? 1 : 0;
            }
    ASSERT_EQ (items.size(), 24u);
    EXPECT_EQ (majorCount, 12);
    // Item IDs are the key index plus one, since 0 is what a dismissed menu returns. keyIndex 14
    // therefore ticks item 15.
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ (items[i + 1].first, NoteNames::respellLeadingLetter (StaffNotation::keys()[(size_t) i].name, 1));
        EXPECT_EQ (items[i + 1].second, i == 14);
    }
    // If this style left names as they are, the loop above would pass without any respelling.
    EXPECT_NE (items[1].first, StaffNotation::keys()[0].name) << "style 1 respells C";
}

TEST_F (StatusBarTest, TheRecordMenuOffersVideoOnlyWhenAvailableAndNamesItsContainer)
{
    for (bool video : { false, true })
    {
        // A fresh bar for each round, so only the three fields set here shape the menu.
        StatusBar b;
        b.videoAvailable = video;
        b.videoContainer = video ? ".mov, ProRes 4444" : ".mp4";
        b.recordFormat = RecordFormat::midi;
        struct Row
        {
            int id;
            juce::String text;
            bool enabled, ticked, header;
        };
        std::vector<Row> rows;
        const auto menu = b.recordMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader });
        }
        ASSERT_EQ (rows.size(), 6u);
        EXPECT_TRUE (rows[0].header);
        EXPECT_EQ (rows[0].text, "RECORD AS");
        EXPECT_EQ (rows[1].text, "Audio (wav)");
        EXPECT_TRUE (rows[1].enabled);
        EXPECT_FALSE (rows[1].ticked);
        EXPECT_EQ (rows[2].text, video ? "Video + audio (.mov, ProRes 4444)" : "Video + audio (.mp4)");
        // The video row is listed in both rounds and only disabled when video cannot be recorded,
        // so the rows keep their positions.
        EXPECT_EQ (rows[2].enabled, video);
        EXPECT_EQ (rows[3].text, "MIDI performance (mid)");
        EXPECT_TRUE (rows[3].ticked);
        // The closing note is a disabled item, so it can be read but not chosen.
        EXPECT_EQ (rows[5].text, "Video captures the visualization plus audio.");
        EXPECT_FALSE (rows[5].enabled);
    }
}

TEST_F (StatusBarTest, MenuResultsUpdateTheBarAndReport)
{
    std::vector<int> keys;
    std::vector<RecordFormat> formats;
    bar->onKeyChosen = [&] (int k)
    { keys.push_back (k); };
    bar->onRecordFormat = [&] (RecordFormat f)
    { formats.push_back (f); };
    bar->setSize (1200, 40);

    // The handler takes the chosen item's ID. IDs 1 to 24 stand for key indices 0 to 23, so 8
    // selects key 7, while 0, -1 and 25 change nothing.
    auto key = StatusBar::keyMenuHandler (*bar);
    key (0);
    key (-1);
    key (25);
    EXPECT_TRUE (keys.empty()) << "dismissed or unknown";
    key (8);
    EXPECT_EQ (bar->keyIndex, 7);
    key (8);
    EXPECT_EQ (keys, (std::vector<int> { 7, 7 })) << "the current key is still reported";
    // The width follows the new key's name, so choosing a key also lays the bar out again. 14 is
    // the key slot's 22 less the gap of 8.
    EXPECT_EQ (bar->keyArea.getWidth(), width (bar->itemFont(), "Key") + width (bar->keyNameFont(), NoteNames::keyNameSpelledOut (7, 0)) + 14);

    auto record = StatusBar::recordMenuHandler (*bar);
    record (0);
    record (2); // video is not available here
    record (4); // the note
    EXPECT_TRUE (formats.empty());
    record (3);
    EXPECT_EQ (bar->recordFormat, RecordFormat::midi);
    // The format is kept in the bar and in its record control, and a choice has to reach both.
    EXPECT_EQ (bar->recordControl.recordFormat, RecordFormat::midi);
    record (1);
    EXPECT_EQ (formats, (std::vector<RecordFormat> { RecordFormat::midi, RecordFormat::audio }));
    EXPECT_EQ (bar->recordControl.badgeText(), "AUDIO");

    // Menus answer asynchronously, so a result can arrive after the bar was deleted. Both handlers
    // must notice that and not reach into it.
    bar.reset();
    key (3); // the bar is gone: nothing happens
    record (3);
    EXPECT_EQ (keys.size(), 2u);
}

TEST_F (StatusBarTest, MenusOpenAsynchronouslyAndClicksReachTheirCallbacks)
{
    // The bar is put in a window on the desktop, so that menus open from a component that is
    // really on screen.
    juce::Component window;
    window.setBounds (100, 100, 1200, 40);
    window.addAndMakeVisible (*bar);
    window.addToDesktop (0);
    window.setVisible (true);
    bar->setBounds (0, 0, 1200, 40);
    int chosen = 0, records = 0;
    bar->onKeyChosen = [&] (int)
    { ++chosen; };
    bar->onRecord = [&]
    { ++records; };

    bar->mouseUp (mouseAt (*bar, bar->keyArea.getCentre().toFloat()));
    EXPECT_EQ (chosen, 0) << "nothing is chosen while the menu opens";
    // Returns true only if a menu was open, so this closes the menu and proves that it had opened.
    // The pump then lets its result arrive.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    pump (50);
    EXPECT_EQ (chosen, 0) << "a dismissed menu chooses nothing";

    auto& rc = bar->recordControl;
    // The record control has two zones: near its right end it opens the format menu, further left
    // it records. The count of 1 below also shows that the first click did not record.
    rc.mouseUp (mouseAt (rc, { (float) rc.getWidth() - 5.0f, 10.0f }));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    pump (50);
    rc.mouseUp (mouseAt (rc, { 10.0f, 10.0f }));
    EXPECT_EQ (records, 1);

    bar->setSustain (false);
    bool latched = false;
    bar->onSustainLatch = [&] (bool on)
    { latched = on; };
    // The click passes on the opposite of the latch the bar was last given. The test sets the
    // latch itself between the two clicks, so the second one asks for off.
    bar->sustainButton.onClick();
    EXPECT_TRUE (latched) << "asks for the opposite of the current latch";
    bar->setSustain (true);
    EXPECT_EQ (bar->sustainButton.style, IconTextButton::accentOutline);
    bar->sustainButton.onClick();
    EXPECT_FALSE (latched);
    window.removeChildComponent (bar.get());
}

TEST_F (StatusBarTest, TheGrabLabelFollowsTheClipLength)
{
    EXPECT_EQ (bar->grabButton.getButtonText(), "Grab 15 s");
    // A plain field, so the button keeps its old text until relabelGrab is called.
    bar->clipSeconds = 30;
    bar->relabelGrab();
    EXPECT_EQ (bar->grabButton.getButtonText(), "Grab 30 s");
    EXPECT_TRUE (bar->grabButton.getTooltip().contains ("30 seconds"));
}

TEST_F (StatusBarTest, RandomSizesItemsAndNotesAlwaysLayOutInsideTheBar)
{
    // A fixed seed, with values taken by remainder and not through a standard distribution, gives
    // the same rounds on every platform, so a failing round number can be run again.
    std::mt19937 random (20261213);
    // Mixes one-byte and longer characters, a space, a path separator and the ellipsis itself.
    const juce::juce_wchar alphabet[] = { 'a', 'Z', '/', ' ', 0xfc, 0x97f3, 0x1f3b5, 0x2026, '.', '0' };
    for (int round = 0; round < 400; ++round)
    {
        // Each item is on about three times in four. Writing the fields does not lay out the bar;
        // the calls further down do.
        for (auto& shown : bar->itemShown)
            shown = random() % 4 != 0;
        bar->fileShown = random() % 2 == 0;
        bar->player = random() % 3 == 0 ? nullptr : &player.transport();
        bar->keyIndex = (int) (random() % 24);
        juce::String text;
        const int length = (int) (random() % 120);
        for (int i = 0; i < length; ++i)
            text << juce::String::charToString (alphabet[random() % std::size (alphabet)]);
        // The number of stems runs from -1 to 2, so a negative count is tried as well.
        if (random() % 2 == 0)
            bar->showSavedMessage (juce::File ("/" + text), (int) (random() % 4) - 1);
        else
            bar->showNote (text);

        // Widths from 0 to 1699 and heights from 0 to 59, so empty bars and rows too low for the
        // buttons are among them.
        const int w = (int) (random() % 1700), h = (int) (random() % 60);
        bar->setSize (w, h);
        SCOPED_TRACE (round);
        if (bar->shownNote.isNotEmpty())
        {
            EXPECT_GE (bar->noteArea.getX(), 0);
            EXPECT_LE (bar->noteArea.getRight(), juce::jmax (w, 0));
            // Holds for a whole note, a shortened one, and a text that itself begins with an
            // ellipsis, since what follows the first character is still the end of the full text.
            EXPECT_TRUE (bar->noteText.endsWith (bar->shownNote.startsWith (kEllipsis) ? bar->shownNote.substring (1) : bar->shownNote));
        }
        if (! bar->keyArea.isEmpty())
        {
            EXPECT_LE (bar->keyArea.getRight(), w - 12);
        }
        // The record control never drops for lack of room; only its switch hides it.
        EXPECT_EQ (bar->recordControl.isVisible(), bar->itemShown[0]);
        // -1, for no divider, passes at each width.
        EXPECT_LT (bar->dividerX, juce::jmax (w, 1));
        LookTestSupport::render (*bar);
    }
}
} // namespace

// The sustain switch's dot is the danger colour of the window the bar stands in, and follows a
// theme change there when the window sends its look-and-feel change.
TEST_F (StatusBarTest, TheSustainDotTakesTheDangerColourOfItsWindow)
{
    LookContextParent window;
    window.context.setTheme (Theme::make (Theme::Mode::light, AccentPaint { 0xFF3366FF, {} }));
    // Were the two colours equal, a dot that kept the default colour would pass the next check.
    ASSERT_NE (window.context.theme().danger, LookContext::defaults().theme().danger);
    // Joining the window is enough for the dot to take its colour; no change message is sent here.
    window.addChildComponent (*bar);
    EXPECT_EQ (bar->sustainButton.dotColour, window.context.theme().danger);

    window.context.setTheme (Theme::make (Theme::Mode::dark, AccentPaint { 0xFF22C55E, {} }));
    window.sendLookAndFeelChange();
    EXPECT_EQ (bar->sustainButton.dotColour, window.context.theme().danger);
    window.removeChildComponent (bar.get());
}

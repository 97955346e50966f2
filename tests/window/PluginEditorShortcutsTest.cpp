/*
 * Exercises the editor's keyboard shortcuts by handing key presses straight to keyPressed(). Its
 * return value tells whether the key was consumed, and the tests compare that with what changed in
 * the metronome, the MIDI file transport, the chord label dialog or the window. The transport
 * tests also run the file player by hand, block by block, so that the position a key press meets
 * is known. Several tests end by showing a dialog and checking that the shortcut then leaves the
 * key alone.
 */
#include "EditorWindowFixture.h"
#include "platform/TonariumNative.h"
#include "support/HeldNotes.h"
#include "support/ProcessorProbe.h"
#include "support/SmfBuilder.h"
#include "uisettings/UiSettings.h"

namespace
{
juce::File twoNoteMidiFile (const juce::String& name)
{
    // Each note lasts 960 ticks, two quarter notes of half a second, so the file is 4 x 0.5 = 2
    // seconds long. The transport tests depend on that length.
    Smf::Track track;
    track.tempo (0, 120.0).on (0, 0, 60, 100).off (960, 0, 60).on (0, 0, 64, 100).off (960, 0, 64).end();
    return Smf::save (Smf::file (0, 480, { track }), name);
}

class PluginEditorShortcutsTest : public EditorWindowFixture
{
protected:
    void hold (const std::vector<int>& notes) { HeldNotes::strike (*processor, notes); }

    bool press (const juce::KeyPress& key) { return editor->keyPressed (key); }
};
} // namespace

TEST_F (PluginEditorShortcutsTest, EachKeyIsConsumedOnlyWhenItsRuleApplies)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;
    struct Case
    {
        const char* name;
        K key;
        bool editMode;
        bool consumed;
    };

    // The rows share one editor and run in this order, so a row must not leave anything behind
    // that changes the answer of a later one. Edit mode is set anew for each row.
    const Case cases[] {
        { "Cmd+O", K ('o', M::commandModifier, 'o'), false, true },
        { "Cmd+Shift+O", K ('O', M::commandModifier | M::shiftModifier, 'O'), false, true },
        { "Cmd+S with a clean layout", K ('s', M::commandModifier, 's'), false, true },
        { "Cmd+Z outside edit mode", K ('z', M::commandModifier, 'z'), false, false },
        { "Cmd+Z in edit mode", K ('z', M::commandModifier, 'z'), true, true },
        { "Cmd+Shift+Z in edit mode", K ('Z', M::commandModifier | M::shiftModifier, 'Z'), true, true },
        { "Cmd+A in edit mode", K ('a', M::commandModifier, 'a'), true, true },
        { "Cmd+Q", K ('q', M::commandModifier, 'q'), true, false },
        { "Backspace in edit mode", K (K::backspaceKey, M(), 0), true, true },
        { "Backspace outside edit mode", K (K::backspaceKey, M(), 0), false, false },
        { "Space without a file", K (K::spaceKey, M(), ' '), false, false },
        { "Alt+D without a chord", K ('D', M::altModifier, 'd'), false, false },
        { "Escape with nothing to leave", K (K::escapeKey, M(), 0), false, false },
        { "Ctrl+Shift+Space is a Command chord", K (K::spaceKey, M::commandModifier | M::shiftModifier, ' '), false, false },
    };

    open();
    // Does nothing when asked, so that the two Cmd+O rows count as consumed without opening a
    // native dialog in the middle of the test.
    editor->midiFileController().launchFileChooser = [] (juce::FileChooser&, std::function<void (const juce::File&)>) {};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor->widgetCanvas().editMode = c.editMode;
        EXPECT_EQ (press (c.key), c.consumed);
    }
}

TEST_F (PluginEditorShortcutsTest, ShiftSpaceTogglesTheMetronomeAndRestartsItsCountWhenSwitchingOn)
{
    open();
    auto& controls = ProcessorProbe::metronome (*processor).controls();
    const juce::KeyPress shiftSpace (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' ');

    // Both flags start from known values, so each one seen set below was set by the key press.
    controls.running = false;
    controls.resetRequest = false;
    EXPECT_TRUE (press (shiftSpace));
    EXPECT_TRUE (controls.running.load());
    EXPECT_TRUE (controls.resetRequest.load()) << "switched on: the count starts afresh";

    // Cleared by hand, because the request from switching on would otherwise still be standing and
    // hide whether switching off made one.
    controls.resetRequest = false;
    EXPECT_TRUE (press (shiftSpace));
    EXPECT_FALSE (controls.running.load());
    EXPECT_FALSE (controls.resetRequest.load()) << "switching off asks for nothing";

    // Alt is ignored; Command is not (Ctrl is Command here).
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier, ' ')));
    EXPECT_TRUE (controls.running.load());
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier, ' ')));
    // Still running from the Alt press: the refused Command press must not have toggled it.
    EXPECT_TRUE (controls.running.load());

    // A dialog takes the key.
    editor->prompts().promptCard().show ("Save Layout As", "Name this layout", "My Layout", "Save");
    EXPECT_FALSE (press (shiftSpace));
    EXPECT_TRUE (controls.running.load());
}

TEST_F (PluginEditorShortcutsTest, SpacePlaysAndPausesAndCountsInOnlyFromTheStart)
{
    open();
    const juce::KeyPress space (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' ');
    auto& transport = processor->midiFile().requests();
    auto& player = ProcessorProbe::midiFilePlayer (*processor);

    juce::String error;
    ASSERT_TRUE (processor->midiFile().load (twoNoteMidiFile ("song.mid"), error)) << error;
    // Gives the player its sample rate, so that a block of 48000 samples stands for one second of
    // the file.
    player.prepare (48000.0);
    // The wanted count-in. Starting from position 0 is expected to hand this value on to
    // pendingCountIn.
    transport.countIn = 2.0;

    EXPECT_TRUE (press (space));
    EXPECT_TRUE (transport.playing.load());
    EXPECT_DOUBLE_EQ (transport.pendingCountIn.load(), 2.0) << "from position 0 the count-in comes first";

    EXPECT_TRUE (press (space));
    EXPECT_FALSE (transport.playing.load());

    // Played for a second without a count-in, then paused in the middle of the file.
    transport.pendingCountIn = 0.0;
    // Set directly and not through the key, so this start asks for no count-in.
    transport.playing = true;
    juce::MidiBuffer out, silent;
    // Reserves the buffer's storage ahead of the processing call.
    out.ensureSize (4096);
    silent.ensureSize (4096);
    // One second of a two-second file, which leaves the position well past the 0.5 checked next
    // and still short of the end.
    player.processBlock (out, silent, 48000);
    ASSERT_GT (player.published().displayPosition.load(), 0.5);
    EXPECT_TRUE (press (space));
    EXPECT_FALSE (transport.playing.load());

    EXPECT_TRUE (press (space));
    EXPECT_TRUE (transport.playing.load());
    // pendingCountIn was zeroed by hand above while countIn is still 2.0, so a resume that asked
    // for a count-in would show here as 2.0.
    EXPECT_DOUBLE_EQ (transport.pendingCountIn.load(), 0.0) << "resuming needs no count-in";

    editor->prompts().promptCard().show ("Save Layout As", "Name this layout", "My Layout", "Save");
    EXPECT_FALSE (press (space)) << "the dialog's text field gets the key";
    EXPECT_TRUE (transport.playing.load());
}

TEST_F (PluginEditorShortcutsTest, SpaceAtTheEndOfAFilePlaysItFromTheTop)
{
    open();
    const juce::KeyPress space (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' ');
    auto& transport = processor->midiFile().requests();
    auto& player = ProcessorProbe::midiFilePlayer (*processor);
    juce::String error;
    ASSERT_TRUE (processor->midiFile().load (twoNoteMidiFile ("song.mid"), error)) << error;
    player.prepare (48000.0);

    juce::MidiBuffer out, silent;
    out.ensureSize (4096);
    silent.ensureSize (4096);
    transport.playing = true;
    // 144000 samples at 48 kHz are three seconds, one more than the file holds, so the player
    // reaches the end and stops by itself.
    player.processBlock (out, silent, 3 * 48000); // past the two-second file's end
    ASSERT_FALSE (transport.playing.load());
    // The position stays at the file's end and does not go back to 0. This is the state in which
    // the next key press has to start from the top.
    ASSERT_DOUBLE_EQ (player.published().displayPosition.load(), player.published().lengthSeconds.load());

    EXPECT_TRUE (press (space));
    EXPECT_TRUE (transport.playing.load());
    // The buffer still holds the events of the first pass, which would satisfy the isEmpty() check
    // below on their own.
    out.clear();
    // 480 samples are 10 ms, so after a restart the position is about 0.01 s, while a start that
    // stayed at the end would read about 2 s.
    player.processBlock (out, silent, 480);
    EXPECT_LT (player.published().displayPosition.load(), 0.1);
    EXPECT_FALSE (out.isEmpty()) << "the first note sounds again";
}

TEST_F (PluginEditorShortcutsTest, AltDLabelsTheHeldChordOrOneSeenWithinSixSeconds)
{
    const juce::KeyPress altD ('D', juce::ModifierKeys::altModifier, 'd');
    struct Case
    {
        const char* name;
        std::vector<int> held;
        std::vector<int> recent;
        double recentAgeMs;
        std::vector<int> shown; // empty: no dialog, key not consumed
    };
    // The limit is tested on both sides: an age of 5999 ms still counts and 6000 ms does not. When
    // notes are held as a chord they win over the recent one, but a single held note is not enough
    // for that.
    const Case cases[] {
        { "a held chord", { 60, 64, 67 }, { 62, 65, 69 }, 100.0, { 60, 64, 67 } },
        { "a recent chord", {}, { 62, 65, 69 }, 5999.0, { 62, 65, 69 } },
        { "a chord six seconds old", {}, { 62, 65, 69 }, 6000.0, {} },
        { "one held note falls back to the recent chord", { 60 }, { 62, 65, 69 }, 10.0, { 62, 65, 69 } },
        { "nothing", {}, {}, 0.0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Opened again for each row, so that a dialog or definitions from the row before cannot
        // decide the result.
        open();
        hold (c.held);
        editor->playController().feed().recentChord = { c.recent, nowMs - c.recentAgeMs };
        // Armed beforehand so that the check further down can show that opening the dialog disarms
        // the capture.
        editor->playController().feed().chordCaptureArmed = true;
        if (! c.shown.empty())
        {
            // Three definitions share one mask, so the lookup has a real choice: it must skip the
            // first, which is switched off, and stop at the second without going on to the third.
            const auto mask = ChordDictionary::maskFor (c.shown);
            ChordDefinition off, kept, later;
            off.id = "off";
            off.on = false;
            kept.id = "kept";
            later.id = "later";
            off.mask = kept.mask = later.mask = mask;
            UiSettings::of (processor->prefs().edit()).chords.chordDefinitions = { off, kept, later };
        }

        // The key is consumed exactly when there is a chord to label. Otherwise it goes on
        // unhandled and no dialog opens.
        EXPECT_EQ (press (altD), ! c.shown.empty());
        EXPECT_EQ (editor->chords().dialog().isVisible(), ! c.shown.empty());
        if (c.shown.empty())
            continue;
        EXPECT_EQ (editor->chords().dialog().editor.notes, c.shown);
        EXPECT_EQ (editor->chords().dialog().editor.definition.id, "kept") << "the first switched-on definition of the chord";
        EXPECT_EQ (editor->chords().dialog().getBounds(), editor->getLocalBounds());
        EXPECT_EQ (editor->playController().feed().chordCaptureTarget, 1);
        EXPECT_FALSE (editor->playController().feed().chordCaptureArmed);

        // With the dialog up the key goes to it.
        EXPECT_FALSE (press (altD));
    }
}

TEST_F (PluginEditorShortcutsTest, EscapeLeavesFullScreenFirstThenFocusMode)
{
    // Comes before open() so that the wrapper type is in force while the processor and the editor
    // are built.
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    open (juce::AudioProcessor::wrapperType_Standalone);
    putInWindow();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    editor->chrome().setFocusMode (true);
    editor->refreshChrome();
    TonariumNative::toggleFullScreen (window.get());
    // Without full screen the first Escape would leave focus mode instead, and the order could not
    // be tested.
    ASSERT_TRUE (TonariumNative::isFullScreen (window.get()));

    // Each press leaves one state only: the first ends full screen and keeps focus mode, the
    // second ends focus mode, and the third finds nothing and is not consumed.
    EXPECT_TRUE (press (escape));
    EXPECT_FALSE (TonariumNative::isFullScreen (window.get()));
    EXPECT_TRUE (editor->chrome().focusMode()) << "full screen goes first";

    EXPECT_TRUE (press (escape));
    EXPECT_FALSE (editor->chrome().focusMode());
    EXPECT_FALSE (editor->chrome().chromeFocus()) << "the chrome follows";

    EXPECT_FALSE (press (escape)) << "nothing left to leave";
}

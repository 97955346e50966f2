/*
 * Exercises MIDI file loading through a whole editor: files dropped on it, the file dialog, the
 * eject button, the drop hint and a file loaded before the editor is built. Each test acts on the
 * editor or its controllers as a host or a user would, then compares what the processor publishes
 * with what the bars and the window title show. The helpers read the fixture's editor, processor
 * and window, so open() or openInWindow() has to come first.
 */
#include "EditorWindowFixture.h"
#include "look/LookContext.h"
#include "support/SmfBuilder.h"
#include "uisettings/UiSettings.h"

namespace
{
const juce::String kEmDash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
constexpr juce::uint32 kLoadedDot = 0xFF5FD0BD;

juce::File aMidiFile (const juce::String& name)
{
    // With 480 ticks to the quarter note and 120 beats a minute, the single note lasts 480 ticks,
    // half a second.
    Smf::Track track;
    track.tempo (0, 120.0).on (0, 0, 60, 100).off (480, 0, 60).end();
    return Smf::save (Smf::file (0, 480, { track }), name);
}

class PluginEditorMidiFileTest : public EditorWindowFixture
{
protected:
    void openInWindow()
    {
        open();
        putInWindow();
    }

    // Reads the window, so it needs openInWindow(); open() alone does not call putInWindow().
    juce::String title() const { return window->getName(); }
    juce::String toast() const { return editor->overlay().toast.message; }
    juce::String shownFile() const { return processor->midiFile().published().file; }

    void drop (const juce::StringArray& paths) { editor->filesDropped (paths, 10, 10); }
};
} // namespace

TEST_F (PluginEditorMidiFileTest, ADroppedFileIsLoadedAndShownEverywhere)
{
    openInWindow();
    const auto song = aMidiFile ("Song.MID");
    const auto wav = song.getSiblingFile ("take.wav");
    ASSERT_TRUE (wav.replaceWithText ("RIFF"));
    // Starting from mode 0 means that the midiFile mode and the selector index 3 checked below can
    // only come from the drop.
    editor->playController().chooseSourceMode (0);

    // The WAV comes first in the list, so the drop has to pass over it and pick the MIDI file,
    // whose extension is in capitals.
    drop ({ wav.getFullPathName(), song.getFullPathName() });

    EXPECT_EQ (shownFile(), song.getFullPathName());
    EXPECT_EQ (editor->chrome().topBar().fileButton().getButtonText(), "Song.MID");
    EXPECT_EQ (editor->chrome().topBar().fileButton().dotColour, kLoadedDot);
    EXPECT_EQ (title(), "Tonarium " + kEmDash + " Song.MID");
    EXPECT_TRUE (editor->chrome().statusBar().fileShown) << "the transport bar shows at once";
    EXPECT_EQ (editor->playController().sourceMode(), PlayController::SourceMode::midiFile);
    EXPECT_EQ (editor->chrome().topBar().sourceSelector().selectedIndex, 3);
    EXPECT_EQ (toast(), "Loaded Song.MID");

    // The file itself is remembered, and written at once.
    EXPECT_EQ (UiSettings::of (processor->prefs().values()).window.midiBrowsePath, song.getFullPathName());
    EXPECT_TRUE (AudioPluginAudioProcessor::getAppPrefsFile().loadFileAsString().contains (song.getFullPathName()));
}

TEST_F (PluginEditorMidiFileTest, TheImportKeyAndTheEjectButtonReachTheFileThroughTheWindow)
{
    openInWindow();
    std::function<void (const juce::File&)> answer;
    // Stands in for the native dialog: it keeps the callback, and the test calls it later as if
    // the user had chosen a file.
    editor->midiFileController().launchFileChooser = [&] (juce::FileChooser&, std::function<void (const juce::File&)> chosen)
    { answer = std::move (chosen); };
    editor->playController().chooseSourceMode (0);

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 'o')));
    // Calling an empty std::function would throw, so the test stops here if the key never reached
    // the launcher.
    ASSERT_NE (answer, nullptr);
    const auto song = aMidiFile ("chosen.mid");
    answer (song);
    EXPECT_EQ (shownFile(), song.getFullPathName());
    EXPECT_EQ (title(), "Tonarium " + kEmDash + " chosen.mid");
    EXPECT_EQ (editor->playController().sourceMode(), PlayController::SourceMode::midiFile);
    EXPECT_EQ (editor->chrome().topBar().sourceSelector().selectedIndex, 3);

    editor->chrome().topBar().ejectButton().onClick();
    EXPECT_TRUE (shownFile().isEmpty());
    EXPECT_EQ (editor->chrome().topBar().fileButton().getButtonText(), "No file");
    EXPECT_EQ (title(), "Tonarium");
    EXPECT_FALSE (editor->chrome().statusBar().fileShown);

    // A dialog answered after the window closed does nothing.
    editor->keyPressed (juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 'o'));
    // The second Cmd+O has left a fresh callback in answer, which outlives the window and is
    // called with the window gone.
    close();
    answer (song);
}

TEST_F (PluginEditorMidiFileTest, TheDropHintFollowsTheDragAndIsDrawnOverOpenDialogs)
{
    openInWindow();
    const auto song = aMidiFile ("hint.mid");
    const juce::StringArray midi { song.getFullPathName() }, other { "/tmp/take.wav" };

    EXPECT_FALSE (editor->isInterestedInFileDrag (other));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({}));
    EXPECT_TRUE (editor->isInterestedInFileDrag (midi));

    // Even if a host reports the drag of an unsuitable file, no hint may appear.
    editor->fileDragEnter (other, 5, 5);
    EXPECT_FALSE (editor->midiFileController().dropHintShown());

    editor->prompts().promptCard().show ("Save Layout As", "Name this layout", "My Layout", "Save");
    editor->prompts().promptCard().setBounds (editor->getLocalBounds());
    // Taken with the dialog already up, so that the two pictures differ by the hint alone.
    const auto without = editor->createComponentSnapshot (editor->getLocalBounds());

    editor->fileDragEnter (midi, 5, 5);
    EXPECT_TRUE (editor->midiFileController().dropHintShown());
    const auto with = editor->createComponentSnapshot (editor->getLocalBounds());

    // The hint's 2 px outline runs along x = 6 over the dialog's dimmed backdrop.
    const int y = editor->getHeight() / 3;
    const auto accent = juce::Colour (LookContext::of (*editor).theme().accent);
    const auto outline = with.getPixelAt (6, y);
    // Adds up the three channel differences: 10 off in each gives 30 and passes, 20 off in each
    // gives 60 and fails.
    EXPECT_LT (std::abs (outline.getRed() - accent.getRed()) + std::abs (outline.getGreen() - accent.getGreen()) + std::abs (outline.getBlue() - accent.getBlue()), 60)
        << outline.toDisplayString (true);
    // Guards against a backdrop that has the accent colour already, which would satisfy the check
    // above without an outline.
    EXPECT_NE (without.getPixelAt (6, y), outline);
    EXPECT_EQ (with.getPixelAt (2, y), without.getPixelAt (2, y)) << "nothing outside the outline";

    auto out = TestPaths::buildFolder().getChildFile ("test-output/window/drop-hint-over-dialog.png");
    out.getParentDirectory().createDirectory();
    // A FileOutputStream appends to an existing file, so the old picture has to go first.
    out.deleteFile();
    if (juce::FileOutputStream stream (out); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (with, stream);

    editor->fileDragExit (midi);
    EXPECT_FALSE (editor->midiFileController().dropHintShown());

    // A drop ends the drag without a fileDragExit, so the drop itself has to take the hint away.
    editor->fileDragEnter (midi, 5, 5);
    drop ({ song.getFullPathName() });
    EXPECT_FALSE (editor->midiFileController().dropHintShown());
}

TEST_F (PluginEditorMidiFileTest, AtStartUpTheButtonsNameTheActiveLayoutAndAFileTheSessionHolds)
{
    open();
    EXPECT_EQ (editor->chrome().topBar().layoutButton().getButtonText(), "LAYOUT") << "no layout is active on a first start";

    editor->layouts().setActive ("Teaching Layout");
    const auto song = aMidiFile ("Restored.mid");
    juce::String error;
    ASSERT_TRUE (processor->midiFile().load (song, error)) << error;

    // A window built afresh over the same engine, as the shell builds one at start-up.
    editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor, *processor);
    // Nothing is called on the new editor before this, so its constructor must have put both names
    // on the buttons.
    EXPECT_EQ (editor->chrome().topBar().layoutButton().getButtonText(), "TEACHING LAYOUT");
    EXPECT_EQ (editor->chrome().topBar().fileButton().getButtonText(), "Restored.mid");
}

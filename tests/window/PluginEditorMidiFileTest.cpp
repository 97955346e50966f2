#include "EditorWindowFixture.h"
#include "look/HarmoTheme.h"
#include "support/SmfBuilder.h"

namespace
{
const juce::String kEmDash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
constexpr juce::uint32 kLoadedDot = 0xFF5FD0BD;

juce::File aMidiFile (const juce::String& name)
{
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

    juce::String title() const { return window->getName(); }
    juce::String toast() const { return editor->recordOverlay.toast.message; }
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
    editor->sourceMode = 0;

    drop ({ wav.getFullPathName(), song.getFullPathName() });

    EXPECT_EQ (shownFile(), song.getFullPathName());
    EXPECT_EQ (editor->fileButton.getButtonText(), "Song.MID");
    EXPECT_EQ (editor->fileButton.dotColour, kLoadedDot);
    EXPECT_EQ (title(), "Tonarium " + kEmDash + " Song.MID");
    EXPECT_TRUE (editor->statusBar.fileShown) << "the transport bar shows at once";
    EXPECT_EQ (editor->sourceMode, 3);
    EXPECT_EQ (toast(), "Loaded Song.MID");

    // The file itself is remembered, and written at once.
    EXPECT_EQ (processor->prefs().values().window.midiBrowsePath, song.getFullPathName());
    EXPECT_TRUE (AudioPluginAudioProcessor::getAppPrefsFile().loadFileAsString().contains (song.getFullPathName()));
}

TEST_F (PluginEditorMidiFileTest, OnlyTheFirstMidiPathOfADropIsLoaded)
{
    struct Case
    {
        const char* name;
        juce::StringArray names;
        juce::String loaded; // empty: nothing
    };
    const Case cases[] {
        { "upper-case .MIDI", { "Tune.MIDI" }, "Tune.MIDI" },
        { "a text file and a MIDI file", { "notes.txt", "b.mid" }, "b.mid" },
        { "two MIDI files", { "first.mid", "second.mid" }, "first.mid" },
        { "no MIDI file", { "notes.txt", "take.wav" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openInWindow();
        juce::StringArray paths;
        for (const auto& name : c.names)
        {
            const auto file = name.endsWithIgnoreCase (".mid") || name.endsWithIgnoreCase (".midi") ? aMidiFile (name) : juce::File::createTempFile (name);
            if (! file.existsAsFile())
                file.replaceWithText ("text");
            paths.add (file.getFullPathName());
        }

        drop (paths);
        EXPECT_EQ (juce::File::isAbsolutePath (shownFile()) ? juce::File (shownFile()).getFileName() : juce::String(), c.loaded);
        EXPECT_EQ (toast(), c.loaded.isEmpty() ? juce::String() : "Loaded " + c.loaded);
    }
}

TEST_F (PluginEditorMidiFileTest, ALoadReplacesTheFileAndAFailedOneKeepsIt)
{
    openInWindow();
    const auto first = aMidiFile ("first.mid");
    const auto second = aMidiFile ("second.mid");

    drop ({ first.getFullPathName() });
    drop ({ second.getFullPathName() });
    EXPECT_EQ (editor->fileButton.getButtonText(), "second.mid");
    EXPECT_EQ (title(), "Tonarium " + kEmDash + " second.mid");
    EXPECT_EQ (toast(), "Loaded second.mid");

    struct Bad
    {
        const char* name;
        std::function<juce::File()> make;
    };
    const Bad bad[] {
        { "not a MIDI file", []
          {
              auto f = TestPaths::freshFolder ("bad").getChildFile ("broken.mid");
              f.replaceWithText ("this is not a MIDI file at all");
              return f;
          } },
        { "a folder named like one", []
          {
              auto f = TestPaths::freshFolder ("bad").getChildFile ("songs.mid");
              f.createDirectory();
              return f;
          } },
        { "a vanished file", []
          { return TestPaths::freshFolder ("bad").getChildFile ("gone.mid"); } },
    };

    editor->sourceMode = 1;
    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.name);
        const auto file = b.make();
        juce::String expected;
        ASSERT_FALSE (processor->midiFile().load (file, expected)) << "the player refuses it";
        ASSERT_TRUE (expected.isNotEmpty());

        drop ({ file.getFullPathName() });
        EXPECT_EQ (toast(), expected) << "the player's reason";
        EXPECT_EQ (shownFile(), second.getFullPathName());
        EXPECT_EQ (editor->fileButton.getButtonText(), "second.mid");
        EXPECT_EQ (title(), "Tonarium " + kEmDash + " second.mid");
        EXPECT_EQ (editor->sourceMode, 1) << "a failure changes nothing";
        EXPECT_EQ (processor->prefs().values().window.midiBrowsePath, second.getFullPathName());
    }
}

TEST_F (PluginEditorMidiFileTest, EjectClearsTheFileButKeepsWhereTheNextImportStarts)
{
    openInWindow();
    EXPECT_EQ (editor->midiImportStart(), juce::File::getSpecialLocation (juce::File::userMusicDirectory)) << "nothing loaded yet";

    const auto song = aMidiFile ("song.mid");
    drop ({ song.getFullPathName() });
    ASSERT_TRUE (editor->statusBar.fileShown);

    editor->ejectMidiFile();
    EXPECT_TRUE (shownFile().isEmpty());
    EXPECT_EQ (editor->fileButton.getButtonText(), "No file");
    EXPECT_EQ (editor->fileButton.dotColour, HarmoTheme::textTertiary);
    EXPECT_EQ (title(), "Tonarium");
    EXPECT_FALSE (editor->statusBar.fileShown);
    EXPECT_EQ (editor->sourceMode, 3);
    EXPECT_EQ (editor->midiImportStart(), song) << "beside the ejected file";

    song.deleteFile();
    EXPECT_EQ (editor->midiImportStart(), song.getParentDirectory()) << "its folder once it is gone";
}

TEST_F (PluginEditorMidiFileTest, TheImportDialogLoadsOnlyAnExistingFile)
{
    openInWindow();
    std::function<void (const juce::File&)> answer;
    int launched = 0;
    editor->launchFileChooser = [&] (juce::FileChooser&, std::function<void (const juce::File&)> chosen)
    {
        ++launched;
        answer = std::move (chosen);
    };

    const auto song = aMidiFile ("chosen.mid");
    for (const auto& result : { juce::File(), song.getParentDirectory(), song.getSiblingFile ("gone.mid") })
    {
        editor->importMidiFile();
        answer (result);
        EXPECT_TRUE (shownFile().isEmpty()) << result.getFullPathName();
        EXPECT_TRUE (toast().isEmpty());
    }

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 'o')));
    EXPECT_EQ (launched, 4);
    auto* firstChooser = editor->fileChooser.get();
    answer (song);
    EXPECT_EQ (shownFile(), song.getFullPathName());
    EXPECT_EQ (toast(), "Loaded chosen.mid");

    editor->importMidiFile();
    EXPECT_NE (editor->fileChooser.get(), firstChooser) << "a new dialog replaces the old one";

    // A dialog answered after the window closed does nothing.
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

    editor->fileDragEnter (other, 5, 5);
    EXPECT_FALSE (editor->dropHover);

    editor->prompts().promptCard().show ("Save Layout As", "Name this layout", "My Layout", "Save");
    editor->prompts().promptCard().setBounds (editor->getLocalBounds());
    const auto without = editor->createComponentSnapshot (editor->getLocalBounds());

    editor->fileDragEnter (midi, 5, 5);
    EXPECT_TRUE (editor->dropHover);
    const auto with = editor->createComponentSnapshot (editor->getLocalBounds());

    // The hint's 2 px outline runs along x = 6 over the dialog's dimmed backdrop.
    const int y = editor->getHeight() / 3;
    const auto accent = juce::Colour (HarmoTheme::accent);
    const auto outline = with.getPixelAt (6, y);
    EXPECT_LT (std::abs (outline.getRed() - accent.getRed()) + std::abs (outline.getGreen() - accent.getGreen()) + std::abs (outline.getBlue() - accent.getBlue()), 60)
        << outline.toDisplayString (true);
    EXPECT_NE (without.getPixelAt (6, y), outline);
    EXPECT_EQ (with.getPixelAt (2, y), without.getPixelAt (2, y)) << "nothing outside the outline";

    auto out = TestPaths::buildFolder().getChildFile ("test-output/window/drop-hint-over-dialog.png");
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    if (juce::FileOutputStream stream (out); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (with, stream);

    editor->fileDragExit (midi);
    EXPECT_FALSE (editor->dropHover);

    editor->fileDragEnter (midi, 5, 5);
    drop ({ song.getFullPathName() });
    EXPECT_FALSE (editor->dropHover);
}

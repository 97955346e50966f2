// The actions behind the main window's keyboard shortcuts, and its MIDI-file drop target with the
// drop hint drawn over every child.

#include "window/PluginEditor.h"

#include "engine/services/EngineServices.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"
#include "platform/TonariumNative.h"
#include "uisettings/UiSettings.h"

namespace
{
/** How long the last held chord stays available to the label shortcut. */
constexpr double kRecentChordMs = 6000.0;
} // namespace

// The result tells JUCE whether the key was used; on false JUCE offers it to the parent component.
bool AudioPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    return chromeController.keyPressed (key);
}

// Fills a table of callbacks for the chrome controller. Each one captures this and reads the
// editor's state when it is called, not when the table is built, so the table must not be used
// after the editor is gone.
ChromeController::Shortcuts AudioPluginAudioProcessorEditor::shortcuts()
{
    ChromeController::Shortcuts keys;
    keys.importMidiFile = [this]
    { midiFile.import(); };
    keys.toggleRecording = [this]
    { takes.toggle(); };
    keys.saveLayout = [this]
    { layoutController->saveActive(); };
    keys.toggleMetronome = [this]
    { toggleMetronome(); };
    keys.labelChord = [this]
    { return labelChordShortcut(); };
    keys.midiFileLoaded = [this]
    { return audioProcessor.midiFile().published().loaded.load (std::memory_order_relaxed); };
    keys.playOrPauseMidiFile = [this]
    { midiFile.playOrPause(); };
    // Without a canvas the key counts as unused.
    keys.canvasEditKey = [this] (const juce::KeyPress& key)
    { return canvas != nullptr && canvas->handleEditKey (key); };
    keys.dialogShowing = [this]
    { return promptsController.cardShowing() || zirovUzielDialog.isVisible(); };
    keys.leaveFullScreen = [this]
    {
        // False means there was nothing to leave, so the caller can try something else with the
        // key. That is the case when the editor is its own top-level component, with no window
        // around it, or when the window is not full screen.
        auto* window = getTopLevelComponent();
        if (window == this || ! TonariumNative::isFullScreen (window))
            return false;
        TonariumNative::toggleFullScreen (window);
        // Takes the keyboard back after the switch, so the next shortcut still reaches this
        // component.
        grabKeyboardFocus();
        return true;
    };
    keys.leaveFocusMode = [this]
    {
        if (! chromeController.focusMode())
            return false;
        chromeController.setFocusMode (false);
        refreshChrome();
        grabKeyboardFocus();
        return true;
    };
    keys.millisecondCounter = [this]
    { return frameController.pump().millisecondCounter(); };
    return keys;
}

void AudioPluginAudioProcessorEditor::toggleMetronome()
{
    audioProcessor.play().toggleMetronome();
}

// Opens the chord dialog on the chord held now or, failing that, on the recent one. Returns false,
// with no dialog, when neither gives a chord mask.
bool AudioPluginAudioProcessorEditor::labelChordShortcut()
{
    auto notes = audioProcessor.play().activeNotes();

    if (ChordDictionary::maskFor (notes) == 0)
    {
        const auto& recent = play.feed().recentChord;
        // A recent chord 5999 ms old is still used; at 6000 ms the list becomes empty and the mask
        // below is 0.
        notes = frameController.pump().hiResMs() - recent.ms < kRecentChordMs ? recent.notes : std::vector<int> {};
    }

    const auto mask = ChordDictionary::maskFor (notes);
    if (mask == 0)
        return false;

    play.feed().chordCaptureTarget = 1;

    // The first enabled definition with this mask wins and later duplicates are ignored. With no
    // match it stays empty, and the dialog gets only the notes.
    std::optional<ChordDefinition> stored;
    for (const auto& definition : UiSettings::of (audioProcessor.prefs().values()).chords.chordDefinitions)
        if (definition.on && definition.mask == mask)
        {
            stored = definition;
            break;
        }

    play.feed().disarmCapture();
    zirovUzielDialog.show (notes, stored, lookController.context().chordDisplay().noteNameStyle, UiSettings::of (audioProcessor.prefs().values()).chords.globalKeyIndex);
    zirovUzielDialog.setBounds (getLocalBounds());
    zirovUzielDialog.toFront (true);
    return true;
}

//==============================================================================
bool AudioPluginAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // JUCE sends the enter, exit and drop callbacks below only for drags accepted here.
    return MidiFileController::wantsDrag (files);
}

void AudioPluginAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    // Repaints only when the controller reports a change.
    if (midiFile.dragEntered (files))
        repaint();
}

void AudioPluginAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    if (midiFile.dragExited())
        repaint();
}

void AudioPluginAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // This only marks the window as dirty; the painting comes later and shows the state that
    // dropped() leaves.
    repaint();
    midiFile.dropped (files);
}

void AudioPluginAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (! midiFile.dropHintShown())
        return;

    const auto accent = juce::Colour (theme.accent);
    // A 6 pixel margin on each side: a width of 400 gives 388, and a width below 12 gives 0, not a
    // negative size.
    const auto area = juce::Rectangle<int> (6, 6, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 12)).toFloat();

    // 0x1A is 26 of 255, about a tenth, so the controls stay visible through the tint.
    g.setColour (accent.withAlpha ((juce::uint8) 0x1A));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (area, 6.0f, 2.0f);
    g.setFont (LookContext::of (*this).uiFont (15.0f, 600));
    g.drawText ("Drop a MIDI file to load it", getLocalBounds(), juce::Justification::centred, false);
}

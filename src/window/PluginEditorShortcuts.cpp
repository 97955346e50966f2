// The main window's keyboard shortcuts and its MIDI-file drop target, with the drop hint drawn
// over every child.

#include "window/PluginEditor.h"

#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "look/HarmoFonts.h"
#include "look/HarmoTheme.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"
#include "platform/TonariumNative.h"
#include "window/midifile/MidiFileDrop.h"

namespace
{
/** A held record key repeats; presses closer than this to the last accepted one are ignored. */
constexpr juce::uint32 kRecordRepeatMs = 300;
/** How long the last held chord stays available to the label shortcut. */
constexpr double kRecentChordMs = 6000.0;

bool isLetter (const juce::KeyPress& key, char upper)
{
    const int code = key.getKeyCode();
    return code == upper || code == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) upper);
}
} // namespace

bool AudioPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool command = mods.isCommandDown();

    if (command && isLetter (key, 'O'))
    {
        importMidiFile();
        return true;
    }
    if (command && isLetter (key, 'R'))
    {
        recordShortcut();
        return true;
    }
    if (command && isLetter (key, 'S'))
    {
        saveActiveLayout();
        return true;
    }

    const bool dialog = dialogShowing();

    // Ctrl is Command here, so Ctrl+Shift+Space is a Command chord and falls through.
    if (code == juce::KeyPress::spaceKey && mods.isShiftDown() && ! command && ! dialog)
    {
        toggleMetronome();
        return true;
    }

    if (isLetter (key, 'D') && mods.isAltDown() && ! command && ! dialog && labelChordShortcut())
        return true;

    if (code == juce::KeyPress::spaceKey && ! mods.isAnyModifierKeyDown() && ! dialog
        && audioProcessor.midiFile().published().loaded.load (std::memory_order_relaxed))
    {
        playOrPauseMidiFile();
        return true;
    }

    if (canvas != nullptr && canvas->handleEditKey (key))
        return true;

    if (code == juce::KeyPress::escapeKey && ! mods.isAnyModifierKeyDown())
    {
        if (auto* window = getTopLevelComponent(); window != this && TonariumNative::isFullScreen (window))
        {
            TonariumNative::toggleFullScreen (window);
            grabKeyboardFocus();
            return true;
        }
        if (focusMode)
        {
            focusMode = false;
            refreshChrome();
            grabKeyboardFocus();
            return true;
        }
    }

    return false;
}

bool AudioPluginAudioProcessorEditor::dialogShowing() const
{
    return promptDialog.isVisible() || zirovUzielDialog.isVisible();
}

bool AudioPluginAudioProcessorEditor::recordShortcut()
{
    const auto now = pump.millisecondCounter();

    // Unsigned: a counter that wrapped since the last press still measures the right gap.
    if (now - lastRecordKeyMs < kRecordRepeatMs)
    {
        TonariumLog::write ("key: Ctrl/Cmd-R ignored (key repeat within " + juce::String (kRecordRepeatMs) + " ms)");
        return false;
    }

    lastRecordKeyMs = now;
    TonariumLog::write ("key: Ctrl/Cmd-R -> toggleRecording");
    toggleRecording();
    return true;
}

void AudioPluginAudioProcessorEditor::toggleMetronome()
{
    auto& controls = audioProcessor.play().metronome().controls();
    const bool read = controls.running.load();
    const bool exchangedOut = controls.running.exchange (! read);

    // Switched on: the count starts afresh at the downbeat.
    if (! read && ! exchangedOut)
        controls.resetRequest.store (true);
}

bool AudioPluginAudioProcessorEditor::labelChordShortcut()
{
    auto notes = audioProcessor.play().activeNotes();

    if (ChordDictionary::maskFor (notes) == 0)
    {
        const auto& recent = musicFeed.recentChord;
        notes = pump.hiResMs() - recent.ms < kRecentChordMs ? recent.notes : std::vector<int> {};
    }

    const auto mask = ChordDictionary::maskFor (notes);
    if (mask == 0)
        return false;

    musicFeed.chordCaptureTarget = 1;

    std::optional<ChordDefinition> stored;
    for (const auto& definition : audioProcessor.prefs().values().chords.chordDefinitions)
        if (definition.on && definition.mask == mask)
        {
            stored = definition;
            break;
        }

    musicFeed.disarmCapture();
    zirovUzielDialog.show (notes, stored, lookContext.chordDisplay().noteNameStyle, audioProcessor.prefs().values().chords.globalKeyIndex);
    zirovUzielDialog.setBounds (getLocalBounds());
    zirovUzielDialog.toFront (true);
    return true;
}

void AudioPluginAudioProcessorEditor::playOrPauseMidiFile()
{
    // start() clears the scrub state and asks for the count-in only from the very beginning.
    auto& transport = audioProcessor.midiFile().transport();
    if (transport.playing.load())
        transport.pause();
    else
        transport.start();
}

//==============================================================================
bool AudioPluginAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return MidiFileDrop::anyQualifies (files);
}

void AudioPluginAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    if (dropHover || ! MidiFileDrop::anyQualifies (files))
        return;
    dropHover = true;
    repaint();
}

void AudioPluginAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    if (! dropHover)
        return;
    dropHover = false;
    repaint();
}

void AudioPluginAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    dropHover = false;
    repaint();

    const auto path = MidiFileDrop::firstMidiFile (files);
    if (path.isEmpty())
        return;

    // Drops carry absolute paths; anything else is read against the working folder, never
    // handed to File as it stands.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    loadMidiFile (file, "drop");
}

void AudioPluginAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! dropHover)
        return;

    const auto accent = juce::Colour (HarmoTheme::accent);
    const auto area = juce::Rectangle<int> (6, 6, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 12)).toFloat();

    g.setColour (accent.withAlpha ((juce::uint8) 0x1A));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (area, 6.0f, 2.0f);
    g.setFont (HarmoFonts::ui (15.0f, 600));
    g.drawText ("Drop a MIDI file to load it", getLocalBounds(), juce::Justification::centred, false);
}

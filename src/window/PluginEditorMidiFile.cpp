// The MIDI file the main window loads into the player: import dialog, drop, eject, and the file
// button and window title that show it.

#include "window/PluginEditor.h"

#include "engine/PluginProcessor.h"
#include "look/HarmoTheme.h"
#include "online/TonariumAnalytics.h"
#include "window/chrome/BrowseStart.h"

namespace
{
constexpr int kToastMs = 3000;
constexpr juce::uint32 kLoadedFileDot = 0xFF5FD0BD;
} // namespace

void AudioPluginAudioProcessorEditor::loadMidiFile (const juce::File& file, const juce::String& via)
{
    juce::String error;
    if (! audioProcessor.midiFile().load (file, error))
    {
        // The previous file, if any, stays loaded and shown.
        recordOverlay.showToast (error.isNotEmpty() ? error : juce::String ("Could not load that MIDI file"), kToastMs);
        return;
    }

    TonariumAnalytics::track ("midi_file_loaded", "via", via);

    audioProcessor.prefs().values().window.midiBrowsePath = file.getFullPathName();
    audioProcessor.prefs().save();

    sourceMode = 3;
    applySourceMode();

    refreshFileButton();
    updateWindowTitle();

    if (! statusBar.fileShown)
    {
        statusBar.fileShown = true;
        statusBar.resized();
    }

    recordOverlay.showToast ("Loaded " + file.getFileName(), kToastMs);
}

juce::File AudioPluginAudioProcessorEditor::midiImportStart() const
{
    return browseStartFor (audioProcessor.prefs().values().window.midiBrowsePath, juce::File::userMusicDirectory);
}

void AudioPluginAudioProcessorEditor::importMidiFile()
{
    const auto start = midiImportStart();

    // A new dialog replaces (and ends) the previous one.
    fileChooser = std::make_unique<juce::FileChooser> ("Import a MIDI file", start, "*.mid;*.midi", true);

    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> safeThis (this);
    auto chosen = [safeThis] (const juce::File& result)
    {
        if (safeThis == nullptr)
            return;
        // A cancelled dialog gives an empty path; a vanished file or a folder does nothing.
        if (result != juce::File() && result.exists() && ! result.isDirectory())
            safeThis->loadMidiFile (result, "import");
    };

    if (launchFileChooser != nullptr)
    {
        launchFileChooser (*fileChooser, std::move (chosen));
        return;
    }

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
                              { chosen (chooser.getResult()); });
}

void AudioPluginAudioProcessorEditor::ejectMidiFile()
{
    // The remembered path stays, so the next import opens beside the ejected file.
    audioProcessor.midiFile().eject();
    refreshFileButton();
    updateWindowTitle();

    if (statusBar.fileShown)
    {
        statusBar.fileShown = false;
        statusBar.resized();
    }
}

void AudioPluginAudioProcessorEditor::refreshFileButton()
{
    const auto& player = audioProcessor.midiFile().published();

    const auto text = player.file.isEmpty() ? juce::String ("No file") : juce::File (player.file).getFileName();
    if (fileButton.getButtonText() != text)
    {
        fileButton.setButtonText (text);
        fileButton.repaint();
    }

    const auto dot = player.loaded.load (std::memory_order_relaxed) ? kLoadedFileDot : HarmoTheme::textTertiary;
    if (fileButton.dotColour != dot)
    {
        fileButton.dotColour = dot;
        fileButton.repaint();
    }

    resized();
}

void AudioPluginAudioProcessorEditor::updateWindowTitle()
{
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return;

    const auto& file = audioProcessor.midiFile().published().file;
    window->setName (file.isEmpty() ? juce::String ("Tonarium")
                                    : "Tonarium " + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) + " " + juce::File (file).getFileName());
}

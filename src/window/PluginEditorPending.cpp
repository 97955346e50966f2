// Window steps the frame and the wiring already call in place whose full behaviour arrives with
// the top bar, the device controllers and the options window. Each does the part that stands
// without them and nothing that could lose or misreport a setting.

#include "engine/PluginProcessor.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"
#include "window/PluginEditor.h"

bool AudioPluginAudioProcessorEditor::reconcileAudioOutputDevice()
{
    // The output device controller decides; without it the shell keeps the device it opened.
    return false;
}

void AudioPluginAudioProcessorEditor::applySourceMode()
{
    // The source controller applies the mode; the mode itself is kept in sourceMode.
}

void AudioPluginAudioProcessorEditor::syncMidiInputDevices()
{
    // The MIDI input controller enables new inputs; the shell's own choices stand until then.
}

void AudioPluginAudioProcessorEditor::pushAudioSources()
{
    // The source controller gives the options window its rows; there is no such window yet.
}

void AudioPluginAudioProcessorEditor::refreshPluginList()
{
    // The plug-in menu is built from the catalogue when it opens; nothing is cached here.
}

void AudioPluginAudioProcessorEditor::configureWindowDeferred()
{
    windowConfigureDone = true;
}

void AudioPluginAudioProcessorEditor::pushLessonToPanel()
{
    // The options window shows the lesson state; its panel has no lesson page yet.
}

void AudioPluginAudioProcessorEditor::toggleRecording()
{
    // Takes are started by the take controller; the record button does nothing before it.
}

void AudioPluginAudioProcessorEditor::refreshInstrumentButton()
{
    juce::String text;

    if (pluginMode == 1 && processor.externalInstrument.isPluginLoaded())
    {
        text = processor.externalInstrument.getPluginName();
    }
    else
    {
        const auto& wanted = processor.settings.play.internalInstrument;
        for (const auto& instrument : processor.getAvailableInstruments())
            if (instrument.id == wanted)
                text = instrument.name;
    }

    if (instrumentButton.getButtonText() != text)
        instrumentButton.setButtonText (text);
}

void AudioPluginAudioProcessorEditor::handleChordLabelRequest (const VizWidget::ZirovUzielRequest& request)
{
    using Action = VizWidget::ZirovUzielRequest::Action;

    switch (request.action)
    {
        case Action::newLabel:
        case Action::editLabel:
        {
            if (request.notes.empty())
                return;
            std::optional<ChordDefinition> stored;
            if (request.action == Action::editLabel)
                if (const auto* found = ChordDictionary::definitionFor (ChordDictionary::maskFor (request.notes)))
                    stored = *found;
            zirovUzielDialog.setBounds (getLocalBounds());
            zirovUzielDialog.show (request.notes, stored, NoteNames::appFormat(), processor.settings.chords.globalKeyIndex);
            zirovUzielDialog.toFront (true);
            return;
        }
        case Action::adoptReading:
            adoptChordDefinition (request.definition, false);
            return;
        case Action::switchOff:
        {
            auto list = processor.settings.chords.chordDefinitions;
            for (auto& d : list)
                if (d.mask == request.definition.mask)
                    d.on = false;
            processor.settings.chords.chordDefinitions = list;
            ChordDictionary::setDefinitions (std::move (list));
            processor.saveAppPrefs();
            return;
        }
        case Action::openDefinitions:
            // The chord-definition page belongs to the options window.
            return;
    }
}

void AudioPluginAudioProcessorEditor::adoptChordDefinition (const ChordDefinition& definition, bool sessionOnly)
{
    auto adopted = definition;
    adopted.session = sessionOnly;
    adopted.on = true;
    normalise (adopted);

    auto list = processor.settings.chords.chordDefinitions;
    list.erase (std::remove_if (list.begin(), list.end(), [&] (const ChordDefinition& d)
                                { return d.mask == adopted.mask; }),
                list.end());
    list.push_back (adopted);

    processor.settings.chords.chordDefinitions = list;
    ChordDictionary::setDefinitions (std::move (list));
    processor.saveAppPrefs();

    musicFeed.disarmCapture();
    zirovUzielDialog.setVisible (false);
}

//==============================================================================
// Top-bar clicks: the menus, layouts, files and devices behind them fill these. Until then a
// click changes nothing the user keeps, except the two selectors, whose mode drives the layout.

void AudioPluginAudioProcessorEditor::chooseSourceMode (int mode)
{
    sourceMode = juce::jlimit (0, 3, mode);
    if (sourceMode != 3)
        liveSourceMode = sourceMode;
    applySourceMode();
    resized();
}

void AudioPluginAudioProcessorEditor::choosePluginMode (int mode)
{
    pluginMode = juce::jlimit (0, 1, mode);
    resized();
}

void AudioPluginAudioProcessorEditor::showInstrumentMenu() {}
void AudioPluginAudioProcessorEditor::showPluginMenu() {}
void AudioPluginAudioProcessorEditor::openPluginEditor() {}
void AudioPluginAudioProcessorEditor::startPluginScan() {}
void AudioPluginAudioProcessorEditor::showMidiSourceMenu() {}
void AudioPluginAudioProcessorEditor::showAudioOutputMenu() {}
void AudioPluginAudioProcessorEditor::showFileMenu() {}
void AudioPluginAudioProcessorEditor::ejectMidiFile() {}
void AudioPluginAudioProcessorEditor::showOverflowMenu() {}
void AudioPluginAudioProcessorEditor::showLayoutMenu() {}
void AudioPluginAudioProcessorEditor::saveActiveLayout() {}

// Window steps the frame and the wiring already call in place whose full behaviour arrives with
// the top bar, the device controllers and the options window. Each does the part that stands
// without them and nothing that could lose or misreport a setting.

#include "engine/PluginProcessor.h"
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

void AudioPluginAudioProcessorEditor::openOptions (int page)
{
    // The options window arrives later; until then the page asked for is only kept.
    optionsPageRequested = page;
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
void AudioPluginAudioProcessorEditor::showOverflowMenu() {}

// The source mode the top bar shows: the selectors, the sound source and the source labels.

#include "engine/services/EngineServices.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "window/PluginEditor.h"
#include "window/sources/SourceLabels.h"

void AudioPluginAudioProcessorEditor::applySourceMode()
{
    if (topBar().sourceSelector().selectedIndex != sourceMode)
    {
        topBar().sourceSelector().selectedIndex = sourceMode;
        topBar().sourceSelector().repaint();
    }
    if (topBar().pluginModeSelector().selectedIndex != pluginMode)
    {
        topBar().pluginModeSelector().selectedIndex = pluginMode;
        topBar().pluginModeSelector().repaint();
    }

    // A chosen hardware MIDI output plays the notes; choosing none gives the instrument back.
    const auto source = audioProcessor.prefs().values().midi.hardwareMidiOutId.isNotEmpty() ? SoundSource::midiOut
                        : pluginMode == 1                                                   ? SoundSource::plugin
                                                                                            : SoundSource::sampled;
    audioProcessor.prefs().edit().play.soundSource = source;

    plugins.refreshList();

    SourceLabels::setTextIfChanged (topBar().midiSourceButton(), SourceLabels::midiSource (sources.listeningInputNames()));
    SourceLabels::setTextIfChanged (topBar().audioOutputButton(), SourceLabels::audioOutput (sources.audioOutputName()));

    refreshInstrumentButton();
    resized();
}

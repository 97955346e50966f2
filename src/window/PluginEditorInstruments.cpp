// The built-in instrument as the main window shows it, and the source and plug-in modes.

#include "engine/services/EngineServices.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "window/PluginEditor.h"
#include "window/sources/SourceLabels.h"

// Keeps the chosen source and plug-in modes and the instrument button in step. Both choosers clamp
// and store their mode, then call applySourceMode, which brings the selectors and the button up to
// date and lays the window out again. After that a changed live mode, or a plug-in mode choice,
// marks the layout dirty and schedules its save. The callback set here refreshes the button when
// the play service reports a load.
void AudioPluginAudioProcessorEditor::wireInstrumentHosts()
{
    audioProcessor.play().setInstrumentLoaded ([this] (const juce::String&, bool)
                                               { refreshInstrumentButton(); });
}

void AudioPluginAudioProcessorEditor::chooseSourceMode (int mode)
{
    // Read before it is overwritten below. FILE leaves liveSourceMode alone, so going from 1 to
    // FILE and back to 1 compares 1 with 1 and the layout stays unmarked.
    const auto previousLive = liveSourceMode;
    sourceMode = juce::jlimit (0, 3, mode);

    // FILE chosen by hand changes neither the live mode nor the layout.
    if (sourceMode == 3)
    {
        applySourceMode();
        return;
    }

    liveSourceMode = sourceMode;
    applySourceMode();
    if (sourceMode == previousLive)
        return;

    frameController.scheduleLayoutSave();
    layoutController->setDirty (true);
}

void AudioPluginAudioProcessorEditor::choosePluginMode (int mode)
{
    pluginMode = juce::jlimit (0, 1, mode);
    applySourceMode();
    frameController.scheduleLayoutSave();
    layoutController->setDirty (true);
}

void AudioPluginAudioProcessorEditor::refreshInstrumentButton()
{
    const auto text = SourceLabels::instrument (audioProcessor.play().availableInstruments(),
                                                audioProcessor.prefs().values().play.internalInstrument,
                                                audioProcessor.play().instrumentLoading());
    SourceLabels::setTextIfChanged (topBar().instrumentButton(), text);
}

// The developer map of the window's controls for scripts that drive the running application.

#include "window/PluginEditor.h"

void AudioPluginAudioProcessorEditor::makeUiMap()
{
    chromeController.startUiMap ([this]
                                 { return UiMapFile::Entries {
                                       { "topBar().sourceSelector()", &topBar().sourceSelector() },
                                       { "topBar().pluginModeSelector()", &topBar().pluginModeSelector() },
                                       { "topBar().instrumentButton()", &topBar().instrumentButton() },
                                       { "topBar().pluginButton()", &topBar().pluginButton() },
                                       { "topBar().midiSourceButton()", &topBar().midiSourceButton() },
                                       { "topBar().audioOutputButton()", &topBar().audioOutputButton() },
                                       { "topBar().fileButton()", &topBar().fileButton() },
                                       { "topBar().overflowButton()", &topBar().overflowButton() },
                                       { "topBar().layoutButton()", &topBar().layoutButton() },
                                       { "topBar().saveButton()", &topBar().saveButton() },
                                       { "topBar().editButton()", &topBar().editButton() },
                                       { "topBar().settingsButton()", &topBar().settingsButton() },
                                       { "recordControl", &statusBar.recordControl },
                                   }; },
                                 [this]
                                 { return UiMapFile::Facts {
                                       { "chord", musicFeed.live.chord.name },
                                       { "layout", layoutController->activeName() },
                                   }; });
}

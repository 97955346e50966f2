// The developer map of the window's controls for scripts that drive the running application.

#include "window/PluginEditor.h"

// Gives the chrome controller two callbacks, one that pairs fixed names with the window's controls
// and one that reports the current chord and layout names.
void AudioPluginAudioProcessorEditor::makeUiMap()
{
    // Both callbacks capture this and the entries are plain pointers to members, so neither may be
    // used after the editor is destroyed. The facts are read at each call, which needs
    // layoutController to exist by then. The names are what a script has to look controls up by,
    // so renaming one breaks scripts that use it.
    chromeController.startUiMap ([this]
                                 { return UiMapFile::Entries {
                                       { "sourceSelector", &sourceSelector },
                                       { "pluginModeSelector", &pluginModeSelector },
                                       { "instrumentButton", &instrumentButton },
                                       { "pluginButton", &pluginButton },
                                       { "midiSourceButton", &midiSourceButton },
                                       { "audioOutputButton", &audioOutputButton },
                                       { "fileButton", &fileButton },
                                       { "overflowButton", &overflowButton },
                                       { "layoutButton", &layoutButton },
                                       { "saveButton", &saveButton },
                                       { "editButton", &editButton },
                                       { "settingsButton", &settingsButton },
                                       { "recordControl", &statusBar.recordControl },
                                   }; },
                                 [this]
                                 { return UiMapFile::Facts {
                                       { "chord", play.feed().live.chord.name },
                                       { "layout", layoutController->activeName() },
                                   }; });
}

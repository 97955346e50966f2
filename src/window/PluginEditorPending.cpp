// Window steps the frame and the wiring already call in place whose full behaviour arrives with
// the top bar, the device controllers and the options window. Each does the part that stands
// without them and nothing that could lose or misreport a setting.

#include "window/PluginEditor.h"

void AudioPluginAudioProcessorEditor::openOptions (int page)
{
    // The options window arrives later; until then the page asked for is only kept.
    optionsPageRequested = page;
}

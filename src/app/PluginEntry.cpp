#include "app/FirstFrameMarker.h"
#include "engine/PluginProcessor.h"
#include "online/TonariumCrashHandler.h"
#include "uisettings/UiSettingsRows.h"
#include "window/PluginEditor.h"

namespace
{
// Fills the processor's upward hooks before the shell builds anything.
const bool hooksInstalled = []
{
    AudioPluginAudioProcessor::setEditorFactory ([] (AudioPluginAudioProcessor& processor) -> juce::AudioProcessorEditor*
                                                 {
        auto* editor = new AudioPluginAudioProcessorEditor (processor, processor);
        FirstFrameMarker::attachTo (*editor);
        return editor; });
    return true;
}();
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Before the processor: its constructor already scans for earlier crashes, and any crash of
    // this run should leave a report for the next start.
    TonariumCrashHandler::install();
    // Before the processor too: it loads prefs.xml as it is made, the UI settings among it.
    UiSettingsRows::registerOnce();
    return new AudioPluginAudioProcessor();
}

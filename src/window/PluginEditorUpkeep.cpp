// The frame's upkeep: the unasked prompts, the input notice and the
// launch events; and the bug-report facts.

#include "window/PluginEditor.h"

#include "base/TonariumLog.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/services/EngineServices.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PluginsService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/SourcesService.h"
#include "engine/services/WrapperDescription.h"
#include "engine/settings/Settings.h"
#include "online/CrashReports.h"
#include "online/TonariumAnalytics.h"
#include "window/takes/TakeMessages.h"

//==============================================================================
//==============================================================================
void AudioPluginAudioProcessorEditor::showInputSourceNotice()
{
    // An empty notice means there is nothing to tell, and no toast appears.
    if (const auto notice = audioProcessor.sources().takeInputNotice(); notice.isNotEmpty())
        recordOverlay.showToast (notice, RecordOverlay::kToastMs);
}

void AudioPluginAudioProcessorEditor::recordUsageEvents()
{
    // Later calls end here, so the launch and the recent crashes are reported once however often
    // this is called.
    if (launchTracked)
        return;
    launchTracked = true;

    juce::DynamicObject::Ptr opened = new juce::DynamicObject();
    // Only a plug-in has a host to name. An empty description is sent as Unknown, so the property
    // is present for every plug-in launch.
    if (! standalone)
    {
        const juce::PluginHostType host;
        const juce::String name (host.getHostDescription());
        opened->setProperty ("host", name.isNotEmpty() ? name : juce::String ("Unknown"));
    }
    TonariumAnalytics::track ("app_opened", opened);

    for (const auto& crash : TonariumCrashReports::recentCrashes())
    {
        // Each crash gets its own object; these are reference-counted, so a shared one would let a
        // later crash overwrite the facts of an earlier event.
        juce::DynamicObject::Ptr crashFacts = new juce::DynamicObject();
        crashFacts->setProperty ("crash_type", crash.exception);
        crashFacts->setProperty ("in_host", crash.inHost);
        crashFacts->setProperty ("crashed_version", crash.version);
        TonariumAnalytics::track ("crash_detected", crashFacts);
    }
}

//==============================================================================
void AudioPluginAudioProcessorEditor::describeSession (BugReportFacts::Facts& facts) const
{
    // Fills in the facts from the present state. Fields that do not apply, such as the host in the
    // standalone application, are left as the caller passed them.
    facts.wrapper = wrapperDescription (processor.wrapperType);
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        const juce::String name (juce::PluginHostType().getHostDescription());
        facts.host = name.isNotEmpty() ? name : juce::String ("Unknown");
    }
    // JUCE gives 0 for both until the processor has been told its rate and block size.
    facts.sampleRate = processor.getSampleRate();
    facts.blockSize = processor.getBlockSize();
    facts.layout = layoutController->activeName();
    facts.editorWidth = getWidth();
    facts.editorHeight = getHeight();
    facts.sourceMode = (int) play.sourceMode();

    if (audioProcessor.plugins().isLoaded())
        facts.hostedPlugin = audioProcessor.plugins().loadedName();

    // The order of the tests matters: the bridge function may be unset, so it is checked before it
    // is called, and it is not asked at all in a plug-in.
    auto* devices = standalone && TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr;
    if (devices != nullptr)
    {
        // Tells two cases apart: a manager without an open device is reported as such, while no
        // manager at all leaves the audio fields untouched.
        if (auto* device = devices->getCurrentAudioDevice())
        {
            facts.audioDeviceType = device->getTypeName();
            facts.audioDevice = device->getName();
        }
        else
        {
            facts.audioDevice = juce::String ("(none open)");
        }
    }

    // The inputs as the input controller sees them, the developer's test input included.
    const auto& inputs = sources.midiInputs();
    // Lists every available input with whether it is listened to, so an unused input shows up too.
    for (const auto& input : inputs.availableInputs())
        facts.midiInputs.push_back ({ input.name, inputs.isListening (input.identifier, input.name) });
}

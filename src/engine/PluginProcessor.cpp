#include "engine/PluginProcessor.h"

#include "engine/MidiTracks.h"
#include "engine/SessionState.h"
#include "online/AppPaths.h"
#include "online/CrashReports.h"
#include "online/TonariumAnalytics.h"
#include "online/TonariumLog.h"

#include <unistd.h>

namespace
{
constexpr const char* kScannerHelperName = "TonariumPluginScanner";
}

AudioPluginAudioProcessor::BusesProperties AudioPluginAudioProcessor::makeBuses()
{
    auto buses = BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    // The standalone shell records its wrapper type before it creates the processor; there the
    // audio input reaches the engine through its own input source, not through a bus.
    if (juce::PluginHostType::getPluginLoadedAs() != wrapperType_Standalone)
        buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);

    return buses;
}

AudioPluginAudioProcessor::AudioPluginAudioProcessor (MidiPorts& midiPorts)
    : juce::AudioProcessor (makeBuses()),
      hardwareMidiOut (midiPorts),
      partnerTrack (MidiTracks::all().front())
{
    recordTracks.suspendAudio = [this] (bool suspend) { suspendProcessing (suspend); };

    TonariumLog::initialise();
    TonariumLog::write ("--- Tonarium starting (format: " + wrapperDescription (wrapperType) + ") ---");

    TonariumCrashReports::scanOnce();

    // The output calls this on the message thread when it found the wanted device by name under
    // a new identifier; the saved session then carries the new one.
    hardwareMidiOut.onIdentifierChanged = [this] (const juce::String& identifier) { hardwareMidiOutId = identifier; };

    loadAppPrefs();

    TonariumAnalytics::attach (this, wrapperDescription (wrapperType).toLowerCase());
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    TonariumLog::write ("shutdown: processor teardown begin");

    TonariumAnalytics::detach (this);

    alive->store (false);

    if (videoRecorder != nullptr)
    {
        TonariumLog::write ("shutdown: stopping video recorder");
        videoRecorder->stop();
    }

    TonariumLog::write ("shutdown: auto-updater begin");
    autoUpdater.release();
    TonariumLog::write ("shutdown: auto-updater done");

    TonariumLog::write ("shutdown: processor teardown body done (members destruct after this line)");
}

juce::String AudioPluginAudioProcessor::wrapperDescription (WrapperType type)
{
    switch (type)
    {
        case wrapperType_Undefined:
            return "Undefined";
        case wrapperType_VST:
            return "VST";
        case wrapperType_VST3:
            return "VST3";
        case wrapperType_AudioUnit:
            return "AU";
        case wrapperType_AudioUnitv3:
            return "AUv3";
        case wrapperType_AAX:
            return "AAX";
        case wrapperType_Standalone:
            return "Standalone";
        case wrapperType_Unity:
            return "Unity";
        case wrapperType_LV2:
            return "LV2";
        default:
            return {};
    }
}

juce::File AudioPluginAudioProcessor::scannerHelperFile()
{
    return AppPaths::executableFolder().getChildFile (kScannerHelperName);
}

bool AudioPluginAudioProcessor::isUsableScannerHelper (const juce::File& file)
{
    // existsAsFile() is false for a folder of that name.
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

bool AudioPluginAudioProcessor::requestPermission (Permission permission)
{
    return pendingPermission.report (permission);
}

void AudioPluginAudioProcessor::setInputSourceEnabled (bool on)
{
    audioInput.inputMeterTap.mono = inputMono;
    audioInput.setEnabled (on, inputDevice);
}

void AudioPluginAudioProcessor::setDesktopSourceEnabled (bool on)
{
    desktopSource.setEnabled (on);
}

void AudioPluginAudioProcessor::rebuildRecordTracks()
{
    const auto take = videoRecording.load() ? RecordTrackRouting::TakeState::running
                                            : RecordTrackRouting::TakeState::idle;
    recordTracks.rebuild (sourceMixer, recordRing, preparedSampleRate, take);
}

juce::Array<int> AudioPluginAudioProcessor::getActiveRecordTracks() const
{
    return RecordTrackRouting::routedTracks (sourceMixer);
}

//==============================================================================
void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = samplesPerBlock;
    isPrepared = true;

    TonariumLog::write ("audio: prepared at " + juce::String (sampleRate, 0) + " Hz, " + juce::String (samplesPerBlock) + " samples per block");
}

void AudioPluginAudioProcessor::releaseResources()
{
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SessionState::write (*this, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SessionState::read (*this, data, sizeInBytes);
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
    buffer.clear();
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    if (editorFactory)
        return editorFactory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

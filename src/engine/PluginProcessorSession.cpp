// The session state: the settings as the session block's element, and back. The settings table
// reads and writes the values; the processor applies what it returns.

#include "engine/PluginProcessor.h"

#include "base/SettingText.h"
#include "base/TonariumLog.h"
#include "engine/settings/SessionBlock.h"
#include "engine/settings/SettingsTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// These limits and the default are declared on both sides; changing one alone stops the build
// instead of letting saved settings and engine disagree.
static_assert (EngineSettings::kMinBpm == Metronome::kMinBpm && EngineSettings::kMaxBpm == Metronome::kMaxBpm);
static_assert (EngineSettings::kDefaultSynthVolume == HarmoSynth::kDefaultVolume);

//==============================================================================
EngineSettings AudioPluginAudioProcessor::engineSettings() const
{
    EngineSettings values;
    values.synthVolume = synth.synthVolume.load (std::memory_order_relaxed);

    for (size_t i = 0; i < values.sources.size(); ++i)
    {
        // kSaved maps the saved position to the mixer's slot, and applyEngineSettings uses the
        // same mapping. Only gain and track mask are taken: whether a source is enabled is not
        // part of the snapshot.
        const auto& source = sourceMixer.controls (SourceSlots::kSaved[i].slot);
        values.sources[i] = { source.gain.load (std::memory_order_relaxed), source.trackMask.load (std::memory_order_relaxed) };
    }

    values.recClipSeconds = recorder.recClipSeconds;
    values.recBitDepth = recorder.recBitDepth;
    values.recSaveDir = recorder.recSaveDir;

    values.metroBpm = metronome.controls().bpm.load (std::memory_order_relaxed);
    values.metroNum = metronome.controls().numerator.load (std::memory_order_relaxed);
    values.metroDen = metronome.controls().denominator.load (std::memory_order_relaxed);
    values.metroSubdiv = metronome.controls().subdivision.load (std::memory_order_relaxed);
    values.metroVolume = metronome.controls().volume.load (std::memory_order_relaxed);
    values.metroSound = metronome.controls().sound.load (std::memory_order_relaxed);
    values.metroAccent = metronome.controls().accent.load (std::memory_order_relaxed);
    values.metroAudible = metronome.controls().audible.load (std::memory_order_relaxed);
    values.metroInCapture = metronome.controls().inCapture.load (std::memory_order_relaxed);
    values.metroHostSync = metronome.controls().hostSync.load (std::memory_order_relaxed);

    // The transport's playing flag is not captured, so applying a snapshot neither starts nor
    // stops the player.
    values.playerFile = midiFilePlayer.published().file;
    values.playerTempoScale = midiFilePlayer.transport().tempoScale.load (std::memory_order_relaxed);
    values.playerLoop = midiFilePlayer.transport().loop.load (std::memory_order_relaxed);
    values.playerTrackMute = midiFilePlayer.transport().trackMute.load (std::memory_order_relaxed);
    values.playerTrackSolo = midiFilePlayer.transport().trackSolo.load (std::memory_order_relaxed);
    values.playerMuteCh10 = midiFilePlayer.transport().muteCh10.load (std::memory_order_relaxed);
    values.playerProgramChanges = midiFilePlayer.transport().programChanges.load (std::memory_order_relaxed);
    return values;
}

// Writes back everything engineSettings reads except the player's file. The values are stored as
// given, without range checks, and the record tracks are not rebuilt here: callers that may have
// changed a track mask call rebuildRecordTracks afterwards.
void AudioPluginAudioProcessor::applyEngineSettings (const EngineSettings& values)
{
    synth.synthVolume.store (values.synthVolume, std::memory_order_relaxed);

    for (size_t i = 0; i < values.sources.size(); ++i)
    {
        auto& source = sourceMixer.controls (SourceSlots::kSaved[i].slot);
        source.gain.store (values.sources[i].gain, std::memory_order_relaxed);
        source.trackMask.store (values.sources[i].trackMask, std::memory_order_relaxed);
    }

    recorder.recClipSeconds = values.recClipSeconds;
    recorder.recBitDepth = values.recBitDepth;
    recorder.recSaveDir = values.recSaveDir;

    metronome.controls().bpm.store (values.metroBpm, std::memory_order_relaxed);
    metronome.controls().numerator.store (values.metroNum, std::memory_order_relaxed);
    metronome.controls().denominator.store (values.metroDen, std::memory_order_relaxed);
    metronome.controls().subdivision.store (values.metroSubdiv, std::memory_order_relaxed);
    metronome.controls().volume.store (values.metroVolume, std::memory_order_relaxed);
    metronome.controls().sound.store (values.metroSound, std::memory_order_relaxed);
    metronome.controls().accent.store (values.metroAccent, std::memory_order_relaxed);
    metronome.controls().audible.store (values.metroAudible, std::memory_order_relaxed);
    metronome.controls().inCapture.store (values.metroInCapture, std::memory_order_relaxed);
    metronome.controls().hostSync.store (values.metroHostSync, std::memory_order_relaxed);

    // The file is not loaded here: loadMidiFile does that.
    midiFilePlayer.transport().tempoScale.store (values.playerTempoScale, std::memory_order_relaxed);
    midiFilePlayer.transport().loop.store (values.playerLoop, std::memory_order_relaxed);
    midiFilePlayer.transport().trackMute.store (values.playerTrackMute, std::memory_order_relaxed);
    midiFilePlayer.transport().trackSolo.store (values.playerTrackSolo, std::memory_order_relaxed);
    midiFilePlayer.transport().muteCh10.store (values.playerMuteCh10, std::memory_order_relaxed);
    midiFilePlayer.transport().programChanges.store (values.playerProgramChanges, std::memory_order_relaxed);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> AudioPluginAudioProcessor::createSessionStateXml() const
{
    // Never returns null, which getStateInformation relies on when it dereferences the result. The
    // element owns its children, including the hosted instrument's when that is added.
    auto state = std::make_unique<juce::XmlElement> (SessionBlock::kRootTag);
    state->setAttribute ("schemaVersion", SessionBlock::kSchemaVersion);

    SettingsTable::writeSession ({ settings, engineSettings() }, *state);

    // In the standalone application the hosted instrument is the main window's to save.
    if (wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        state->addChildElement (externalInstrument.createStateXml().release());

    return state;
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SessionBlock::write (*createSessionStateXml(), destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that cannot be read as a session block changes nothing.
    if (const auto state = SessionBlock::read (data, sizeInBytes))
        applySessionState (*state);
}

// Restores a session in a fixed order: first the values that precede the preferences, then the
// preferences, then the values that override them, then the player's file, whose loading may
// change the tempo, and last the hosted instrument and the record tracks. Elements that are not a
// session state are refused before anything is touched.
void AudioPluginAudioProcessor::applySessionState (const juce::XmlElement& state)
{
    if (! SessionBlock::isState (state))
        return;

    storedRevision.bump();

    using SettingsTable::Phase;
    // Starts from the current values, so whatever the table leaves alone is written back
    // unchanged.
    SessionSettings values { settings, engineSettings() };

    // The table only fills values; nothing takes effect until settings is assigned and
    // applyEngineSettings has run. Both must happen before applyInternalInstrument, which works
    // from the processor's own state.
    SettingsTable::readSession (state, values, Phase::beforePrefs);
    settings = values.settings;
    applyEngineSettings (values.engine);
    applyInternalInstrument(); // finds the instrument and queues its load

    loadAppPrefs();
    // Comes before the second phase, so the session's overriding values are not yet in place when
    // the preferences are saved.
    saveAppPrefs();

    // Picks up what loadAppPrefs changed. Without it, the assignment after the second phase would
    // put back the settings from before the preferences were loaded.
    values.settings = settings;
    SettingsTable::readSession (state, values, Phase::afterPrefs);
    settings = values.settings;
    applyEngineSettings (values.engine);
    // The tap keeps its own copy of this flag, so it has to be set again whenever settings is
    // replaced; readLayoutAudio does the same.
    audioInput.inputMeterTap.mono = settings.audioDevice.inputMono;

    restorePlayerFile (state, values);

    // The hosted instrument's element waits for the processor to be prepared; a read without one
    // keeps an earlier pending element.
    if (const auto* plugin = SettingText::childIgnoringCase (state, SessionBlock::kPluginTag))
        pendingPluginState = std::make_unique<juce::XmlElement> (*plugin);

    // Called even when this state brought no element, so one still pending from an earlier read
    // gets its turn.
    restorePendingPluginState();

    // The record tracks and the grab-clip ring follow the track masks just read.
    rebuildRecordTracks();
}

void AudioPluginAudioProcessor::writeLayoutAudio (juce::XmlElement& audio) const
{
    SettingsTable::writeLayoutAudio ({ settings, engineSettings() }, audio);
}

// The smaller counterpart of applySessionState: one pass over the table, with no preferences,
// player file or hosted instrument. The tracks are rebuilt last so that they see the masks just
// applied.
void AudioPluginAudioProcessor::readLayoutAudio (const juce::XmlElement& audio)
{
    storedRevision.bump();
    SessionSettings values { settings, engineSettings() };
    SettingsTable::readLayoutAudio (audio, values);
    settings = values.settings;
    applyEngineSettings (values.engine);
    audioInput.inputMeterTap.mono = settings.audioDevice.inputMono;
    rebuildRecordTracks();
}

// Runs after the session's values have been applied. On success, values.engine is replaced by the
// state after loading; on failure the rest of the restored session stands and only a log line is
// written.
void AudioPluginAudioProcessor::restorePlayerFile (const juce::XmlElement& state, SessionSettings& values)
{
    const auto text = values.engine.playerFile;
    if (text.isEmpty())
        return;

    const auto file = SessionBlock::fileFromState (text);
    juce::String error;
    // The checks run left to right, so only an existing file is loaded. If either of the first two
    // fails, error stays empty and the log says "file missing".
    if (file != juce::File() && file.existsAsFile() && loadMidiFile (file, error))
    {
        // Loading fits the file to the metronome (or the metronome to the file) as for a file the
        // user opens; a restored session gets back the tempo and meter it was saved with instead.
        values.engine = engineSettings();
        // Reads just these four values, over a snapshot taken after loading, so anything else the
        // load set is kept. If the session was saved at 90 bpm and loading moved the metronome to
        // 120, this brings back 90.
        SettingsTable::readSession (state, values, { "metroBpm", "metroNum", "metroDen", "playerTempoScale" });
        applyEngineSettings (values.engine);
        return;
    }

    // The dash is given as UTF-8 bytes through CharPointer_UTF8, because a juce::String built from
    // a plain char pointer expects ASCII.
    TonariumLog::write ("MidiFilePlayer: could not restore " + text + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "))
                        + (error.isNotEmpty() ? error : juce::String ("file missing")));
}

/*
 * Carries the engine through its life: construction, a prepare at each start of the audio device,
 * release, and teardown. Construction wires hooks and reads the preferences; prepareToPlay stops
 * the capture sources, settles what a device restart means for a running video take, sizes what
 * the audio thread will use, then starts the sources that ran before. Plugin state and the sampled
 * instrument may have to wait, the first for a prepare and the second for its hold to end. Work
 * posted to the message thread carries the liveness token, so it does nothing once teardown has
 * begun.
 */
#include "engine/PluginProcessor.h"

#include "base/TonariumLog.h"
#include "engine/audio/BusLayouts.h"
#include "engine/midi/MidiTracks.h"
#include "engine/plugins/ChildProcessIds.h"
#include "engine/recording/VideoTakeBudget.h"
#include "online/CrashReports.h"
#include "online/TonariumAnalytics.h"
#include "platform/LiveOutput.h"
#include "platform/VideoRecorder.h"

// Static because it runs as an argument to the base-class constructor, before any member of the
// processor exists.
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
    : juce::AudioProcessor (makeBuses())
    , hardwareMidiOut (midiPorts)
    , partnerNotes (*MidiTracks::all().front())
{
    // Gives the routing a way to hold off the audio callback. suspendProcessing takes the callback
    // lock, so no block is still running when it returns; it sets a flag and does not count nested
    // calls.
    recordTracks.suspendAudio = [this] (bool suspend)
    { suspendProcessing (suspend); };

    audioInput.useSavedChoice (settings.audioDevice.inputDevice, settings.audioDevice.inputMono);

    TonariumLog::initialise();
    TonariumLog::write ("--- Tonarium starting (format: " + wrapperDescription (wrapperType) + ") ---");

    TonariumCrashReports::scanOnce();

    pluginCatalogue.setUp();

    // The output calls this on the message thread when it found the wanted device by name under
    // a new identifier; the saved session then carries the new one.
    hardwareMidiOut.onIdentifierChanged = [this] (const juce::String& identifier)
    {
        settings.midi.hardwareMidiOutId = identifier;
        storedRevision.bump();
    };

    loadAppPrefs();

    TonariumAnalytics::attach (this, wrapperDescription (wrapperType).toLowerCase());
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    TonariumLog::write ("shutdown: processor teardown begin");

    TonariumAnalytics::detach (this);

    // From here a posted job that holds the token returns before it touches the processor through
    // its raw pointer.
    alive->store (false);

    // Stopped in the body, while every member its callbacks could reach still exists; members go
    // only after the body, in reverse order of declaration.
    if (videoRecorder != nullptr)
    {
        TonariumLog::write ("shutdown: stopping video recorder");
        videoRecorder->stop();
    }

    TonariumLog::write ("shutdown: auto-updater begin");
    // The updater is the first member declared and so the last destroyed; releasing it here puts
    // that work ahead of all other members' destruction.
    autoUpdater.release();
    TonariumLog::write ("shutdown: auto-updater done");

    TonariumLog::write ("shutdown: processor teardown body done (members destruct after this line)");
}

juce::File AudioPluginAudioProcessor::getVideoSaveDir() const
{
    return VideoTakeBudget::saveFolder (settings.video.videoSaveDir);
}

juce::int64 AudioPluginAudioProcessor::videoBudgetBitrateBps() const
{
    // The budget calculation takes plain ids, which keeps the platform's codec entries out of it.
    juce::Array<int> alphaCodecIds;
    for (const auto& codec : VideoRecorder::alphaCodecs())
        alphaCodecIds.add (codec.id);

    return VideoTakeBudget::bitrateBps (settings.video.videoAlpha, settings.video.videoAlphaCodec, alphaCodecIds, settings.video.videoMaxSizeMB, settings.video.videoTargetSeconds, recordTracks.activeRecordTrackCount);
}

juce::File AudioPluginAudioProcessor::scannerHelperFile()
{
    return PluginCatalogue::defaultHelperExecutable();
}

bool AudioPluginAudioProcessor::isUsableScannerHelper (const juce::File& file)
{
    return ChildProcessIds::canExecute (file);
}

bool AudioPluginAudioProcessor::requestPermission (Permission permission)
{
    return pendingPermission.report (permission);
}

void AudioPluginAudioProcessor::setInputSourceEnabled (bool on)
{
    audioInput.switchWithSavedChoice (on);
}

void AudioPluginAudioProcessor::setDesktopSourceEnabled (bool on)
{
    desktopSource.setEnabled (on);
}

void AudioPluginAudioProcessor::rebuildRecordTracks()
{
    // A WAV take and a video take each count as running, so neither has its tracks rerouted under
    // it.
    const auto take = recorder.isRecording() || videoTake.videoRecording.load() ? RecordTrackRouting::TakeState::running
                                                                                : RecordTrackRouting::TakeState::idle;
    // Before the first prepare this passes the default rate of 44100.
    recordTracks.rebuild (sourceMixer, recordRing, preparedSampleRate, take);
}

juce::Array<int> AudioPluginAudioProcessor::getActiveRecordTracks() const
{
    return RecordTrackRouting::routedTracks (sourceMixer);
}

bool AudioPluginAudioProcessor::loadMidiFile (const juce::File& file, juce::String& error)
{
    // Filled with the metronome's present values, so whatever load() leaves alone is written back
    // unchanged below. If the metronome stands at 120 in 4/4 and load() changes only bpm to 90, it
    // ends at 90 in 4/4.
    MidiFilePlayer::MetronomeTempo tempo { metronome.controls().bpm.load(), metronome.controls().numerator.load(), metronome.controls().denominator.load() };
    const auto sync = settings.play.playerSyncMetronomeTempo ? MidiFilePlayer::TempoSync::takeFileTempo
                                                             : MidiFilePlayer::TempoSync::keepMetronome;

    // A failed load returns before the revision and the metronome are touched.
    if (! midiFilePlayer.load (file, error, *this, sync, tempo))
        return false;

    storedRevision.bump(); // the session names the file

    if (settings.play.playerSyncMetronomeTempo)
    {
        metronome.controls().bpm = tempo.bpm;
        metronome.controls().numerator = tempo.numerator;
        metronome.controls().denominator = tempo.denominator;
    }

    return true;
}

void AudioPluginAudioProcessor::ejectMidiFile()
{
    midiFilePlayer.eject (*this);
    storedRevision.bump();
}

//==============================================================================
void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The first block after a restart releases every note that sounded before it.
    panicRequest = true;
    // A restarted device may call back on a new thread, so the priority raise has to happen again
    // at its first callback.
    audioThreadRaise.rearm();

    // No producer may push into the mixer while its rings are resized.
    std::array<bool, std::tuple_size_v<decltype (captureSources)>> wasRunning {};
    // Noted before the stop below, since afterwards isRunning() could no longer tell which sources
    // to start again.
    for (size_t i = 0; i < captureSources.size(); ++i)
        wasRunning[i] = captureSources[i]->isRunning();

    for (auto* source : captureSources)
        source->stop();

    // Settled before anything is resized. True means videoTake.prepare must be skipped below:
    // either the take goes on in its ring, or a posted job will replace the ring once its readers
    // have let go.
    const bool videoRingKeptOrRebuiltLater = goOnOrEndVideoTakeForRestart (sampleRate);

    preparedSampleRate = sampleRate;
    preparedBlockSize = samplesPerBlock;

    sourceMixer.prepare (sampleRate, samplesPerBlock);
    audioTap.setSampleRate (sampleRate);
    // Two channels for each active track, and never fewer than two: no active track gives 2, three
    // give 6.
    recordRing.prepare (sampleRate, RecordTrackRouting::kRingSeconds, 2 * std::max (1, recordTracks.activeRecordTrackCount));

    if (! videoRingKeptOrRebuiltLater)
        videoTake.prepare (sampleRate);

    prepareWorkBuffers (sampleRate, samplesPerBlock);
    metronome.prepare (sampleRate);
    midiFilePlayer.prepare (sampleRate); // also asks the first block to end the file's notes

    midiBuffers.prepare();
    partnerNotes.reset();

    silentInputs.prepare (sampleRate);

    // Runs after sourceMixer.prepare, because a started source pushes into the mixer's rings. Each
    // source is prepared, but only those that ran before are started.
    for (size_t i = 0; i < captureSources.size(); ++i)
    {
        captureSources[i]->prepare (sampleRate, samplesPerBlock);
        if (wasRunning[i])
            captureSources[i]->start();
    }

    noteState.prepare();
    synth.setCurrentPlaybackSampleRate (sampleRate);
    sampledInstrument.prepare (sampleRate, samplesPerBlock);
    applyInternalInstrument();
    externalInstrument.prepareToPlay (sampleRate, samplesPerBlock);
    hardwareMidiOut.prepare (sampleRate);

    // Must be set before the next call, which returns early while it is false. The prepared rate
    // and block size it hands on are already the new ones.
    isPrepared = true;
    restorePendingPluginState();

    // Either the identifier or the name is enough to try the device.
    if (settings.midi.hardwareMidiOutId.isNotEmpty() || settings.midi.hardwareMidiOutName.isNotEmpty())
    {
        hardwareMidiOut.openDevice (settings.midi.hardwareMidiOutId, settings.midi.hardwareMidiOutName);

        // A session that holds only the identifier gains the device's name here, so the device can
        // later be found by name if its identifier changes. If the device did not open, the name
        // stays empty and the next prepare tries again.
        if (settings.midi.hardwareMidiOutName.isEmpty() && hardwareMidiOut.open.load())
        {
            settings.midi.hardwareMidiOutName = hardwareMidiOut.getOpenDeviceName();
            storedRevision.bump();
        }
    }

    deviceStarts.fetch_add (1, std::memory_order_relaxed);
    TonariumLog::write ("audio: prepared at " + juce::String (sampleRate, 0) + " Hz, " + juce::String (samplesPerBlock) + " samples per block");
}

void AudioPluginAudioProcessor::prepareWorkBuffers (double sampleRate, int samplesPerBlock)
{
    // A negative block size becomes an empty buffer.
    const int n = std::max (0, samplesPerBlock);

    auto size = [n] (juce::AudioBuffer<float>& work, int channels)
    {
        // A restart with the same block size keeps the existing memory, and its contents, as they
        // are.
        if (work.getNumChannels() != channels || work.getNumSamples() != n)
            work.setSize (channels, n);
    };

    size (inputCopy, 2);
    size (clickBuffer, 2);
    mixing.prepare (sampleRate, samplesPerBlock);
}

// Has three outcomes: no take, so the caller prepares the ring; the same rate, so the ring stays
// untouched; another rate, so the take ends. A take at 48000 Hz whose device returns at 44100 Hz
// ends with a message naming both rates.
bool AudioPluginAudioProcessor::goOnOrEndVideoTakeForRestart (double sampleRate)
{
    if (! videoTake.videoRecording.load())
        return false;

    // As a WAV take does, the take goes on over the outage: its sound resumes where the device's
    // does, and the pictures follow the sound.
    if (videoTake.isPreparedFor (sampleRate))
    {
        TonariumLog::write ("Video: the audio device restarted mid-take at the take's " + juce::String (sampleRate, 0)
                            + " Hz; the take goes on with the device's sound.");
        return true;
    }

    // A take keeps one rate; nothing is resampled behind the user's back.
    const auto text = "Recording stopped mid-take: the audio device came back at " + juce::String (sampleRate, 0) + " Hz, not the take's "
                      + juce::String (videoTake.videoAudioRing.sampleRate, 0) + " Hz. The take keeps what was recorded before that.";

    if (! videoTake.endWithError (text))
        return false;

    TonariumLog::write ("Video capture failed: " + text);

    // With no recorder there is nothing to stop first, so the caller may resize the ring at once.
    if (videoRecorder == nullptr)
        return false;

    // The token is copied into the job, so it can still be read after the processor is gone; self
    // may be used only once the token has read true. Until the job runs, the ring keeps its old
    // storage and rate.
    juce::MessageManager::callAsync ([token = alive, self = this]
                                     {
        if (! token->load())
            return;

        // Tested again because the pointer may have changed between posting and running.
        if (self->videoRecorder != nullptr)
            self->videoRecorder->stop();

        // The take's audio thread pulls on after the stop was asked for: the old storage goes
        // only once it has let go of the ring.
        self->videoTake.lockOutReaders();

        if (self->preparedSampleRate <= 0.0)
            return;

        // The running callback may be writing the ring: swap the new storage in while processing
        // is suspended, and free the old one once audio runs again.
        const auto rate = self->preparedSampleRate;
        // The rate is read when the job runs, so a further restart in the meantime is taken into
        // account. Capacity counts frames; the storage holds one value per channel for each of
        // them.
        const int capacity = RecordRing::capacityFor (rate, VideoTakeAudio::kRingSeconds);
        RecordRing::Storage storage ((size_t) capacity * VideoTakeAudio::kRingChannels);
        // Done before the swap, so the cost of mapping fresh memory falls here and not on the
        // audio callback's first writes.
        storage.mapAllPages();

        self->suspendProcessing (true);
        self->videoTake.videoAudioRing.install (storage, capacity, VideoTakeAudio::kRingChannels, rate);
        self->videoTake.videoAudioRing.restartPosition();
        self->suspendProcessing (false); });

    return true;
}

// Leaves isPrepared set: plugin state that arrives before the next prepare is restored straight
// away, with the last rate and block size.
void AudioPluginAudioProcessor::releaseResources()
{
    midiFilePlayer.release (preparedSampleRate);
    externalInstrument.releaseResources();
    hardwareMidiOut.release();
    silentInputs.release();

    for (auto* source : captureSources)
        source->release();
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return BusLayouts::isSupported (layouts);
}

void AudioPluginAudioProcessor::restorePendingPluginState()
{
    if (! isPrepared || pendingPluginState == nullptr)
        return;

    externalInstrument.restoreFromStateXml (*pendingPluginState, preparedSampleRate, preparedBlockSize);
    // Dropped once handed over, so a later device restart does not put this old state over changes
    // made since.
    pendingPluginState.reset();
}

void AudioPluginAudioProcessor::applyInternalInstrument()
{
    // Nothing is lost by returning here, as releaseInstrumentLoad() calls this method again.
    if (instrumentLoadHeld.load())
        return;

    sampledInstrument.follow (settings.play.internalInstrument, getAvailableInstruments());
}

void AudioPluginAudioProcessor::releaseInstrumentLoad()
{
    // The exchange clears the flag before applyInternalInstrument() tests it, and makes a repeated
    // call, or one without a hold, do nothing.
    if (instrumentLoadHeld.exchange (false))
        applyInternalInstrument();
}

AudioPluginAudioProcessor::EditorFactory& AudioPluginAudioProcessor::editorFactory()
{
    // Built on first use, so setEditorFactory() works however early it is called. It starts empty,
    // which createEditor() tests for.
    static EditorFactory factory;
    return factory;
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    // A factory that is set has the last word: if it returns null, so does this method, without
    // falling back to the generic editor. The caller owns the editor returned.
    if (const auto& factory = editorFactory())
        return factory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

#pragma once

#include "engine/BlockMidi.h"
#include "engine/InstrumentLoadHold.h"
#include "engine/MixingStage.h"
#include "engine/audio/AudioInputSource.h"
#include "engine/audio/AudioTap.h"
#include "engine/audio/DesktopAudioSource.h"
#include "engine/audio/Metronome.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/audio/SourceMixer.h"
#include "engine/instruments/HarmoSynth.h"
#include "engine/instruments/InstrumentCatalogue.h"
#include "engine/instruments/SampledInstrument.h"
#include "engine/midi/HardwareMidiOut.h"
#include "engine/midi/MidiTrack.h"
#include "engine/midi/NoteState.h"
#include "engine/midi/PartnerNotes.h"
#include "engine/midi/SilentMidiInputs.h"
#include "engine/midifile/MidiFilePlayer.h"
#include "engine/plugins/ExternalInstrument.h"
#include "engine/plugins/PluginCatalogue.h"
#include "engine/recording/MidiPerformanceRecorder.h"
#include "engine/recording/RecordRing.h"
#include "engine/recording/RecordTrackRouting.h"
#include "engine/recording/Recorder.h"
#include "engine/recording/VideoTakeAudio.h"
#include "engine/services/EngineServices.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PluginsService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/SourcesService.h"
#include "engine/services/TakesService.h"
#include "engine/services/WrapperDescription.h"
#include "engine/settings/SessionSettings.h"
#include "engine/settings/StoredRevision.h"
#include "platform/AudioThreadPriority.h"
#include "platform/AutoUpdater.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class LiveOutput;
class VideoRecorder;

/** The audio processor: the root of the engine. The standalone shell creates it before any
    window and destroys it after the main window; it owns everything that makes or records sound,
    every session and application setting, and the words through which the message thread and the
    audio thread talk (one-shot request flags taken by exchange, counters, published note masks).

    The window and the application reach the engine only through the services it hands out, one
    per feature (play(), sources(), takes(), midiFile(), plugins(), prefs()); its
    members stay private. Members are declared in construction order; destruction runs in reverse,
    so later members may rely on earlier ones.
    Words the audio thread shares with other threads are relaxed atomics; every other setting is
    written and read on the message thread.
*/
class AudioPluginAudioProcessor final : public juce::AudioProcessor,
                                        public EngineServices,
                                        public InstrumentLoadHold,
                                        public DeviceInputReceiver
{
public:
    /** midiPorts is where the hardware MIDI output finds its devices. */
    explicit AudioPluginAudioProcessor (MidiPorts& midiPorts = MidiPorts::system());
    ~AudioPluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tonarium"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The session block's element built from the settings, in the writer's attribute order.
        Two calls without a change in between give equal elements (the main window compares
        blocks to decide whether the shell must save). [[ message_thread ]] */
    std::unique_ptr<juce::XmlElement> createSessionStateXml() const;

    /** Applies a state element (root TonariumState, any case; another root changes nothing). A
        missing attribute takes its default or keeps the current value, and values out of range
        are clamped. Reloads and then saves the application preferences on the way, so that
        prefs.xml wins for the settings both hold and values found only in a session move into
        it. [[ message_thread ]] */
    void applySessionState (const juce::XmlElement& state);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    using EditorFactory = std::function<juce::AudioProcessorEditor*(AudioPluginAudioProcessor&)>;

    /** Sets what builds the main window. The window lives above this library, so the application
        sets it at start-up; until then, a generic editor stands in. */
    static void setEditorFactory (EditorFactory factory) { editorFactory() = std::move (factory); }

    /** The scanner helper program: "TonariumPluginScanner" beside the running executable. */
    static juce::File scannerHelperFile();

    /** True when file is a regular executable file (not missing, not a folder). */
    static bool isUsableScannerHelper (const juce::File& file);

    /** Asks the main window to prompt for a permission, unless another request already waits.
        Returns true when this request was stored. [[ any_thread ]] */
    bool requestPermission (Permission permission);

    using InternalInstrument = ::InternalInstrument;

    /** The built-in instruments that can be chosen: the synth and the packs present. */
    std::vector<InternalInstrument> getAvailableInstruments() const { return InstrumentCatalogue::available(); }

    /** Makes the sampled instrument follow internalInstrument, unless its loading is held.
        [[ message_thread ]] */
    void applyInternalInstrument();

    /** Holds back the sampled instrument's loading: reading its samples competes with start-up
        for the CPU. Until releaseInstrumentLoad() the synth plays the keys in its place.
        [[ message_thread ]] */
    void holdInstrumentLoad() noexcept override { instrumentLoadHeld = true; }

    /** Lets the instrument load as internalInstrument says; the keys stay live meanwhile, and
        notes the synth began end on the synth. [[ message_thread ]] */
    void releaseInstrumentLoad() override;

    /** The input buffers of the device callback about to run processBlock (the standalone
        shell's relay hands them over), then empty ones after it. [[ audio_thread ]] */
    void receiveDeviceInputs (const DeviceInputs& inputs) noexcept override { deviceInputs = inputs; }

    /** Hands pendingPluginState to the hosted instrument once the processor is prepared; until
        then it keeps waiting. [[ message_thread ]] */
    void restorePendingPluginState();

    /** The sounding notes, ascending. [[ any_thread ]] */
    std::vector<int> getActiveNotes() const { return noteState.getActiveNotes(); }

    /** Switches the audio-input source (slot 2) on the saved inputDevice. [[ message_thread ]] */
    void setInputSourceEnabled (bool on);

    /** Switches the desktop-audio source (slot 1). [[ message_thread ]] */
    void setDesktopSourceEnabled (bool on);

    /** Recomputes which record tracks are recorded from the slots' routing; waits for a running
        take to end. [[ message_thread ]] */
    void rebuildRecordTracks();

    /** The record tracks (0 to 3) some slot routes to, ascending. [[ message_thread ]] */
    juce::Array<int> getActiveRecordTracks() const;

    /** Loads a MIDI file into the player; the metronome takes the file's tempo and meter when
        playerSyncMetronomeTempo is on. False with error set when the file cannot be read.
        [[ message_thread ]] */
    bool loadMidiFile (const juce::File& file, juce::String& error);

    /** Stops the player, ends its notes and drops the file. [[ message_thread ]] */
    void ejectMidiFile();

    //==============================================================================
    // Application preferences (prefs.xml). [[ message_thread ]]

    /** prefs.xml in the application's data folder; the folder is created, the file is not. */
    static juce::File getAppPrefsFile();

    /** Reads prefs.xml into the settings. A missing file is created from the current values; an
        unreadable one is kept as "prefs.xml.bad" and replaced by the current values. */
    void loadAppPrefs();

    /** Writes every preference over prefs.xml. A failed write leaves the settings as they are. */
    void saveAppPrefs() const;

    /** Applies a parsed prefs element (root TonariumPrefs) to the settings. */
    void applyAppPrefs (const juce::XmlElement& prefs);

    /** The prefs element built from the settings, as saveAppPrefs writes it. */
    std::unique_ptr<juce::XmlElement> createAppPrefsXml() const;

    //==============================================================================
    // The services the window and the application use, one per feature.

    PlayService& play() noexcept override { return playService; }
    SourcesService& sources() noexcept override { return sourcesService; }
    TakesService& takes() noexcept override { return takesService; }
    MidiFileService& midiFile() noexcept override { return midiFileService; }
    PluginsService& plugins() noexcept override { return pluginsService; }
    PrefsService& prefs() noexcept override { return prefsService; }
    const PrefsService& prefs() const noexcept override { return prefsService; }

    /** The saved values the engine objects hold, as the session writer stores them.
        [[ message_thread ]] */
    EngineSettings engineSettings() const;

    /** Gives the engine objects the saved values. [[ message_thread ]] */
    void applyEngineSettings (const EngineSettings& values);

    //==============================================================================
    // Video takes.

    /** The folder takes go to: videoSaveDir, else the user's Videos folder, child "Tonarium". */
    juce::File getVideoSaveDir() const;

    /** The video bitrate that keeps a take of videoTargetSeconds under videoMaxSizeMB beside the
        audio of the active record tracks; 0 when no budget applies (no size limit, or an alpha
        codec without bitrate control). [[ message_thread ]] */
    juce::int64 videoBudgetBitrateBps() const;

    // Starting a video take of the window. The recorder and the free-space reading are replaceable
    // so that takes can be driven without a screen recorder or a full disk.

    /** Binds a take to the window behind nativeView: refuses without a window, without a recorder
        or with less than 2 GB free (reporting why through the video error), else starts the
        recorder with the take's callbacks. True when a take is bound (or already was).
        [[ message_thread ]] */
    bool startVideoRecording (void* nativeView, int titleBarPoints);

    /** Whether this system can record video: makes the recorder on first use. [[ message_thread ]] */
    bool hasVideoRecorder();

    /** Logs a video error and hands it to the frame loop, shown as a toast. [[ message_thread ]] */
    void reportVideoError (const juce::String& text);

private:
    friend class PlayService;
    friend class SourcesService;
    friend class TakesService;
    friend class MidiFileService;
    friend class PluginsService;
    friend class PrefsService;
    friend struct ProcessorProbe; // the engine's tests look at the audio thread's state

    //==============================================================================
    // Owned engine objects and early state.

    AutoUpdater autoUpdater;                                    // the main window may install a controller
    juce::MidiKeyboardState keyboardState;                      // on-screen keyboards and pads
    NoteState noteState;                                        // held and sounding notes, published every block
    std::atomic<int> blocksProcessed { 0 };                     // the frame loop's audio watchdog compares it
    std::atomic<int> deviceStarts { 0 };                        // prepares so far; a start gives the watchdog a fresh wait
    AudioThreadPriority::RaiseOnFirstCallback audioThreadRaise; // the standalone device's thread runs real-time where it may
    HarmoSynth synth;
    PluginCatalogue pluginCatalogue;
    ExternalInstrument externalInstrument { pluginCatalogue };
    HardwareMidiOut hardwareMidiOut;
    SampledInstrument sampledInstrument;
    PermissionRequest pendingPermission; // the main window takes it and prompts
    AudioTap audioTap;
    SourceMixer sourceMixer;
    RecordRing recordRing; // the grab-clip ring of the record tracks
    Recorder recorder { recordRing };
    MidiPerformanceRecorder midiRecorder;
    Metronome metronome;
    MidiFilePlayer midiFilePlayer;
    RecordTrackRouting recordTracks;

    //==============================================================================
    // Settings and preferences: every setting the session state and prefs.xml keep, by concern
    // (the settings table says which file holds which).

    StoredRevision storedRevision; // bumped by every change to what settings and the objects store
    Settings settings;
    SilentMidiInputs silentInputs; // keeps the silent inputs open
    std::atomic<juce::int64> midiTakeClock { 0 };

    //==============================================================================
    // State of the audio callback, sized by prepareToPlay so it never allocates. The mixing
    // stage comes last, after everything it is wired to.

    juce::AudioBuffer<float> inputCopy;   // 2 channels: the block's input
    juce::AudioBuffer<float> clickBuffer; // 2 channels: the metronome's block
    DeviceInputs deviceInputs;            // the running device callback's inputs, during it
    BlockMidi midiBuffers;
    PartnerNotes partnerNotes;

    //==============================================================================
    // Video takes.

    VideoTakeAudio videoTake;

    TakesService::SystemSeams videoSeams; // empty: the platform's recorder, volume and clock

    //==============================================================================
    // Lifetime, objects made later, and the audio thread's note state.

    /** Liveness token: posted jobs and take callbacks hold a copy and do nothing once it reads
        false; the destructor clears it first. */
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::unique_ptr<VideoRecorder> videoRecorder; // made by the main window on the first take
    std::unique_ptr<LiveOutput> liveOutput;       // made by the frame loop; dies before videoRecorder
    std::atomic<bool> panicRequest { false };     // one-shot, taken by exchange
    std::atomic<int> notesReleased { 0 };
    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 512;
    bool isPrepared = false; // set by prepareToPlay, never cleared
    std::atomic<bool> instrumentLoadHeld { false };
    std::unique_ptr<juce::XmlElement> pendingPluginState;

    // The capture sources, last: the input tap dies before the desktop capture, and both before
    // the mixer they push into.
    DesktopAudioSource desktopSource { sourceMixer, pendingPermission, wrapperType };
    AudioInputSource audioInput { sourceMixer, pendingPermission, wrapperType };

    // A device restart stops and starts these in this order; a new source is added here.
    std::array<CaptureSource*, 2> captureSources { &desktopSource, &audioInput };

    MixingStage mixing { { sourceMixer, settings.play, metronome, audioInput.inputMeterTap, desktopSource, audioTap, recordTracks, recordRing, recorder, videoTake } };

    PlayService playService { *this };
    SourcesService sourcesService { *this };
    TakesService takesService { *this };
    MidiFileService midiFileService { *this };
    PluginsService pluginsService { *this };
    PrefsService prefsService { *this };

    //==============================================================================
    static EditorFactory& editorFactory();
    static BusesProperties makeBuses();

    /** The lesson partner's changed notes, onto the instrument's MIDI. Returns the buffer the
        instrument now plays. [[ audio_thread ]] */
    juce::MidiBuffer* addPartnerNotes (juce::MidiBuffer* instrumentInput, int numSamples);

    /** The instrument chosen by soundSource plays the block. [[ audio_thread ]] */
    void playInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& events, int numSamples);
    void endSynthNotes (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& events, int numSamples);

    /** The sampled instrument's block, at the synth's volume, into the output. [[ audio_thread ]] */
    void addSampledInstrument (juce::AudioBuffer<float>& buffer, int numSamples);

    /** The block's MIDI into a running MIDI take. [[ audio_thread ]] */
    void feedMidiTake (bool playerEvents, int numSamples);

    /** Sizes the work buffers and the alignment ring for a rate and block. */
    void prepareWorkBuffers (double sampleRate, int samplesPerBlock);

    /** The session rows a layout's "Audio" child carries, written and read through the table. */
    void writeLayoutAudio (juce::XmlElement& audio) const;
    void readLayoutAudio (const juce::XmlElement& audio);

    /** Loads the session's MIDI file, then gives back the tempo and meter the session saved. */
    void restorePlayerFile (const juce::XmlElement& state, SessionSettings& values);

    /** Over a device restart a video take goes on when the device keeps the take's rate, else
        it ends with the reason; true when the ring is kept or rebuilt later. */
    bool goOnOrEndVideoTakeForRestart (double sampleRate);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};

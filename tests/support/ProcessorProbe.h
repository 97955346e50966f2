/*
 * Hands tests direct access to the processor's private members through static functions, so no
 * probe object is ever made. Most return a reference to the member itself, so what a test changes
 * through it changes the running processor, and the reference is good only as long as that
 * processor lives. Nothing here locks: a test that touches state the audio thread also uses must
 * keep the two apart itself, except where the member is atomic.
 */
#pragma once

#include "engine/PluginProcessor.h"

/** The processor's audio-thread state and lifetime words, which the processor keeps private to
    itself and its services. The engine's tests look at them; the window's tests use them only to
    play the audio thread's side (serve a panic, run a block) and otherwise use the services. */
struct ProcessorProbe
{
    using Processor = AudioPluginAudioProcessor;

    static MixingStage& mixing (Processor& p) { return p.mixing; }
    static NoteState& noteState (Processor& p) { return p.noteState; }
    static PartnerNotes& partnerNotes (Processor& p) { return p.partnerNotes; }
    static Metronome& metronome (Processor& p) { return p.metronome; }
    /* The member is sourceMixer; this name and desktopAudio below differ from the members they
       return. */
    static SourceMixer& mixer (Processor& p) { return p.sourceMixer; }
    static AudioInputSource& audioInput (Processor& p) { return p.audioInput; }
    static DesktopAudioSource& desktopAudio (Processor& p) { return p.desktopSource; }
    static HardwareMidiOut& hardwareMidiOut (Processor& p) { return p.hardwareMidiOut; }
    static MidiFilePlayer& midiFilePlayer (Processor& p) { return p.midiFilePlayer; }
    static MidiPerformanceRecorder& midiRecorder (Processor& p) { return p.midiRecorder; }
    static RecordTrackRouting& recordTracks (Processor& p) { return p.recordTracks; }
    static Recorder& recorder (Processor& p) { return p.recorder; }
    static VideoTakeAudio& videoTake (Processor& p) { return p.videoTake; }
    static SampledInstrument& sampledInstrument (Processor& p) { return p.sampledInstrument; }
    static ExternalInstrument& externalInstrument (Processor& p) { return p.externalInstrument; }
    static PluginCatalogue& pluginCatalogue (Processor& p) { return p.pluginCatalogue; }
    static RecordRing& recordRing (Processor& p) { return p.recordRing; }
    static AudioTap& audioTap (Processor& p) { return p.audioTap; }
    static HarmoSynth& synth (Processor& p) { return p.synth; }
    static SilentMidiInputs& silentInputs (Processor& p) { return p.silentInputs; }
    /* Chosen for a processor that is not const; the overload at the end gives a const one
       read-only access. */
    static PermissionRequest& pendingPermission (Processor& p) { return p.pendingPermission; }
    static std::atomic<bool>& panicRequest (Processor& p) { return p.panicRequest; }
    static std::atomic<int>& notesReleased (Processor& p) { return p.notesReleased; }
    /* Fits playBlocks as its counter: asked for 10 blocks with the count at 40, it returns true
       once the count reaches 50. */
    static std::atomic<int>& blocksProcessed (Processor& p) { return p.blocksProcessed; }
    /* The owning pointer itself, not the recorder: it may be null, and resetting or assigning it
       destroys the recorder it held. */
    static std::unique_ptr<VideoRecorder>& videoRecorder (Processor& p) { return p.videoRecorder; }
    static TakesService::SystemSeams& videoSeams (Processor& p) { return p.videoSeams; }
    /* A reference adds no owner. A test that reads the flag after the processor is gone must copy
       the shared_ptr first. */
    static std::shared_ptr<std::atomic<bool>>& alive (Processor& p) { return p.alive; }
    /* This and the next two return copies, so a value fetched before the processor is prepared
       again does not follow the change. */
    static double preparedSampleRate (const Processor& p) { return p.preparedSampleRate; }
    static int preparedBlockSize (const Processor& p) { return p.preparedBlockSize; }
    static bool isPrepared (const Processor& p) { return p.isPrepared; }
    static const PermissionRequest& pendingPermission (const Processor& p) { return p.pendingPermission; }
};

#pragma once

#include "engine/settings/CarriedSettings.h"
#include "engine/settings/RelaxedAtomic.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

/** The instrument the block's notes play on. Stored as its number; any other number plays
    nothing. */
enum class SoundSource
{
    sampled = 0, // the sampled instrument, with the built-in synth as its fallback
    plugin = 1,  // the hosted plug-in
    midiOut = 2  // the hardware MIDI output
};

/** Alpha handling of the live video output. */
enum class LiveAlphaMode
{
    straight = 0,
    premultiplied = 1,
    both = 2 // a second output, its name ending in " Premultiplied"
};

/** What the analysis bus carries. */
enum class AnalysisSource
{
    output = 0,
    input = 1 // slot 0 carries the device input instead of the output
};

/** The short side of a video take. A stored number outside the list records at full size and is
    kept as it was read. */
enum class VideoResolution
{
    full = 0,
    p1080 = 1,
    p720 = 2
};

/** The container of a video take without alpha (takes with alpha are always .mov). */
enum class VideoContainer
{
    mov = 0,
    mp4 = 1
};

/** Video takes and the live video output. */
struct VideoSettings
{
    VideoResolution videoRes = VideoResolution::full;
    int videoFps = 30;                                // a snapshot and H.264 encode of a 1080p window take about 34 ms a frame here, past 60 fps' 16.7 ms
    VideoContainer videoFormat = VideoContainer::mp4; // the record menu offers "Video + audio (.mp4)"
    int videoMaxSizeMB = 0;                           // 0 = no budget
    int videoTargetSeconds = 60;
    bool videoAlpha = false;
    int videoAlphaCodec = 1;
    juce::String videoSaveDir; // empty = Videos/Tonarium
    bool syphonEnabled = false;
    LiveAlphaMode syphonAlphaMode = LiveAlphaMode::straight;
};

/** The audio devices: the pinned output and the input source's device. */
struct AudioDeviceSettings
{
    juce::String audioOutputDevicePin; // empty = system default
    juce::String audioOutputDeviceType;
    double audioOutputRate = 0.0;     // 0 = device default
    int audioOutputBuffer = 0;        // 0 = device default
    bool audioOutputPinUnset = false; // not stored: prefs.xml had no audioOutputDevicePin key
    juce::String inputDevice;         // empty = system default
    bool inputMono = true;
};

/** MIDI inputs the user set apart, and the hardware MIDI output. */
struct MidiSettings
{
    juce::Array<juce::MidiDeviceInfo> silentMidiInputs;   // shown, not played
    juce::Array<juce::MidiDeviceInfo> disabledMidiInputs; // switched off
    juce::String hardwareMidiOutId;
    juce::String hardwareMidiOutName;
};

/** Remote lessons. */
struct LessonSettings
{
    int lessonDelayMs = 0;
    RelaxedAtomic<bool> hearLessonPartner { false }; // the audio thread reads it
    juce::String studentTrackAccent = "FF3DDC8A";    // the look's paint text of a solid green
};

/** The usage-data choices as prefs.xml holds them; the analytics state is the live copy. */
struct UsageSettings
{
    bool shareUsageData = true;
    bool chordFirstDetected = false;
};

/** What plays and what is heard: read by the audio callback every block. */
struct PlaySettings
{
    RelaxedAtomic<SoundSource> soundSource { SoundSource::sampled };
    juce::String internalInstrument = "cp80"; // id of the chosen built-in instrument
    RelaxedAtomic<bool> sustainEnabled { false };
    RelaxedAtomic<AnalysisSource> analysisSource { AnalysisSource::output };
    RelaxedAtomic<bool> passInputToOutput { false };
    RelaxedAtomic<int> captureSyncMs { 0 }; // offset of the own sound against captured sources
    RelaxedAtomic<bool> playerInMidiTakes { false };
    RelaxedAtomic<bool> playerSendToPluginOut { false };
    RelaxedAtomic<bool> playerSyncMetronomeTempo { true }; // loading a MIDI file sets the metronome from it
};

/** Every setting the session and the preferences keep, by concern. Copyable: a copy is a
    snapshot. Written on the message thread; the audio thread reads only the atomic ones. */
struct Settings
{
    VideoSettings video;
    AudioDeviceSettings audioDevice;
    MidiSettings midi;
    LessonSettings lesson;
    UsageSettings usage;
    PlaySettings play;
    CarriedSettings carried; // the layers above keep theirs here
};

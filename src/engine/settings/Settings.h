#pragma once

#include "engine/settings/RelaxedAtomic.h"
#include "look/paint/AccentPaint.h"
#include "look/paint/SavedGradient.h"
#include "music/ChordDefinition.h"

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

/** The kind of take the record button starts. */
enum class RecordFormat
{
    audio = 0,
    video = 1,
    midi = 2
};

/** How notes and keys are named. */
enum class NoteNameStyle
{
    letters = 0,
    syllablesDoSi = 1, // "Do" to "Si", with accents
    syllablesDoTi = 2
};

/** Frame pacing of the window's animation. */
enum class FramePacing
{
    displayRefresh = 0,
    fixed60 = 1 // 60 steps per second
};

/** The particle style of the effects. */
enum class ParticleStyle
{
    sparks,
    streaks,
    embers,
    fireworks,
    plume,
    sparkler,
    stardust,
    beam,
    ripple,
    fizz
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

/** The colour scheme of the interface. A stored number outside the list shows dark and is kept as
    it was read. */
enum class ThemeMode
{
    dark = 0,
    light = 1
};

/** How the canvas picture covers the canvas. */
enum class CanvasFit
{
    fill = 0, // one scale, the larger of the two axis ratios, centred and cropped
    fit = 1,  // one scale, the smaller ratio, centred
    stretch = 2,
    tile = 3 // repeated from the top-left corner at its own size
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

/** The look of the interface. */
struct LookSettings
{
    ThemeMode themeMode = ThemeMode::dark;
    juce::uint32 accentColour = AccentPaint::kDefaultColour;
    juce::String accentPaint;               // AccentPaint text; empty = accentColour
    std::vector<juce::uint32> savedAccents; // the user's saved accent colours
    bool glowEnabled = true;
    float glowAmount = 1.0f; // 0..2
    bool gpuEffects = true;
    bool particles = true;
    ParticleStyle particleStyle = ParticleStyle::sparks;
    FramePacing frameRate = FramePacing::displayRefresh;
    juce::String globalFont; // empty = default
    int vizColorMap = -1;    // colour map of the analysis widgets; -1 = none chosen
    std::vector<SavedGradient> gradients;
};

/** The canvas the widgets sit on, and its editing grid. */
struct CanvasSettings
{
    juce::uint32 canvasBgColour = 0; // 0 = none
    bool canvasTransparent = false;
    juce::String canvasBgImage;
    CanvasFit canvasBgFit = CanvasFit::fill;
    float canvasBgDim = 0.35f;
    bool editSnap = true;
    int editGridPx = 24; // 8..48

    /** One child per widget type, root "WidgetDefaults"; null for none. Never changed in place,
        so copies of the settings may share it. */
    std::shared_ptr<const juce::XmlElement> widgetDefaults;

    /** Replaces the defaults of one widget type (tag compared without case) with a copy of
        settings, tagged with type, at the end. A type that is no XML name changes nothing. */
    void setWidgetDefaults (const juce::String& type, const juce::XmlElement& settings);
};

/** How chords and notes are named and held. */
struct ChordDisplaySettings
{
    NoteNameStyle noteNames = NoteNameStyle::letters;
    bool holdLastChord = false;
    bool holdLabelOnly = false;
    bool holdFadeHeld = false;
    bool keepBassNote = false;
    int globalKeyIndex = 0;
    std::vector<ChordDefinition> chordDefinitions; // the user's chord definitions
};

/** The window around the canvas. */
struct WindowSettings
{
    bool statusBarVisible = true;
    std::array<bool, 7> statusBarItem { true, true, true, true, true, true, true };
    juce::String midiBrowsePath;  // last folder of the MIDI file chooser
    juce::String imageBrowsePath; // last folder of the image chooser
};

/** Video takes and the live video output. */
struct VideoSettings
{
    VideoResolution videoRes = VideoResolution::full;
    int videoFps = 60;
    VideoContainer videoFormat = VideoContainer::mov;
    int videoMaxSizeMB = 0; // 0 = no budget
    int videoTargetSeconds = 60;
    bool videoAlpha = false;
    int videoAlphaCodec = 1;
    juce::String videoSaveDir; // empty = Videos/Tonarium
    bool syphonEnabled = false;
    LiveAlphaMode syphonAlphaMode = LiveAlphaMode::straight;
};

/** What the record button does with a take. */
struct TakeSettings
{
    RecordFormat recordFormat = RecordFormat::audio;
    bool copyRecordingToClipboard = true;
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
    juce::String studentTrackAccent = AccentPaint { 0xff3ddc8a, {} }.toString();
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
    bool playerSyncMetronomeTempo = true; // loading a MIDI file sets the metronome from it
};

/** Every setting the session and the preferences keep, by concern. Copyable: a copy is a
    snapshot. Written on the message thread; the audio thread reads only the atomic ones. */
struct Settings
{
    LookSettings look;
    CanvasSettings canvas;
    ChordDisplaySettings chords;
    WindowSettings window;
    VideoSettings video;
    TakeSettings takes;
    AudioDeviceSettings audioDevice;
    MidiSettings midi;
    LessonSettings lesson;
    UsageSettings usage;
    PlaySettings play;
};

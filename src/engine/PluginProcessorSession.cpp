// The session state: the processor's settings as the session block's element, and back.

#include "engine/PluginProcessor.h"

#include "base/TonariumLog.h"
#include "engine/settings/SessionBlock.h"
#include "engine/settings/SettingText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace
{
using Processor = AudioPluginAudioProcessor;

constexpr const char* kPlayerFile = "playerFile";
constexpr const char* kPlayerTempoScale = "playerTempoScale";

/** Where a row is read: the settings prefs.xml also holds come before the preferences reload,
    so that the file's values win; everything else after it. */
enum class Phase
{
    beforePrefs,
    afterPrefs
};

/** One attribute: its name, how the writer turns the member into text, and how the reader
    applies it (text is null when the attribute is missing). */
struct Row
{
    juce::String name;
    Phase phase;
    std::function<juce::String (const Processor&)> write;
    std::function<void (Processor&, const juce::String* text)> read;
};

/** A missing attribute keeps the member's current value. */
constexpr std::nullopt_t keep = std::nullopt;

/** Read limits: values below lo give lo, above hi give hi. */
struct Limits
{
    double lo = std::numeric_limits<double>::lowest();
    double hi = std::numeric_limits<double>::max();
};

constexpr Limits noLimits {};

// Members are plain or relaxed atomics; the rows read and write both alike.
template <typename T>
T load (const T& member)
{
    return member;
}

template <typename T>
T load (const std::atomic<T>& member)
{
    return member.load (std::memory_order_relaxed);
}

template <typename T, typename V>
void store (T& member, V value)
{
    member = static_cast<T> (value);
}

template <typename T, typename V>
void store (std::atomic<T>& member, V value)
{
    member.store (static_cast<T> (value), std::memory_order_relaxed);
}

/** The number in an attribute, for a double or float member: text that is no number, NaN and
    infinities read as 0 (an infinite gain or tempo would reach the audio thread), then the
    limits apply. */
double readNumber (const juce::String& text, Limits limits)
{
    auto value = SettingText::readDouble (text);
    if (! std::isfinite (value))
        value = 0.0;

    return juce::jlimit (limits.lo, limits.hi, value);
}

/** An int member; when mask is not -1, only its bits of the read value count. */
template <typename Access>
Row intRow (const juce::String& name, Phase phase, Access access, std::optional<int> missing, Limits limits = noLimits, int mask = -1)
{
    return { name, phase, [access] (const Processor& p)
             { return juce::String ((int) load (access (p))); },
             [access, missing, limits, mask] (Processor& p, const juce::String* text)
             {
                 if (text == nullptr && ! missing.has_value())
                     return;

                 const auto value = (text != nullptr ? SettingText::readInt (*text) : *missing) & mask;
                 store (access (p), (int) juce::jlimit (limits.lo, limits.hi, (double) value));
             } };
}

template <typename Access>
Row boolRow (const char* name, Phase phase, Access access, std::optional<bool> missing)
{
    return { name, phase, [access] (const Processor& p)
             { return SettingText::fromBool (load (access (p))); },
             [access, missing] (Processor& p, const juce::String* text)
             {
                 if (text != nullptr)
                     store (access (p), SettingText::readBool (*text));
                 else if (missing.has_value())
                     store (access (p), *missing);
             } };
}

/** A float or double member, written in the shortest text that reads back to the same double
    (floats widened first). */
template <typename Access>
Row numberRow (const juce::String& name, Phase phase, Access access, std::optional<double> missing, Limits limits = noLimits)
{
    return { name, phase, [access] (const Processor& p)
             { return juce::var ((double) load (access (p))).toString(); },
             [access, missing, limits] (Processor& p, const juce::String* text)
             {
                 if (text != nullptr)
                 {
                     // Kept inside the float range, so that narrowing a float member stays defined.
                     constexpr auto kFloatMax = (double) std::numeric_limits<float>::max();
                     store (access (p), readNumber (*text, { juce::jmax (limits.lo, -kFloatMax), juce::jmin (limits.hi, kFloatMax) }));
                 }
                 else if (missing.has_value())
                 {
                     store (access (p), *missing);
                 }
             } };
}

/** An ARGB colour as an unsigned decimal; read as a 64-bit number cut to its low 32 bits. */
template <typename Access>
Row colourRow (const char* name, Phase phase, Access access, std::optional<juce::uint32> missing)
{
    return { name, phase, [access] (const Processor& p)
             { return juce::String ((juce::uint32) load (access (p))); },
             [access, missing] (Processor& p, const juce::String* text)
             {
                 if (text != nullptr)
                     store (access (p), SettingText::readColour (*text));
                 else if (missing.has_value())
                     store (access (p), *missing);
             } };
}

template <typename Access>
Row textRow (const char* name, Phase phase, Access access, std::optional<juce::String> missing)
{
    return { name, phase, [access] (const Processor& p)
             { return juce::String (access (p)); },
             [access, missing] (Processor& p, const juce::String* text)
             {
                 if (text != nullptr)
                     access (p) = *text;
                 else if (missing.has_value())
                     access (p) = *missing;
             } };
}

// A saved folder is held as a path text or as a juce::File.
juce::String pathText (const juce::String& path) { return path; }
juce::String pathText (const juce::File& file) { return file.getFullPathName(); }
void assignPath (juce::String& member, const juce::File& folder) { member = folder.getFullPathName(); }
void assignPath (juce::File& member, const juce::File& folder) { member = folder; }

/** A saved folder: only a path that yields a file replaces it. */
template <typename Access>
Row folderRow (const char* name, Phase phase, Access access)
{
    return { name, phase, [access] (const Processor& p)
             { return pathText (access (p)); },
             [access] (Processor& p, const juce::String* text)
             {
                 if (text == nullptr)
                     return;

                 const auto folder = SessionBlock::fileFromState (*text);
                 if (folder != juce::File())
                     assignPath (access (p), folder);
             } };
}

std::vector<Row> makeRows()
{
    constexpr auto before = Phase::beforePrefs;
    constexpr auto after = Phase::afterPrefs;

    std::vector<Row> rows;

    // Stored atomically: the audio callback reads it every block.
    rows.push_back (intRow (
        "soundSource", before, [](auto& p) -> auto& { return p.soundSource; }, 0));
    rows.push_back (numberRow (
        "synthVolume", before, [](auto& p) -> auto& { return p.synth.synthVolume; }, HarmoSynth::kDefaultVolume));
    rows.push_back ({ "internalInstrument", before, [] (const Processor& p)
                      { return p.internalInstrument; },
                      [] (Processor& p, const juce::String* text)
                      {
                          if (text != nullptr)
                              p.internalInstrument = *text;

                          p.applyInternalInstrument(); // finds the instrument and queues its load
                      } });
    rows.push_back (textRow (
        "hardwareMidiOutId", before, [](auto& p) -> auto& { return p.hardwareMidiOutId; }, juce::String()));
    rows.push_back (textRow (
        "hardwareMidiOutName", before, [](auto& p) -> auto& { return p.hardwareMidiOutName; }, juce::String()));
    rows.push_back (intRow (
        "themeMode", before, [](auto& p) -> auto& { return p.themeMode; }, 0));
    rows.push_back (colourRow (
        "accentColour", before, [](auto& p) -> auto& { return p.accentColour; }, AccentPaint::kDefaultColour));
    rows.push_back (textRow (
        "accentPaint", before, [](auto& p) -> auto& { return p.accentPaint; }, keep));
    rows.push_back (colourRow (
        "canvasBgColour", before, [](auto& p) -> auto& { return p.canvasBgColour; }, 0u));
    rows.push_back (boolRow (
        "canvasTransparent", before, [](auto& p) -> auto& { return p.canvasTransparent; }, keep));
    rows.push_back (textRow (
        "canvasBgImage", before, [](auto& p) -> auto& { return p.canvasBgImage; }, keep));
    rows.push_back (intRow ("canvasBgFit", before, [](auto& p) -> auto& { return p.canvasBgFit; }, keep, { 0, 3 }));
    rows.push_back (numberRow ("canvasBgDim", before, [](auto& p) -> auto& { return p.canvasBgDim; }, keep, { 0.0, 0.8 }));

    rows.push_back ({ "savedAccents", before, [] (const Processor& p)
                      { return SettingText::fromColourList (p.savedAccents); },
                      [] (Processor& p, const juce::String* text)
                      {
                          // Emptied even when missing; the preferences reload refills it.
                          p.savedAccents = text != nullptr ? SettingText::readColourList (*text) : std::vector<juce::uint32>();
                      } });

    rows.push_back (boolRow (
        "glowEnabled", before, [](auto& p) -> auto& { return p.glowEnabled; }, keep));
    rows.push_back (numberRow (
        "glowAmount", before, [](auto& p) -> auto& { return p.glowAmount; }, keep));
    rows.push_back (textRow (
        "globalFont", before, [](auto& p) -> auto& { return p.globalFont; }, keep));
    rows.push_back (intRow (
        "vizColorMap", after, [](auto& p) -> auto& { return p.vizColorMap; }, -1));
    rows.push_back (intRow ("noteNames", before, [](auto& p) -> auto& { return p.noteNames; }, keep, { 0, 2 }));
    rows.push_back (intRow (
        "globalKeyIndex", after, [](auto& p) -> auto& { return p.globalKeyIndex; }, -1));
    rows.push_back (boolRow (
        "statusBarVisible", after, [](auto& p) -> auto& { return p.statusBarVisible; }, true));

    for (size_t i = 0; i < 7; ++i)
        rows.push_back ({ "statusBarItem" + juce::String ((int) i), after, [i] (const Processor& p)
                          { return SettingText::fromBool (p.statusBarItem[i]); },
                          [i] (Processor& p, const juce::String* text)
                          { p.statusBarItem[i] = text == nullptr || SettingText::readBool (*text); } });

    rows.push_back (boolRow (
        "sustainEnabled", after, [](auto& p) -> auto& { return p.sustainEnabled; }, false));
    rows.push_back (intRow (
        "analysisSource", after, [](auto& p) -> auto& { return p.analysisSource; }, 0));
    rows.push_back (boolRow (
        "passInputToOutput", after, [](auto& p) -> auto& { return p.passInputToOutput; }, false));

    const std::pair<const char*, int> sources[] { { "App", SourceMixer::kAppSource },
                                                  { "Desktop", SourceMixer::kDesktopSource },
                                                  { "Input", SourceMixer::kInputSource } };
    for (const auto& [source, slot] : sources)
        rows.push_back (numberRow (
            juce::String ("src") + source + "Gain", after, [slot = (size_t) slot](auto& p) -> auto& { return p.sourceMixer.sources[slot].gain; }, 1.0));

    for (const auto& [source, slot] : sources)
        rows.push_back (intRow (
            juce::String ("src") + source + "Tracks", after, [slot = (size_t) slot](auto& p) -> auto& { return p.sourceMixer.sources[slot].trackMask; }, 1, noLimits, (1 << SourceMixer::kNumRecordTracks) - 1));

    rows.push_back (textRow (
        "inputDevice", after, [](auto& p) -> auto& { return p.inputDevice; }, juce::String()));
    rows.push_back ({ "inputMono", after, [] (const Processor& p)
                      { return SettingText::fromBool (p.inputMono); },
                      [] (Processor& p, const juce::String* text)
                      {
                          p.inputMono = text == nullptr || SettingText::readBool (*text);
                          p.audioInput.inputMeterTap.mono = p.inputMono;
                      } });

    rows.push_back (numberRow ("recClipSeconds", after, [](auto& p) -> auto& { return p.recorder.recClipSeconds; }, 15.0, { 1.0, 300.0 }));
    rows.push_back (intRow (
        "recBitDepth", after, [](auto& p) -> auto& { return p.recorder.recBitDepth; }, 32));
    rows.push_back (folderRow (
        "recSaveDir", after, [](auto& p) -> auto& { return p.recorder.recSaveDir; }));

    rows.push_back (intRow (
        "videoRes", after, [](auto& p) -> auto& { return p.videoRes; }, 0));
    rows.push_back (intRow (
        "videoFps", after, [](auto& p) -> auto& { return p.videoFps; }, 60));
    rows.push_back (intRow (
        "videoFormat", after, [](auto& p) -> auto& { return p.videoFormat; }, 0));
    rows.push_back (intRow ("videoMaxSizeMB", after, [](auto& p) -> auto& { return p.videoMaxSizeMB; }, 0, { 0, noLimits.hi }));
    rows.push_back (intRow ("videoTargetSeconds", after, [](auto& p) -> auto& { return p.videoTargetSeconds; }, 60, { 1, noLimits.hi }));
    rows.push_back (boolRow (
        "videoAlpha", after, [](auto& p) -> auto& { return p.videoAlpha; }, false));
    rows.push_back (intRow (
        "videoAlphaCodec", after, [](auto& p) -> auto& { return p.videoAlphaCodec; }, 1));
    rows.push_back (folderRow (
        "videoSaveDir", after, [](auto& p) -> auto& { return p.videoSaveDir; }));
    rows.push_back (boolRow (
        "syphonEnabled", after, [](auto& p) -> auto& { return p.syphonEnabled; }, keep));
    rows.push_back (intRow ("syphonAlphaMode", after, [](auto& p) -> auto& { return p.syphonAlphaMode; }, 0, { 0, 2 }));
    rows.push_back (boolRow (
        "copyRecordingToClipboard", after, [](auto& p) -> auto& { return p.copyRecordingToClipboard; }, true));
    rows.push_back (intRow (
        "captureSyncMs", after, [](auto& p) -> auto& { return p.captureSyncMs; }, 0));
    rows.push_back (intRow ("recordFormat", before, [](auto& p) -> auto& { return p.recordFormat; }, keep, { 0, 2 }));

    rows.push_back (numberRow ("metroBpm", after, [](auto& p) -> auto& { return p.metronome.bpm; }, 120.0, { Metronome::kMinBpm, Metronome::kMaxBpm }));
    rows.push_back (intRow ("metroNum", after, [](auto& p) -> auto& { return p.metronome.numerator; }, 4, { 1, 16 }));
    rows.push_back (intRow ("metroDen", after, [](auto& p) -> auto& { return p.metronome.denominator; }, 4, { 1, 32 }));
    rows.push_back (intRow ("metroSubdiv", after, [](auto& p) -> auto& { return p.metronome.subdivision; }, 1, { 1, 4 }));
    rows.push_back (numberRow ("metroVolume", after, [](auto& p) -> auto& { return p.metronome.volume; }, 0.7, { 0.0, 1.0 }));
    rows.push_back (intRow ("metroSound", after, [](auto& p) -> auto& { return p.metronome.sound; }, 0, { 0, 3 }));
    rows.push_back (boolRow (
        "metroAccent", after, [](auto& p) -> auto& { return p.metronome.accent; }, true));
    rows.push_back (boolRow (
        "metroAudible", after, [](auto& p) -> auto& { return p.metronome.audible; }, true));
    rows.push_back (boolRow (
        "metroInCapture", after, [](auto& p) -> auto& { return p.metronome.inCapture; }, false));
    rows.push_back (boolRow (
        "metroHostSync", after, [](auto& p) -> auto& { return p.metronome.hostSync; }, true));

    // The file itself is loaded last, once the settings it depends on are in (see apply).
    rows.push_back ({ kPlayerFile, after, [] (const Processor& p)
                      { return p.midiFilePlayer.file; },
                      {} });
    rows.push_back (numberRow (kPlayerTempoScale, after, [](auto& p) -> auto& { return p.midiFilePlayer.tempoScale; }, 1.0, { 0.25, 2.0 }));
    rows.push_back (boolRow (
        "playerLoop", after, [](auto& p) -> auto& { return p.midiFilePlayer.loop; }, false));
    rows.push_back (intRow (
        "playerTrackMute", after, [](auto& p) -> auto& { return p.midiFilePlayer.trackMute; }, 0));
    rows.push_back (intRow (
        "playerTrackSolo", after, [](auto& p) -> auto& { return p.midiFilePlayer.trackSolo; }, 0));
    rows.push_back (boolRow (
        "playerMuteCh10", after, [](auto& p) -> auto& { return p.midiFilePlayer.muteCh10; }, true));
    rows.push_back (boolRow (
        "playerProgramChanges", after, [](auto& p) -> auto& { return p.midiFilePlayer.programChanges; }, false));
    rows.push_back (boolRow (
        "playerSyncMetronomeTempo", after, [](auto& p) -> auto& { return p.playerSyncMetronomeTempo; }, keep));
    rows.push_back (boolRow (
        "playerSendToPluginOut", after, [](auto& p) -> auto& { return p.playerSendToPluginOut; }, false));
    rows.push_back (boolRow (
        "playerInMidiTakes", after, [](auto& p) -> auto& { return p.playerInMidiTakes; }, false));

    return rows;
}

const std::vector<Row>& rows()
{
    static const auto table = makeRows();
    return table;
}

void readRow (Processor& processor, const juce::XmlElement& state, const Row& row)
{
    if (row.read == nullptr)
        return;

    if (state.hasAttribute (row.name))
    {
        const auto text = state.getStringAttribute (row.name);
        row.read (processor, &text);
    }
    else
    {
        row.read (processor, nullptr);
    }
}

void readPhase (Processor& processor, const juce::XmlElement& state, Phase phase)
{
    for (const auto& row : rows())
        if (row.phase == phase)
            readRow (processor, state, row);
}

void readRows (Processor& processor, const juce::XmlElement& state, const juce::StringArray& names)
{
    for (const auto& row : rows())
        if (names.contains (row.name))
            readRow (processor, state, row);
}

/** Loads the saved MIDI file into the player, or logs why it cannot. */
void restorePlayerFile (Processor& processor, const juce::XmlElement& state)
{
    const auto text = state.getStringAttribute (kPlayerFile);
    if (text.isEmpty())
        return;

    const auto file = SessionBlock::fileFromState (text);
    juce::String error;
    if (file != juce::File() && file.existsAsFile() && processor.loadMidiFile (file, error))
    {
        // Loading fits the file to the metronome (or the metronome to the file) as for a file the
        // user opens; a restored session gets back the tempo and meter it was saved with instead.
        readRows (processor, state, { "metroBpm", "metroNum", "metroDen", kPlayerTempoScale });
        return;
    }

    TonariumLog::write ("MidiFilePlayer: could not restore " + text + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "))
                        + (error.isNotEmpty() ? error : juce::String ("file missing")));
}

} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> AudioPluginAudioProcessor::createSessionStateXml() const
{
    auto state = std::make_unique<juce::XmlElement> (SessionBlock::kRootTag);
    state->setAttribute ("schemaVersion", SessionBlock::kSchemaVersion);

    for (const auto& row : rows())
        state->setAttribute (row.name, row.write (*this));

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
    if (const auto state = SessionBlock::read (data, sizeInBytes))
        applySessionState (*state);
}

void AudioPluginAudioProcessor::applySessionState (const juce::XmlElement& state)
{
    if (! SessionBlock::isState (state))
        return;

    readPhase (*this, state, Phase::beforePrefs);

    loadAppPrefs();
    saveAppPrefs();

    readPhase (*this, state, Phase::afterPrefs);
    restorePlayerFile (*this, state);

    // The hosted instrument's element waits for the processor to be prepared; a read without one
    // keeps an earlier pending element.
    if (const auto* plugin = SettingText::childIgnoringCase (state, SessionBlock::kPluginTag))
        pendingPluginState = std::make_unique<juce::XmlElement> (*plugin);

    restorePendingPluginState();

    // The record tracks and the grab-clip ring follow the track masks just read.
    rebuildRecordTracks();
}

/*
 * Builds one ordered list of rows, each tying a setting's key to its member and to the code that
 * turns it into text and back, and runs the session, layout and preferences XML through it. The
 * engine's rows are built on first use and kept in one static Table. carry() rebuilds the combined
 * list with the rows of the layers above, so it must run before a read or write that should
 * include them. Session and preferences calls walk the combined list; layout calls walk indices
 * into the engine's own rows, which carry() leaves alone.
 */
#include "engine/settings/SettingsTable.h"

#include "engine/settings/SettingsRows.h"

#include <algorithm>

namespace SettingsTable
{
namespace
{
    /** The values of a default-constructed settings object: what most missing keys give. */
    const SessionSettings& initial()
    {
        // makeEngineTable takes many of its fallbacks from here, so changing a default member
        // value in the settings structs also changes what a session without that key gives.
        static const SessionSettings values;
        return values;
    }

    /** The row under the name a layout's "Audio" child gives it. */
    Row inLayoutAudio (Row row, const juce::String& name)
    {
        // The session key stays in place beside this one, so the same row can serve both files
        // under two names.
        row.layoutAudioKey = name;
        return row;
    }

    /** The engine's rows, and the ones a layout's "Audio" child carries in the child's own
        attribute order (older than the session's: the synth volume follows the sources there). */
    struct EngineTable
    {
        std::vector<Row> rows;
        // Positions instead of pointers, because rows reallocates while the table is being built.
        // They stay right only as long as nothing is inserted into or reordered in rows
        // afterwards.
        std::vector<size_t> layoutAudio; // indices into rows
    };

    // The ranges of the window's gain and volume controls: a layout reads no value past them.
    constexpr Limits kSourceGainControl { 0.0, 1.5 };
    // Applies to layouts alone: a stored 1.4 stays 1.4 when a session is read, but becomes 1.0
    // when a layout is.
    constexpr Limits kSynthVolumeControl { 0.0, 1.0 };

    // The order of the pushes is the order in which rows are written, and the order in which they
    // are read within a phase. The argument after the member access is the fallback for a session
    // without the key: a value overwrites the member, keep leaves it as it is.
    EngineTable makeEngineTable()
    {
        const auto& init = initial();
        const auto& engine = init.engine;
        constexpr Place before = sessionBefore;
        constexpr Place after = sessionAfter;
        constexpr Place prefs = prefsOnly;

        EngineTable table;
        auto& rows = table.rows;
        auto& layoutAudio = table.layoutAudio;

        // The generic lambda serves a const object when writing and a mutable one when reading,
        // and "-> auto&" makes it return the member itself, not a copy. With no limits given, a
        // stored number outside the enum is kept as read.
        rows.push_back (intRow (
            "soundSource", before, [](auto& s) -> auto& { return s.settings.play.soundSource; }, 0));
        // Remembered here because the layout lists this row later, after the sources.
        const auto synthVolumeRow = rows.size();
        // A session without the key returns to the synth's default of 0.7, while a layout without
        // it leaves the current volume.
        rows.push_back (inLayoutAudio (numberRow (
                                           "synthVolume", before, [](auto& s) -> auto& { return s.engine.synthVolume; }, engine.synthVolume, noLimits, { keep, kSynthVolumeControl }),
                                       "synthVolume"));
        rows.push_back (textRow (
            "internalInstrument", before, [](auto& s) -> auto& { return s.settings.play.internalInstrument; }, keep));
        // Unlike the instrument above, a missing key clears this member, so an output chosen
        // earlier does not carry over into a session that names none.
        rows.push_back (textRow (
            "hardwareMidiOutId", before, [](auto& s) -> auto& { return s.settings.midi.hardwareMidiOutId; }, juce::String()));
        rows.push_back (textRow (
            "hardwareMidiOutName", before, [](auto& s) -> auto& { return s.settings.midi.hardwareMidiOutName; }, juce::String()));
        rows.push_back (boolRow (
            "shareUsageData", prefs, [](auto& s) -> auto& { return s.settings.usage.shareUsageData; }, keep));
        rows.push_back (boolRow (
            "chordFirstDetected", prefs, [](auto& s) -> auto& { return s.settings.usage.chordFirstDetected; }, keep));
        rows.push_back (textRow (
            "audioOutputDevicePin", prefs, [](auto& s) -> auto& { return s.settings.audioDevice.audioOutputDevicePin; }, keep));
        rows.push_back (textRow (
            "audioOutputDeviceType", prefs, [](auto& s) -> auto& { return s.settings.audioDevice.audioOutputDeviceType; }, keep));
        rows.push_back (rateRow (
            "audioOutputRate", prefs, [](auto& s) -> auto& { return s.settings.audioDevice.audioOutputRate; }));
        rows.push_back (intRow (
            "audioOutputBuffer", prefs, [](auto& s) -> auto& { return s.settings.audioDevice.audioOutputBuffer; }, keep));
        rows.push_back (boolRow (
            "sustainEnabled", after, [](auto& s) -> auto& { return s.settings.play.sustainEnabled; }, false));
        rows.push_back (intRow (
            "analysisSource", after, [](auto& s) -> auto& { return s.settings.play.analysisSource; }, 0));
        rows.push_back (boolRow (
            "passInputToOutput", after, [](auto& s) -> auto& { return s.settings.play.passInputToOutput; }, false));

        const auto& saved = SourceSlots::kSaved;
        // Gains and track masks go in two separate loops so that all gains come before all masks,
        // in the session as in the layout.
        for (size_t i = 0; i < saved.size(); ++i)
        {
            // Taken before the push, so it is the index the new row is about to get.
            layoutAudio.push_back (rows.size());
            // i is captured by value because the lambda outlives the loop. A layout clamps the
            // gain to the control's range, so 7 becomes 1.5, and a missing gain gives 1.0 in both
            // files.
            rows.push_back (inLayoutAudio (numberRow (
                                               juce::String ("src") + saved[i].sessionStem + "Gain", after, [i](auto& s) -> auto& { return s.engine.sources[i].gain; }, 1.0, noLimits, { 1.0, kSourceGainControl }),
                                           juce::String (saved[i].layoutStem) + "Gain"));
        }

        // Gives 15, the low four bits. A stored 19 (binary 10011) is cut to 3, which feeds T1 and
        // T2.
        constexpr int kTrackBits = (1 << 4) - 1; // record tracks T1 to T4
        for (size_t i = 0; i < saved.size(); ++i)
        {
            layoutAudio.push_back (rows.size());
            rows.push_back (inLayoutAudio (intRow (
                                               juce::String ("src") + saved[i].sessionStem + "Tracks", after, [i](auto& s) -> auto& { return s.engine.sources[i].trackMask; }, 1, noLimits, kTrackBits),
                                           juce::String (saved[i].layoutStem) + "Tracks"));
        }

        layoutAudio.push_back (synthVolumeRow);

        rows.push_back (textRow (
            "inputDevice", after, [](auto& s) -> auto& { return s.settings.audioDevice.inputDevice; }, juce::String()));
        layoutAudio.push_back (rows.size());
        rows.push_back (inLayoutAudio (boolRow (
                                           "inputMono", after, [](auto& s) -> auto& { return s.settings.audioDevice.inputMono; }, true),
                                       "inputMono"));

        // Text that reads as no finite number counts as 0 in a session and is then clamped to 1
        // second; only a missing key gives the default of 15.
        rows.push_back (numberRow ("recClipSeconds", after, [](auto& s) -> auto& { return s.engine.recClipSeconds; }, engine.recClipSeconds, { 1.0, 300.0 }));
        rows.push_back (intRow (
            "recBitDepth", after, [](auto& s) -> auto& { return s.engine.recBitDepth; }, engine.recBitDepth));
        rows.push_back (folderRow (
            "recSaveDir", after, [](auto& s) -> auto& { return s.engine.recSaveDir; }));

        const auto& video = init.settings.video;
        rows.push_back (intRow (
            "videoRes", after, [](auto& s) -> auto& { return s.settings.video.videoRes; }, (int) video.videoRes));
        rows.push_back (intRow (
            "videoFps", after, [](auto& s) -> auto& { return s.settings.video.videoFps; }, video.videoFps));
        rows.push_back (intRow (
            "videoFormat", after, [](auto& s) -> auto& { return s.settings.video.videoFormat; }, (int) video.videoFormat));
        // Only the lower end is limited: a stored -5 becomes 0, which means no budget.
        rows.push_back (intRow ("videoMaxSizeMB", after, [](auto& s) -> auto& { return s.settings.video.videoMaxSizeMB; }, video.videoMaxSizeMB, { 0, noLimits.hi }));
        rows.push_back (intRow ("videoTargetSeconds", after, [](auto& s) -> auto& { return s.settings.video.videoTargetSeconds; }, video.videoTargetSeconds, { 1, noLimits.hi }));
        rows.push_back (boolRow (
            "videoAlpha", after, [](auto& s) -> auto& { return s.settings.video.videoAlpha; }, video.videoAlpha));
        rows.push_back (intRow (
            "videoAlphaCodec", after, [](auto& s) -> auto& { return s.settings.video.videoAlphaCodec; }, video.videoAlphaCodec));
        rows.push_back (folderRow (
            "videoSaveDir", after, [](auto& s) -> auto& { return s.settings.video.videoSaveDir; }));
        rows.push_back (boolRow (
            "syphonEnabled", after, [](auto& s) -> auto& { return s.settings.video.syphonEnabled; }, keep));
        // The limits match the numbers of LiveAlphaMode, so a stored 5 becomes 2 (both) and -1
        // becomes 0 (straight).
        rows.push_back (intRow ("syphonAlphaMode", after, [](auto& s) -> auto& { return s.settings.video.syphonAlphaMode; }, 0, { 0, 2 }));
        rows.push_back (intRow (
            "captureSyncMs", after, [](auto& s) -> auto& { return s.settings.play.captureSyncMs; }, 0));
        rows.push_back (intRow (
            "lessonDelayMs", prefs, [](auto& s) -> auto& { return s.settings.lesson.lessonDelayMs; }, keep));
        rows.push_back (textRow (
            "studentTrackAccent", prefs, [](auto& s) -> auto& { return s.settings.lesson.studentTrackAccent; }, keep));
        rows.push_back (boolRow (
            "hearLessonPartner", prefs, [](auto& s) -> auto& { return s.settings.lesson.hearLessonPartner; }, keep));

        // A tempo of 500 becomes 400, and one that is no finite number becomes 0 and then 20, so
        // the metronome is never handed a tempo of zero from a session.
        rows.push_back (numberRow ("metroBpm", after, [](auto& s) -> auto& { return s.engine.metroBpm; }, engine.metroBpm, { EngineSettings::kMinBpm, EngineSettings::kMaxBpm }));
        rows.push_back (intRow ("metroNum", after, [](auto& s) -> auto& { return s.engine.metroNum; }, engine.metroNum, { 1, 16 }));
        rows.push_back (intRow ("metroDen", after, [](auto& s) -> auto& { return s.engine.metroDen; }, engine.metroDen, { 1, 32 }));
        rows.push_back (intRow ("metroSubdiv", after, [](auto& s) -> auto& { return s.engine.metroSubdiv; }, engine.metroSubdiv, { 1, 4 }));
        rows.push_back (numberRow ("metroVolume", after, [](auto& s) -> auto& { return s.engine.metroVolume; }, engine.metroVolume, { 0.0, 1.0 }));
        rows.push_back (intRow ("metroSound", after, [](auto& s) -> auto& { return s.engine.metroSound; }, engine.metroSound, { 0, 3 }));
        rows.push_back (boolRow (
            "metroAccent", after, [](auto& s) -> auto& { return s.engine.metroAccent; }, engine.metroAccent));
        rows.push_back (boolRow (
            "metroAudible", after, [](auto& s) -> auto& { return s.engine.metroAudible; }, engine.metroAudible));
        rows.push_back (boolRow (
            "metroInCapture", after, [](auto& s) -> auto& { return s.engine.metroInCapture; }, engine.metroInCapture));
        rows.push_back (boolRow (
            "metroHostSync", after, [](auto& s) -> auto& { return s.engine.metroHostSync; }, engine.metroHostSync));

        // Read as text only: the processor loads the file once the settings it depends on are in.
        rows.push_back (textRow (
            "playerFile", after, [](auto& s) -> auto& { return s.engine.playerFile; }, juce::String()));
        rows.push_back (numberRow ("playerTempoScale", after, [](auto& s) -> auto& { return s.engine.playerTempoScale; }, engine.playerTempoScale, { 0.25, 2.0 }));
        rows.push_back (boolRow (
            "playerLoop", after, [](auto& s) -> auto& { return s.engine.playerLoop; }, engine.playerLoop));
        // The unsigned mask passes through int on its way to text, so with bit 31 set it is
        // written as a negative number. Converting back restores the same bits: all 32 set is
        // written as -1.
        rows.push_back (intRow (
            "playerTrackMute", after, [](auto& s) -> auto& { return s.engine.playerTrackMute; }, 0));
        rows.push_back (intRow (
            "playerTrackSolo", after, [](auto& s) -> auto& { return s.engine.playerTrackSolo; }, 0));
        rows.push_back (boolRow (
            "playerMuteCh10", after, [](auto& s) -> auto& { return s.engine.playerMuteCh10; }, engine.playerMuteCh10));
        rows.push_back (boolRow (
            "playerProgramChanges", after, [](auto& s) -> auto& { return s.engine.playerProgramChanges; }, engine.playerProgramChanges));
        rows.push_back (boolRow (
            "playerSyncMetronomeTempo", after, [](auto& s) -> auto& { return s.settings.play.playerSyncMetronomeTempo; }, keep));
        rows.push_back (boolRow (
            "playerSendToPluginOut", after, [](auto& s) -> auto& { return s.settings.play.playerSendToPluginOut; }, false));
        rows.push_back (boolRow (
            "playerInMidiTakes", after, [](auto& s) -> auto& { return s.settings.play.playerInMidiTakes; }, false));

        return table;
    }

    /** The engine's rows with the carried ones at their places. */
    struct Table
    {
        // Must be declared before all, which is initialised from it.
        EngineTable engine = makeEngineTable();
        Carried carried;
        // A copy, so that the engine's rows stay untouched as the base for carry().
        std::vector<Row> all = engine.rows;
    };

    Table& table()
    {
        static Table instance;
        return instance;
    }

    // Hands the row a pointer to the text, or null when the attribute is absent, so the row can
    // tell an empty value from a missing one. The pointer is valid only during the call.
    void readRow (const juce::XmlElement& element, SessionSettings& values, const Row& row, Source source)
    {
        const auto& name = source == Source::layoutAudio ? row.layoutAudioKey : row.key;
        if (element.hasAttribute (name))
        {
            const auto text = element.getStringAttribute (name);
            row.read (values, &text, source);
        }
        else
        {
            row.read (values, nullptr, source);
        }
    }
} // namespace

const std::vector<Row>& rows()
{
    // A later carry() replaces the vector's contents, so references to single rows must not be
    // held across it.
    return table().all;
}

// Starts again from the engine's rows, so a second call replaces the rows of the first instead of
// adding to them.
void carry (Carried carried)
{
    auto& t = table();
    std::vector<Row> all;

    for (const auto& row : t.engine.rows)
    {
        all.push_back (row);

        // Places naming the same engine row are inserted in their own order. A place cannot name
        // another carried row, since the comparison is with engine keys.
        for (const auto& place : carried.places)
            if (place.after == row.key)
                all.insert (all.end(), place.rows.begin(), place.rows.end());
    }

    // Every place names an engine row: a misspelt one would drop its rows from both files.
    for ([[maybe_unused]] const auto& place : carried.places)
        jassert (std::any_of (t.engine.rows.begin(), t.engine.rows.end(), [&] (const Row& row)
                              { return row.key == place.after; }));

    t.all = std::move (all);
    // Moved last, because the loops above still read the places.
    t.carried = std::move (carried);
}

const Carried& carried()
{
    return table().carried;
}

void writeSession (const SessionSettings& values, juce::XmlElement& state)
{
    for (const auto& row : rows())
        if (row.inSession())
            state.setAttribute (row.key, row.write (values));
}

// Applies one phase, so restoring a whole session takes a call for each, with the preferences
// reload between them.
void readSession (const juce::XmlElement& state, SessionSettings& values, Phase phase)
{
    for (const auto& row : rows())
        if (row.inSession() && row.phase == phase)
            readRow (state, values, row, Source::session);
}

// Ignores the phase. A listed key that the state lacks still gets its row's fallback.
void readSession (const juce::XmlElement& state, SessionSettings& values, const juce::StringArray& keys)
{
    for (const auto& row : rows())
        if (row.inSession() && keys.contains (row.key))
            readRow (state, values, row, Source::session);
}

// Writes the gains, the track masks, the synth volume and then inputMono, the order in which
// makeEngineTable filled the indices.
void writeLayoutAudio (const SessionSettings& values, juce::XmlElement& audio)
{
    const auto& engine = table().engine;
    for (const auto index : engine.layoutAudio)
    {
        const auto& row = engine.rows[index];
        audio.setAttribute (row.layoutAudioKey, row.write (values));
    }
}

void readLayoutAudio (const juce::XmlElement& audio, SessionSettings& values)
{
    const auto& engine = table().engine;
    for (const auto index : engine.layoutAudio)
        readRow (audio, values, engine.rows[index], Source::layoutAudio);
}

void writePrefs (const Settings& settings, juce::XmlElement& prefs)
{
    // Rows work on a SessionSettings, so the engine half is filled with defaults. A row stored in
    // the preferences must therefore reach into settings, or it would write a default.
    const SessionSettings values { settings, {} };

    for (const auto& row : rows())
        if (row.inPrefs())
            prefs.setAttribute (row.key, row.write (values));
}

// Works on a copy and assigns it back whole, so members without a preferences row, such as
// audioOutputPinUnset, return with the values they came in with.
void readPrefs (const juce::XmlElement& prefs, Settings& settings)
{
    SessionSettings values { settings, {} };

    for (const auto& row : rows())
    {
        if (! row.inPrefs())
            continue;

        // Absent keys never reach the row, so the current value stays whatever fallback the row
        // has for sessions.
        if (prefs.hasAttribute (row.key))
            readRow (prefs, values, row, Source::prefs);

        // Runs for absent keys too, so a value already in memory is also brought within the row's
        // limits.
        row.clamp (values);
    }

    settings = values.settings;
}
} // namespace SettingsTable

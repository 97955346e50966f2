#include "engine/settings/SettingsTable.h"

#include "base/SettingText.h"
#include "engine/settings/SessionBlock.h"

#include <cmath>
#include <limits>
#include <optional>

namespace SettingsTable
{
namespace
{
    /** The value a session without the key gives; none keeps the member's current value. */
    template <typename T>
    using Missing = std::optional<T>;

    constexpr std::nullopt_t keep = std::nullopt;

    /** Values below lo give lo, above hi give hi. */
    struct Limits
    {
        double lo = std::numeric_limits<double>::lowest();
        double hi = std::numeric_limits<double>::max();
    };

    constexpr Limits noLimits {};

    /** Where a row sits: where it is stored and when the session reader applies it. */
    struct Place
    {
        Stored stored;
        Phase phase;
    };

    constexpr Place sessionBefore { Stored::session, Phase::beforePrefs };
    constexpr Place sessionAfter { Stored::session, Phase::afterPrefs };
    constexpr Place bothBefore { Stored::both, Phase::beforePrefs };
    constexpr Place prefsOnly { Stored::prefs, Phase::afterPrefs }; // the phase is never used

    /** The values of a default-constructed settings object: what most missing keys give. */
    const SessionSettings& initial()
    {
        static const SessionSettings values;
        return values;
    }

    // Members are plain values or relaxed atomics; the rows read and write both alike.
    template <typename T>
    T load (const T& member)
    {
        return member;
    }

    template <typename T>
    T load (const RelaxedAtomic<T>& member)
    {
        return member.load();
    }

    template <typename T, typename V>
    void store (T& member, V value)
    {
        member = static_cast<T> (value);
    }

    template <typename T, typename V>
    void store (RelaxedAtomic<T>& member, V value)
    {
        member.store (static_cast<T> (value));
    }

    double clampTo (Limits limits, double value)
    {
        return juce::jlimit (limits.lo, limits.hi, value);
    }

    /** An int or enum member; when mask is not -1, only its bits of a value read from a session
        count. */
    template <typename Access>
    Row intRow (const juce::String& key, Place place, Access access, Missing<int> missing, Limits limits = noLimits, int mask = -1)
    {
        return { key, place.stored, place.phase, [access] (const SessionSettings& s)
                 { return juce::String ((int) load (access (s))); },
                 [access, missing, limits, mask] (SessionSettings& s, const juce::String* text, Source source)
                 {
                     if (source == Source::prefs)
                     {
                         if (text != nullptr)
                             store (access (s), (int) clampTo (limits, SettingText::readInt (*text)));

                         return;
                     }

                     if (text == nullptr && ! missing.has_value())
                         return;

                     const auto value = (text != nullptr ? SettingText::readInt (*text) : *missing) & mask;
                     store (access (s), (int) clampTo (limits, value));
                 },
                 [access, limits] (SessionSettings& s)
                 { store (access (s), (int) clampTo (limits, (int) load (access (s)))); } };
    }

    template <typename Access>
    Row boolRow (const juce::String& key, Place place, Access access, Missing<bool> missing)
    {
        return { key, place.stored, place.phase, [access] (const SessionSettings& s)
                 { return SettingText::fromBool (load (access (s))); },
                 [access, missing] (SessionSettings& s, const juce::String* text, Source source)
                 {
                     if (text != nullptr)
                         store (access (s), SettingText::readBool (*text));
                     else if (missing.has_value() && source != Source::prefs)
                         store (access (s), *missing);
                 },
                 [] (SessionSettings&) {} };
    }

    /** How a layout's "Audio" child reads a number: text that is no finite number reads as
        missing, and the limits are the control's own range, so a damaged file cannot blast the
        output. */
    struct LayoutRule
    {
        Missing<double> missing = keep;
        Limits limits = noLimits;
    };

    Limits inFloatRange (Limits limits)
    {
        constexpr auto kFloatMax = (double) std::numeric_limits<float>::max();
        return { juce::jmax (limits.lo, -kFloatMax), juce::jmin (limits.hi, kFloatMax) };
    }

    /** A float or double member, written in the shortest text that reads back to the same double
        (floats widened first), and kept inside the float range so that narrowing stays defined.
        A session reads text that is no finite number as 0 (an infinite gain or tempo would reach
        the audio thread); prefs.xml keeps the value for NaN; a layout reads it by its own rule. */
    template <typename Access>
    Row numberRow (const juce::String& key, Place place, Access access, Missing<double> missing, Limits limits = noLimits, LayoutRule layout = {})
    {
        const auto inFloat = inFloatRange (limits);
        const auto layoutInFloat = inFloatRange (layout.limits);

        return { key, place.stored, place.phase, [access] (const SessionSettings& s)
                 { return juce::var ((double) load (access (s))).toString(); },
                 [access, missing, inFloat, layout, layoutInFloat] (SessionSettings& s, const juce::String* text, Source source)
                 {
                     if (source == Source::layoutAudio)
                     {
                         const auto value = text != nullptr ? SettingText::readDouble (*text) : 0.0;
                         if (text != nullptr && std::isfinite (value))
                             store (access (s), clampTo (layoutInFloat, value));
                         else if (layout.missing.has_value())
                             store (access (s), *layout.missing);

                         return;
                     }

                     if (text == nullptr)
                     {
                         if (missing.has_value() && source == Source::session)
                             store (access (s), *missing);

                         return;
                     }

                     auto value = SettingText::readDouble (*text);
                     if (std::isnan (value) && source == Source::prefs)
                         return;

                     if (! std::isfinite (value) && source == Source::session)
                         value = 0.0;

                     store (access (s), clampTo (inFloat, value));
                 },
                 [access, inFloat] (SessionSettings& s)
                 { store (access (s), clampTo (inFloat, (double) load (access (s)))); } };
    }

    /** An ARGB colour as an unsigned decimal. */
    template <typename Access>
    Row colourRow (const juce::String& key, Place place, Access access, Missing<juce::uint32> missing)
    {
        return { key, place.stored, place.phase, [access] (const SessionSettings& s)
                 { return juce::String ((juce::uint32) load (access (s))); },
                 [access, missing] (SessionSettings& s, const juce::String* text, Source source)
                 {
                     if (text != nullptr)
                         store (access (s), SettingText::readColour (*text));
                     else if (missing.has_value() && source == Source::session)
                         store (access (s), *missing);
                 },
                 [] (SessionSettings&) {} };
    }

    template <typename Access>
    Row textRow (const juce::String& key, Place place, Access access, Missing<juce::String> missing)
    {
        return { key, place.stored, place.phase, [access] (const SessionSettings& s)
                 { return juce::String (access (s)); },
                 [access, missing] (SessionSettings& s, const juce::String* text, Source source)
                 {
                     if (text != nullptr)
                         access (s) = *text;
                     else if (missing.has_value() && source == Source::session)
                         access (s) = *missing;
                 },
                 [] (SessionSettings&) {} };
    }

    // A saved folder is held as a path text or as a juce::File.
    juce::String pathText (const juce::String& path) { return path; }
    juce::String pathText (const juce::File& file) { return file.getFullPathName(); }
    void assignPath (juce::String& member, const juce::File& folder) { member = folder.getFullPathName(); }
    void assignPath (juce::File& member, const juce::File& folder) { member = folder; }

    /** A saved folder: only a path that yields a file replaces it. */
    template <typename Access>
    Row folderRow (const juce::String& key, Place place, Access access)
    {
        return { key, place.stored, place.phase, [access] (const SessionSettings& s)
                 { return pathText (access (s)); },
                 [access] (SessionSettings& s, const juce::String* text, Source)
                 {
                     if (text == nullptr)
                         return;

                     const auto folder = SessionBlock::fileFromState (*text);
                     if (folder != juce::File())
                         assignPath (access (s), folder);
                 },
                 [] (SessionSettings&) {} };
    }

    /** A list of colours; a session without it empties the list (the preferences reload refills
        it), prefs.xml without it keeps it. */
    template <typename Access>
    Row colourListRow (const juce::String& key, Place place, Access access)
    {
        return { key, place.stored, place.phase, [access] (const SessionSettings& s)
                 { return SettingText::fromColourList (access (s)); },
                 [access] (SessionSettings& s, const juce::String* text, Source source)
                 {
                     if (text != nullptr)
                         access (s) = SettingText::readColourList (*text);
                     else if (source == Source::session)
                         access (s).clear();
                 },
                 [] (SessionSettings&) {} };
    }

    /** Anything but a finite positive rate means "the device's own rate". */
    template <typename Access>
    Row rateRow (const juce::String& key, Place place, Access access)
    {
        return { key, place.stored, place.phase, [access] (const SessionSettings& s)
                 { return juce::var (access (s)).toString(); },
                 [access] (SessionSettings& s, const juce::String* text, Source)
                 {
                     if (text == nullptr)
                         return;

                     const auto rate = SettingText::readDouble (*text);
                     access (s) = std::isfinite (rate) && rate > 0.0 ? rate : 0.0;
                 },
                 [] (SessionSettings&) {} };
    }

    /** The row under the name a layout's "Audio" child gives it. */
    Row inLayoutAudio (Row row, const juce::String& name)
    {
        row.layoutAudioKey = name;
        return row;
    }

    /** The rows, and the ones a layout's "Audio" child carries in the child's own attribute
        order (older than the session's: the synth volume follows the sources there). */
    struct Table
    {
        std::vector<Row> rows;
        std::vector<size_t> layoutAudio;
    };

    // The ranges of the window's gain and volume controls: a layout reads no value past them.
    constexpr Limits kSourceGainControl { 0.0, 1.5 };
    constexpr Limits kSynthVolumeControl { 0.0, 1.0 };

    Table makeTable()
    {
        const auto& init = initial();
        const auto& look = init.settings.look;
        const auto& engine = init.engine;
        constexpr Place before = sessionBefore;
        constexpr Place after = sessionAfter;
        constexpr Place both = bothBefore;
        constexpr Place prefs = prefsOnly;

        Table table;
        auto& rows = table.rows;
        auto& layoutAudio = table.layoutAudio;

        rows.push_back (intRow (
            "soundSource", before, [](auto& s) -> auto& { return s.settings.play.soundSource; }, 0));
        const auto synthVolumeRow = rows.size();
        rows.push_back (inLayoutAudio (numberRow (
                                           "synthVolume", before, [](auto& s) -> auto& { return s.engine.synthVolume; }, engine.synthVolume, noLimits, { keep, kSynthVolumeControl }),
                                       "synthVolume"));
        rows.push_back (textRow (
            "internalInstrument", before, [](auto& s) -> auto& { return s.settings.play.internalInstrument; }, keep));
        rows.push_back (textRow (
            "hardwareMidiOutId", before, [](auto& s) -> auto& { return s.settings.midi.hardwareMidiOutId; }, juce::String()));
        rows.push_back (textRow (
            "hardwareMidiOutName", before, [](auto& s) -> auto& { return s.settings.midi.hardwareMidiOutName; }, juce::String()));
        rows.push_back (intRow (
            "themeMode", before, [](auto& s) -> auto& { return s.settings.look.themeMode; }, (int) look.themeMode));
        rows.push_back (colourRow (
            "accentColour", before, [](auto& s) -> auto& { return s.settings.look.accentColour; }, look.accentColour));
        rows.push_back (textRow (
            "accentPaint", before, [](auto& s) -> auto& { return s.settings.look.accentPaint; }, keep));
        rows.push_back (colourRow (
            "canvasBgColour", before, [](auto& s) -> auto& { return s.settings.canvas.canvasBgColour; }, init.settings.canvas.canvasBgColour));
        rows.push_back (boolRow (
            "canvasTransparent", before, [](auto& s) -> auto& { return s.settings.canvas.canvasTransparent; }, keep));
        rows.push_back (textRow (
            "canvasBgImage", before, [](auto& s) -> auto& { return s.settings.canvas.canvasBgImage; }, keep));
        rows.push_back (intRow ("canvasBgFit", before, [](auto& s) -> auto& { return s.settings.canvas.canvasBgFit; }, keep, { 0, 3 }));
        rows.push_back (numberRow ("canvasBgDim", before, [](auto& s) -> auto& { return s.settings.canvas.canvasBgDim; }, keep, { 0.0, 0.8 }));

        rows.push_back (colourListRow (
            "savedAccents", both, [](auto& s) -> auto& { return s.settings.look.savedAccents; }));
        rows.push_back (boolRow (
            "glowEnabled", both, [](auto& s) -> auto& { return s.settings.look.glowEnabled; }, keep));
        rows.push_back (numberRow ("glowAmount", both, [](auto& s) -> auto& { return s.settings.look.glowAmount; }, keep, { 0.0, 2.0 }));
        rows.push_back (boolRow (
            "gpuEffects", prefs, [](auto& s) -> auto& { return s.settings.look.gpuEffects; }, keep));
        rows.push_back (boolRow (
            "particles", prefs, [](auto& s) -> auto& { return s.settings.look.particles; }, keep));
        rows.push_back (intRow ("particleStyle", prefs, [](auto& s) -> auto& { return s.settings.look.particleStyle; }, keep, { 0, 9 }));
        rows.push_back (intRow ("frameRate", prefs, [](auto& s) -> auto& { return s.settings.look.frameRate; }, keep, { 0, 1 }));
        rows.push_back (boolRow (
            "shareUsageData", prefs, [](auto& s) -> auto& { return s.settings.usage.shareUsageData; }, keep));
        rows.push_back (boolRow (
            "chordFirstDetected", prefs, [](auto& s) -> auto& { return s.settings.usage.chordFirstDetected; }, keep));
        rows.push_back (textRow (
            "globalFont", both, [](auto& s) -> auto& { return s.settings.look.globalFont; }, keep));
        rows.push_back (textRow (
            "audioOutputDevicePin", prefs, [](auto& s) -> auto& { return s.settings.audioDevice.audioOutputDevicePin; }, keep));
        rows.push_back (textRow (
            "audioOutputDeviceType", prefs, [](auto& s) -> auto& { return s.settings.audioDevice.audioOutputDeviceType; }, keep));
        rows.push_back (rateRow (
            "audioOutputRate", prefs, [](auto& s) -> auto& { return s.settings.audioDevice.audioOutputRate; }));
        rows.push_back (intRow (
            "audioOutputBuffer", prefs, [](auto& s) -> auto& { return s.settings.audioDevice.audioOutputBuffer; }, keep));
        rows.push_back (intRow (
            "vizColorMap", after, [](auto& s) -> auto& { return s.settings.look.vizColorMap; }, look.vizColorMap));
        rows.push_back (intRow ("noteNames", both, [](auto& s) -> auto& { return s.settings.chords.noteNames; }, keep, { 0, 2 }));
        rows.push_back (boolRow (
            "holdLastChord", prefs, [](auto& s) -> auto& { return s.settings.chords.holdLastChord; }, keep));
        rows.push_back (boolRow (
            "editSnap", prefs, [](auto& s) -> auto& { return s.settings.canvas.editSnap; }, keep));
        rows.push_back (intRow ("editGridPx", prefs, [](auto& s) -> auto& { return s.settings.canvas.editGridPx; }, keep, { 8, 48 }));
        rows.push_back (boolRow (
            "holdLabelOnly", prefs, [](auto& s) -> auto& { return s.settings.chords.holdLabelOnly; }, keep));
        rows.push_back (boolRow (
            "holdFadeHeld", prefs, [](auto& s) -> auto& { return s.settings.chords.holdFadeHeld; }, keep));
        rows.push_back (boolRow (
            "keepBassNote", prefs, [](auto& s) -> auto& { return s.settings.chords.keepBassNote; }, keep));
        // A session without a key has none chosen.
        rows.push_back (intRow (
            "globalKeyIndex", after, [](auto& s) -> auto& { return s.settings.chords.globalKeyIndex; }, -1));
        rows.push_back (boolRow (
            "statusBarVisible", after, [](auto& s) -> auto& { return s.settings.window.statusBarVisible; }, true));

        for (size_t i = 0; i < init.settings.window.statusBarItem.size(); ++i)
            rows.push_back (boolRow (
                "statusBarItem" + juce::String ((int) i), after, [i](auto& s) -> auto& { return s.settings.window.statusBarItem[i]; }, true));

        rows.push_back (boolRow (
            "sustainEnabled", after, [](auto& s) -> auto& { return s.settings.play.sustainEnabled; }, false));
        rows.push_back (intRow (
            "analysisSource", after, [](auto& s) -> auto& { return s.settings.play.analysisSource; }, 0));
        rows.push_back (boolRow (
            "passInputToOutput", after, [](auto& s) -> auto& { return s.settings.play.passInputToOutput; }, false));

        const auto& saved = SourceSlots::kSaved;
        for (size_t i = 0; i < saved.size(); ++i)
        {
            layoutAudio.push_back (rows.size());
            rows.push_back (inLayoutAudio (numberRow (
                                               juce::String ("src") + saved[i].sessionStem + "Gain", after, [i](auto& s) -> auto& { return s.engine.sources[i].gain; }, 1.0, noLimits, { 1.0, kSourceGainControl }),
                                           juce::String (saved[i].layoutStem) + "Gain"));
        }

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
        rows.push_back (intRow ("syphonAlphaMode", after, [](auto& s) -> auto& { return s.settings.video.syphonAlphaMode; }, 0, { 0, 2 }));
        rows.push_back (boolRow (
            "copyRecordingToClipboard", after, [](auto& s) -> auto& { return s.settings.takes.copyRecordingToClipboard; }, true));
        rows.push_back (intRow (
            "captureSyncMs", after, [](auto& s) -> auto& { return s.settings.play.captureSyncMs; }, 0));
        rows.push_back (intRow ("recordFormat", both, [](auto& s) -> auto& { return s.settings.takes.recordFormat; }, keep, { 0, 2 }));
        rows.push_back (textRow (
            "midiBrowsePath", prefs, [](auto& s) -> auto& { return s.settings.window.midiBrowsePath; }, keep));
        rows.push_back (textRow (
            "imageBrowsePath", prefs, [](auto& s) -> auto& { return s.settings.window.imageBrowsePath; }, keep));
        rows.push_back (intRow (
            "lessonDelayMs", prefs, [](auto& s) -> auto& { return s.settings.lesson.lessonDelayMs; }, keep));
        rows.push_back (textRow (
            "studentTrackAccent", prefs, [](auto& s) -> auto& { return s.settings.lesson.studentTrackAccent; }, keep));
        rows.push_back (boolRow (
            "hearLessonPartner", prefs, [](auto& s) -> auto& { return s.settings.lesson.hearLessonPartner; }, keep));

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

    const Table& table()
    {
        static const auto made = makeTable();
        return made;
    }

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
    return table().rows;
}

void writeSession (const SessionSettings& values, juce::XmlElement& state)
{
    for (const auto& row : rows())
        if (row.inSession())
            state.setAttribute (row.key, row.write (values));
}

void readSession (const juce::XmlElement& state, SessionSettings& values, Phase phase)
{
    for (const auto& row : rows())
        if (row.inSession() && row.phase == phase)
            readRow (state, values, row, Source::session);
}

void readSession (const juce::XmlElement& state, SessionSettings& values, const juce::StringArray& keys)
{
    for (const auto& row : rows())
        if (row.inSession() && keys.contains (row.key))
            readRow (state, values, row, Source::session);
}

void writeLayoutAudio (const SessionSettings& values, juce::XmlElement& audio)
{
    for (const auto index : table().layoutAudio)
    {
        const auto& row = rows()[index];
        audio.setAttribute (row.layoutAudioKey, row.write (values));
    }
}

void readLayoutAudio (const juce::XmlElement& audio, SessionSettings& values)
{
    for (const auto index : table().layoutAudio)
        readRow (audio, values, rows()[index], Source::layoutAudio);
}

void writePrefs (const Settings& settings, juce::XmlElement& prefs)
{
    const SessionSettings values { settings, {} };

    for (const auto& row : rows())
        if (row.inPrefs())
            prefs.setAttribute (row.key, row.write (values));
}

void readPrefs (const juce::XmlElement& prefs, Settings& settings)
{
    SessionSettings values { settings, {} };

    for (const auto& row : rows())
    {
        if (! row.inPrefs())
            continue;

        if (prefs.hasAttribute (row.key))
            readRow (prefs, values, row, Source::prefs);

        row.clamp (values);
    }

    settings = values.settings;
}
} // namespace SettingsTable

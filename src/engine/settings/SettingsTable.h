#pragma once

#include "engine/settings/SessionSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Every stored setting described once: its key, the member it fills, the value a session
    without it gives, its limits and where it is stored. The session block and prefs.xml both
    walk this table, in its order (the order of the attributes they write). [[ message_thread ]]
*/
namespace SettingsTable
{
/** Where a setting is stored. */
enum class Stored
{
    session,
    prefs,
    both
};

/** When the session reader applies a row: the settings prefs.xml also holds come before the
    preferences reload, so that the file's values win; everything else after it. */
enum class Phase
{
    beforePrefs,
    afterPrefs
};

/** Which file a value is read from: their rules differ where a file has always read so. */
enum class Source
{
    session,
    prefs,
    layoutAudio // a layout's "Audio" child: shared and hand-edited files, read guarded
};

struct Row
{
    juce::String key;
    Stored stored;
    Phase phase;

    /** The member as stored text. */
    std::function<juce::String (const SessionSettings&)> write;

    /** Applies a stored text (null when the key is missing) by the source's rules, limits
        included. */
    std::function<void (SessionSettings&, const juce::String* text, Source)> read;

    /** Brings the member into its limits (the preferences clamp kept values too). */
    std::function<void (SessionSettings&)> clamp;

    /** The attribute's name in a layout's "Audio" child; empty when layouts do not carry it. */
    juce::String layoutAudioKey {};

    bool inSession() const { return stored != Stored::prefs; }
    bool inPrefs() const { return stored != Stored::session; }
};

/** The rows, in the writers' order: the engine's, with the carried ones at their places. */
const std::vector<Row>& rows();

/** The settings a layer above the engine keeps in CarriedSettings: its rows, each group placed
    right after an engine row so that the files keep their attribute order, and the elements it
    adds to prefs.xml after the engine's. */
struct Carried
{
    struct Place
    {
        juce::String after; // the key of the engine row they follow
        std::vector<Row> rows;
    };
    std::vector<Place> places;

    std::function<void (const Settings&, juce::XmlElement& prefs)> writePrefsElements;

    /** Applies the elements of a prefs element; what it lacks keeps its value. */
    std::function<void (const juce::XmlElement& prefs, Settings&)> readPrefsElements;
};

/** Replaces the carried rows (one layer carries its settings). Settings read or written before
    this call lack them, so the layer calls it before the first processor is made. */
void carry (Carried carried);

/** What carry was last given; empty until then. */
const Carried& carried();

/** Writes the session rows as attributes of state. */
void writeSession (const SessionSettings& values, juce::XmlElement& state);

/** Applies the session rows of one phase from state. */
void readSession (const juce::XmlElement& state, SessionSettings& values, Phase phase);

/** Applies the session rows named by keys (in table order) from state. */
void readSession (const juce::XmlElement& state, SessionSettings& values, const juce::StringArray& keys);

/** Writes the rows a layout's "Audio" child carries, under the child's names and in its order. */
void writeLayoutAudio (const SessionSettings& values, juce::XmlElement& audio);

/** Applies the rows a layout's "Audio" child carries by the layout's rules. */
void readLayoutAudio (const juce::XmlElement& audio, SessionSettings& values);

/** Writes the prefs rows as attributes of prefs. */
void writePrefs (const Settings& settings, juce::XmlElement& prefs);

/** Applies the prefs rows present in prefs; a missing key keeps its value. Every limit then
    holds, for kept values too. */
void readPrefs (const juce::XmlElement& prefs, Settings& settings);
} // namespace SettingsTable

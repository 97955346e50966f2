#pragma once

#include "engine/settings/SessionBlock.h"
#include "engine/settings/SettingsTable.h"

#include "base/SettingText.h"

#include <cmath>
#include <limits>
#include <optional>

/** The kinds of row the settings table is made of, for the engine's rows and for those the layers
    above register: each kind stores its member as text and reads it back by the source's rules.
    access is a callable giving the member of a SessionSettings. [[ message_thread ]] */
namespace SettingsTable
{
/** The value a session without the key gives; none keeps the member's current value. */
template <typename T>
using Missing = std::optional<T>;

inline constexpr std::nullopt_t keep = std::nullopt;

/** Values below lo give lo, above hi give hi. */
struct Limits
{
    double lo = std::numeric_limits<double>::lowest();
    double hi = std::numeric_limits<double>::max();
};

inline constexpr Limits noLimits {};

/** Where a row sits: where it is stored and when the session reader applies it. */
struct Place
{
    Stored stored;
    Phase phase;
};

inline constexpr Place sessionBefore { Stored::session, Phase::beforePrefs };
inline constexpr Place sessionAfter { Stored::session, Phase::afterPrefs };
inline constexpr Place bothBefore { Stored::both, Phase::beforePrefs };
inline constexpr Place prefsOnly { Stored::prefs, Phase::afterPrefs }; // the phase is never used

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

inline double clampTo (Limits limits, double value)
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

inline Limits inFloatRange (Limits limits)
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
inline juce::String pathText (const juce::String& path) { return path; }
inline juce::String pathText (const juce::File& file) { return file.getFullPathName(); }
inline void assignPath (juce::String& member, const juce::File& folder) { member = folder.getFullPathName(); }
inline void assignPath (juce::File& member, const juce::File& folder) { member = folder; }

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
} // namespace SettingsTable

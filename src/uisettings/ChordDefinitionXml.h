#pragma once

#include "base/SettingText.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

/** The prefs.xml form of the user's chord definitions: a ChordDefinitions element holding one
    Def element per definition.

    The functions are templates over the definition record so that the engine does not depend on
    the music model's headers here; Definition needs the fields id (String), mask (uint16),
    root (int), quality (an enumeration or int, 0..14), intervals (ordered set of int), voicing
    (vector of int), spelling (ordered map of int to String), slash, on and session (bool).
    [[ message_thread ]]
*/
namespace ChordDefinitionXml
{
/** "maj", "min", ... "power" for qualities 0..14; "maj" for anything else. */
juce::String qualityToken (int quality);

/** 1..14 for the exact (case-sensitive) tokens "min" to "power"; 0 (major) for anything else. */
int qualityFromToken (const juce::String& token);

/** One Def element as it stands in the file, before the definition is brought to canonical form.
    An absent or empty id becomes a new random dashed UUID; a session definition comes back off. */
template <typename Definition>
Definition read (const juce::XmlElement& def)
{
    Definition d {};
    d.id = def.getStringAttribute ("id");
    if (d.id.isEmpty())
        d.id = juce::Uuid().toDashedString();

    d.mask = (decltype (d.mask)) (juce::uint16) SettingText::readInt (def.getStringAttribute ("mask", "1"));
    d.root = SettingText::readInt (def.getStringAttribute ("root", "0"));
    d.quality = static_cast<decltype (d.quality)> (qualityFromToken (def.getStringAttribute ("quality", "maj")));

    d.intervals = {};
    for (const auto& piece : SettingText::listPieces (def.getStringAttribute ("intervals")))
        d.intervals.insert (SettingText::readInt (piece));

    d.voicing.clear();
    for (const auto& piece : SettingText::listPieces (def.getStringAttribute ("voicing")))
        d.voicing.push_back (SettingText::readInt (piece));

    d.spelling.clear();
    for (const auto& piece : SettingText::listPieces (def.getStringAttribute ("spelling")))
    {
        const auto colon = piece.indexOfChar (':');
        if (colon < 0)
            continue;

        d.spelling[SettingText::readInt (piece.substring (0, colon).trim())] = piece.substring (colon + 1).trim();
    }

    d.slash = SettingText::readBool (def.getStringAttribute ("slash", "1"));
    d.session = SettingText::readBool (def.getStringAttribute ("session", "0"));
    d.on = SettingText::readBool (def.getStringAttribute ("on", "1")) && ! d.session;
    return d;
}

/** The Def element of one definition, attributes in the stored order. */
template <typename Definition>
std::unique_ptr<juce::XmlElement> write (const Definition& d)
{
    auto joined = [] (const auto& values)
    {
        juce::StringArray pieces;
        for (const auto& v : values)
            pieces.add (juce::String ((int) v));
        return pieces.joinIntoString (",");
    };

    juce::StringArray spelling;
    for (const auto& [interval, text] : d.spelling)
        spelling.add (juce::String ((int) interval) + ":" + text);

    auto def = std::make_unique<juce::XmlElement> ("Def");
    def->setAttribute ("id", d.id);
    def->setAttribute ("mask", (int) (juce::uint16) d.mask);
    def->setAttribute ("root", (int) d.root);
    def->setAttribute ("quality", qualityToken ((int) d.quality));
    def->setAttribute ("intervals", joined (d.intervals));
    def->setAttribute ("voicing", joined (d.voicing));
    def->setAttribute ("spelling", spelling.joinIntoString (","));
    def->setAttribute ("slash", SettingText::fromBool (d.slash));
    def->setAttribute ("on", SettingText::fromBool (d.on));
    def->setAttribute ("session", SettingText::fromBool (d.session));
    return def;
}

/** The definitions of the first ChordDefinitions child of prefs (any case), each brought to
    canonical form by normalise; those whose mask holds only the lowest note are dropped.
    Nothing when prefs has no such child, so the caller keeps its list. */
template <typename Definition, typename Normalise>
std::optional<std::vector<Definition>> readList (const juce::XmlElement& prefs, Normalise&& normalise)
{
    const auto* list = SettingText::childIgnoringCase (prefs, "ChordDefinitions");
    if (list == nullptr)
        return std::nullopt;

    std::vector<Definition> defs;
    for (auto* def : list->getChildIterator())
    {
        if (! def->getTagName().equalsIgnoreCase ("Def"))
            continue;

        auto d = read<Definition> (*def);
        normalise (d);
        if (d.mask != 1)
            defs.push_back (std::move (d));
    }

    return defs;
}

/** Appends a ChordDefinitions child to prefs when the list is not empty. */
template <typename Definition>
void appendList (juce::XmlElement& prefs, const std::vector<Definition>& defs)
{
    if (defs.empty())
        return;

    auto* list = prefs.createNewChildElement ("ChordDefinitions");
    for (const auto& d : defs)
        list->addChildElement (write (d).release());
}
} // namespace ChordDefinitionXml

/*
 * Ties the fields of UiSettings to named rows of the settings table, and moves what does not fit a
 * row through child elements of prefs.xml. carried() builds the description: groups of rows, each
 * with the name of the row it follows, plus one function that writes the elements and one that
 * reads them. registerOnce() hands it to the table, which then reaches the fields through the
 * rows' accessors. No value is held here; rows and element functions alike work on the record that
 * UiSettings::of finds in the settings they are given.
 */
#include "uisettings/UiSettingsRows.h"

#include "base/SettingText.h"
#include "engine/settings/SettingsRows.h"
#include "look/paint/GradientLibrary.h"
#include "music/ChordDictionary.h"
#include "uisettings/ChordDefinitionXml.h"
#include "uisettings/UiSettings.h"

namespace UiSettingsRows
{
namespace
{
    using namespace SettingsTable;

    // The row accessors take auto&, so with this pair one lambda yields a writable reference from
    // a mutable session and a read-only one from a const session.
    UiSettings& ui (SessionSettings& s) { return UiSettings::of (s.settings); }
    const UiSettings& ui (const SessionSettings& s) { return UiSettings::of (s.settings); }

    // Keeps the file's order. A child with another tag, or one whose stops do not make a gradient,
    // is skipped without affecting the rest, so the result can be shorter than the element or
    // empty.
    std::vector<SavedGradient> readGradients (const juce::XmlElement& element)
    {
        const AccentPaint fallback; // solid: a text without two usable stops is dropped below
        std::vector<SavedGradient> gradients;

        for (auto* g : element.getChildIterator())
        {
            if (! g->getTagName().equalsIgnoreCase ("G"))
                continue;

            auto paint = AccentPaint::fromString (g->getStringAttribute ("stops"), fallback);
            if (! paint.isGradient())
                continue;

            SavedGradient gradient;
            // An absent id and an empty one are treated alike: both get an id from
            // GradientLibrary, which the next write stores.
            gradient.id = g->getStringAttribute ("id");
            if (gradient.id.isEmpty())
                gradient.id = GradientLibrary::newId();

            gradient.name = g->getStringAttribute ("name", "Gradient");
            gradient.stops = std::move (paint.stops);
            gradients.push_back (std::move (gradient));
        }

        return gradients;
    }

    // Appends without looking for earlier elements of the same name, so prefs should arrive
    // without them. A null tree or an empty list writes no element, and readPrefsElements leaves a
    // value alone when its element is missing.
    void writePrefsElements (const Settings& settings, juce::XmlElement& prefs)
    {
        const auto& values = UiSettings::of (settings);

        // The parent element owns and deletes its children, so it gets a deep copy; the tree
        // itself may be shared by several copies of the settings.
        if (values.canvas.widgetDefaults != nullptr)
            prefs.addChildElement (new juce::XmlElement (*values.canvas.widgetDefaults));

        ChordDefinitionXml::appendList (prefs, values.chords.chordDefinitions);

        if (! values.look.gradients.empty())
        {
            auto* list = prefs.createNewChildElement ("Gradients");
            for (const auto& gradient : values.look.gradients)
            {
                auto* g = list->createNewChildElement ("G");
                g->setAttribute ("id", gradient.id);
                g->setAttribute ("name", gradient.name);
                // The colour only completes the AccentPaint; readGradients takes nothing but the
                // stops from the text.
                g->setAttribute ("stops", AccentPaint { AccentPaint::kDefaultColour, gradient.stops }.toString());
            }
        }
    }

    // Overwrites only what prefs has an element for. The order matters: the whole WidgetDefaults
    // tree is set first and KeyboardDefaults is merged into it. With a keyboard child in both, the
    // one from KeyboardDefaults wins; in the other order the tree would replace the merged result.
    void readPrefsElements (const juce::XmlElement& prefs, Settings& settings)
    {
        auto& values = UiSettings::of (settings);

        if (const auto* defaults = SettingText::childIgnoringCase (prefs, "WidgetDefaults"))
        {
            auto copy = std::make_shared<juce::XmlElement> (*defaults);
            // The lookup ignores case, so the copy is given the one spelling that later writes
            // use.
            copy->setTagName ("WidgetDefaults");
            values.canvas.widgetDefaults = std::move (copy);
        }

        // Older files kept the keyboard widget's defaults in an element of their own.
        if (const auto* keyboard = SettingText::childIgnoringCase (prefs, "KeyboardDefaults"))
            values.canvas.setWidgetDefaults ("keyboard", *keyboard);

        // The test is on the optional, not on the list: an element without usable definitions
        // gives an empty list, which replaces the current one, while a missing element gives
        // nullopt and keeps it.
        if (auto defs = ChordDefinitionXml::readList<ChordDefinition> (prefs, [] (ChordDefinition& d)
                                                                       { normalise (d); }))
            values.chords.chordDefinitions = std::move (*defs);

        if (const auto* list = SettingText::childIgnoringCase (prefs, "Gradients"))
            values.look.gradients = readGradients (*list);
    }
} // namespace

// Rows stay in the order they are pushed within their place. The row names and the place's anchor
// name are plain strings, so a misspelt one still compiles; the names are part of the stored
// format.
SettingsTable::Carried carried()
{
    // A default-made record supplies the fallbacks some rows state, so these follow the
    // initialisers in the header, and the number of status bar items.
    const UiSettings init;
    constexpr Place before = sessionBefore;
    constexpr Place after = sessionAfter;
    constexpr Place both = bothBefore;
    constexpr Place prefs = prefsOnly;

    SettingsTable::Carried carried;

    {
        // Adding the next place may move the earlier ones in memory, so this reference is used
        // only inside its own block.
        auto& place = carried.places.emplace_back();
        place.after = "hardwareMidiOutName";
        // Unlike the other enumerations here, this row has no range: a number outside ThemeMode is
        // kept as it was read and shows dark.
        place.rows.push_back (intRow (
            "themeMode", before, [](auto& s) -> auto& { return ui (s).look.themeMode; }, (int) init.look.themeMode));
        place.rows.push_back (colourRow (
            "accentColour", before, [](auto& s) -> auto& { return ui (s).look.accentColour; }, init.look.accentColour));
        place.rows.push_back (textRow (
            "accentPaint", before, [](auto& s) -> auto& { return ui (s).look.accentPaint; }, keep));
        place.rows.push_back (colourRow (
            "canvasBgColour", before, [](auto& s) -> auto& { return ui (s).canvas.canvasBgColour; }, init.canvas.canvasBgColour));
        place.rows.push_back (boolRow (
            "canvasTransparent", before, [](auto& s) -> auto& { return ui (s).canvas.canvasTransparent; }, keep));
        place.rows.push_back (textRow (
            "canvasBgImage", before, [](auto& s) -> auto& { return ui (s).canvas.canvasBgImage; }, keep));
        // The range spans the CanvasFit values, fill to tile; a new value needs a higher end here.
        place.rows.push_back (intRow ("canvasBgFit", before, [](auto& s) -> auto& { return ui (s).canvas.canvasBgFit; }, keep, { 0, 3 }));
        place.rows.push_back (numberRow ("canvasBgDim", before, [](auto& s) -> auto& { return ui (s).canvas.canvasBgDim; }, keep, { 0.0, 0.8 }));
        place.rows.push_back (colourListRow (
            "savedAccents", both, [](auto& s) -> auto& { return ui (s).look.savedAccents; }));
        place.rows.push_back (boolRow (
            "glowEnabled", both, [](auto& s) -> auto& { return ui (s).look.glowEnabled; }, keep));
        place.rows.push_back (numberRow ("glowAmount", both, [](auto& s) -> auto& { return ui (s).look.glowAmount; }, keep, { 0.0, 2.0 }));
        place.rows.push_back (boolRow (
            "gpuEffects", prefs, [](auto& s) -> auto& { return ui (s).look.gpuEffects; }, keep));
        place.rows.push_back (boolRow (
            "particles", prefs, [](auto& s) -> auto& { return ui (s).look.particles; }, keep));
        // Covers the ten styles, sparks (0) to fizz (9). The enumeration gives no explicit
        // numbers, so a style inserted before the end would change the meaning of numbers already
        // stored; add new ones last and raise the 9.
        place.rows.push_back (intRow ("particleStyle", prefs, [](auto& s) -> auto& { return ui (s).look.particleStyle; }, keep, { 0, 9 }));
        place.rows.push_back (intRow ("frameRate", prefs, [](auto& s) -> auto& { return ui (s).look.frameRate; }, keep, { 0, 1 }));
    }

    {
        auto& place = carried.places.emplace_back();
        place.after = "chordFirstDetected";
        place.rows.push_back (textRow (
            "globalFont", both, [](auto& s) -> auto& { return ui (s).look.globalFont; }, keep));
    }

    {
        auto& place = carried.places.emplace_back();
        place.after = "audioOutputBuffer";
        // The fallback is -1, which means no colour map chosen; 0 would be a map index.
        place.rows.push_back (intRow (
            "vizColorMap", after, [](auto& s) -> auto& { return ui (s).look.vizColorMap; }, init.look.vizColorMap));
        place.rows.push_back (intRow ("noteNames", both, [](auto& s) -> auto& { return ui (s).chords.noteNames; }, keep, { 0, 2 }));
        place.rows.push_back (boolRow (
            "holdLastChord", prefs, [](auto& s) -> auto& { return ui (s).chords.holdLastChord; }, keep));
        place.rows.push_back (boolRow (
            "editSnap", prefs, [](auto& s) -> auto& { return ui (s).canvas.editSnap; }, keep));
        place.rows.push_back (intRow ("editGridPx", prefs, [](auto& s) -> auto& { return ui (s).canvas.editGridPx; }, keep, { 8, 48 }));
        place.rows.push_back (boolRow (
            "holdLabelOnly", prefs, [](auto& s) -> auto& { return ui (s).chords.holdLabelOnly; }, keep));
        place.rows.push_back (boolRow (
            "holdFadeHeld", prefs, [](auto& s) -> auto& { return ui (s).chords.holdFadeHeld; }, keep));
        place.rows.push_back (boolRow (
            "keepBassNote", prefs, [](auto& s) -> auto& { return ui (s).chords.keepBassNote; }, keep));
        // A session without a key has none chosen.
        place.rows.push_back (intRow (
            "globalKeyIndex", after, [](auto& s) -> auto& { return ui (s).chords.globalKeyIndex; }, -1));
        place.rows.push_back (boolRow (
            "statusBarVisible", after, [](auto& s) -> auto& { return ui (s).window.statusBarVisible; }, true));
        // Makes statusBarItem0 to statusBarItem6. The accessor captures i by value because it is
        // called after the loop has ended.
        for (size_t i = 0; i < init.window.statusBarItem.size(); ++i)
            place.rows.push_back (boolRow (
                "statusBarItem" + juce::String ((int) i), after, [i](auto& s) -> auto& { return ui (s).window.statusBarItem[i]; }, true));
    }

    {
        auto& place = carried.places.emplace_back();
        place.after = "syphonAlphaMode";
        place.rows.push_back (boolRow (
            "copyRecordingToClipboard", after, [](auto& s) -> auto& { return ui (s).takes.copyRecordingToClipboard; }, true));
    }

    {
        auto& place = carried.places.emplace_back();
        place.after = "captureSyncMs";
        place.rows.push_back (intRow ("recordFormat", both, [](auto& s) -> auto& { return ui (s).takes.recordFormat; }, keep, { 0, 2 }));
        place.rows.push_back (textRow (
            "midiBrowsePath", prefs, [](auto& s) -> auto& { return ui (s).window.midiBrowsePath; }, keep));
        place.rows.push_back (textRow (
            "imageBrowsePath", prefs, [](auto& s) -> auto& { return ui (s).window.imageBrowsePath; }, keep));
    }

    // The table gets these as functions beside the rows, since a tree or a list of records has no
    // row of its own.
    carried.writePrefsElements = writePrefsElements;
    carried.readPrefsElements = readPrefsElements;
    return carried;
}

// The initialiser of a function-local static runs once, on the first call, even when calls
// overlap. The bool exists only to give that static a value.
void registerOnce()
{
    [[maybe_unused]] static const bool registered = []
    {
        SettingsTable::carry (carried());
        return true;
    }();
}
} // namespace UiSettingsRows

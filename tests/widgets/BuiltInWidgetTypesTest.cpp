/*
 * Holds the built-in widget catalogue to a fixed table, its lookup to exact ids and its factory to
 * one class per id. The later tests make real widgets through that factory from a WidgetContext,
 * either the inert one quietContext builds or one wired to local variables, and check what passes
 * between widget and context and what a widget writes to its settings. The key state handed to a
 * context is declared before it, so it is destroyed after the context and the widgets.
 */
#include "widgets/BuiltInWidgetTypes.h"

#include "harmony/HarmonyTestSupport.h"
#include "look/LookTestSupport.h"

#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/SpectrogramWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"
#include "widgets/analysis/WaveformWidget.h"
#include "widgets/camera/CameraWidget.h"
#include "widgets/harmony/ChordNameWidget.h"
#include "widgets/harmony/ChromaticStripWidget.h"
#include "widgets/harmony/CircleOfFifthsWidget.h"
#include "widgets/harmony/KeyBadgeWidget.h"
#include "widgets/harmony/NotePillsWidget.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "widgets/timeline/BeatBarWidget.h"
#include "widgets/timeline/MetronomeStripWidget.h"
#include "widgets/timeline/MusicStaffWidget.h"
#include "widgets/timeline/PadGridWidget.h"
#include "widgets/timeline/PianoRollWidget.h"

#include <gtest/gtest.h>

// Row i is compared with catalogue entry i, so the order counts as much as the values: a type
// added in the middle needs its row at the same place.
TEST (BuiltInWidgetTypes, ListsEveryTypeWithTitleAndSizesInOrder)
{
    struct Row
    {
        const char* id;
        const char* title;
        int defaultW, defaultH, minW, minH;
    };

    const Row expected[] {
        { "keyboard", "Keyboard", 12, 1, 4, 1 },
        { "pianoRoll", "Piano Roll", 12, 3, 4, 1 },
        { "chordName", "Chord Name", 4, 2, 2, 1 },
        { "circleOfFifths", "Circle of Fifths", 4, 4, 2, 2 },
        { "notePills", "Now Playing", 6, 1, 2, 1 },
        { "chromaticStrip", "Chromatic Strip", 4, 1, 2, 1 },
        { "keyBadge", "Key Badge", 2, 1, 1, 1 },
        { "musicStaff", "Staff", 6, 4, 2, 1 },
        { "padGrid", "Pad Grid", 4, 4, 2, 2 },
        { "metronome", "Metronome", 5, 1, 1, 1 },
        { "beatBar", "Beat Bar", 5, 1, 1, 1 },
        { "spectrum", "Spectrum", 6, 3, 3, 2 },
        { "spectrogram", "Spectrogram", 8, 4, 4, 2 },
        { "oscilloscope", "Oscilloscope", 6, 3, 3, 2 },
        { "waveform", "Waveform", 8, 2, 4, 1 },
        { "vuMeter", "VU Meter", 2, 4, 1, 2 },
        { "loudness", "Loudness", 3, 3, 2, 2 },
        { "stereometer", "Stereometer", 4, 4, 2, 2 },
        { "camera", "Camera", 4, 3, 2, 2 },
    };

    const auto& all = builtInWidgetTypes().all();
    // Must stop the test on a mismatch, because the loop below runs to the catalogue's size and
    // would read past the end of a shorter table.
    ASSERT_EQ (all.size(), std::size (expected));

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (all[i].id, expected[i].id);
        EXPECT_EQ (all[i].title, expected[i].title);
        EXPECT_EQ (all[i].defaultW, expected[i].defaultW);
        EXPECT_EQ (all[i].defaultH, expected[i].defaultH);
        EXPECT_EQ (all[i].minW, expected[i].minW);
        EXPECT_EQ (all[i].minH, expected[i].minH);
        // The pointer must be the address of the entry inside all(), not of a copy. Two entries
        // sharing an id could not both pass, since one lookup gives one address.
        EXPECT_EQ (builtInWidgetTypes().find (expected[i].id), &all[i]);
    }
}

// An id matches as whole text: another case, a trailing space or an empty string gives null rather
// than the nearest type.
TEST (BuiltInWidgetTypes, FindIsExactAndStable)
{
    EXPECT_EQ (builtInWidgetTypes().find ("Keyboard"), nullptr);
    EXPECT_EQ (builtInWidgetTypes().find (""), nullptr);
    EXPECT_EQ (builtInWidgetTypes().find ("keyboard "), nullptr);
    ASSERT_NE (builtInWidgetTypes().find ("keyboard"), nullptr);
    // The second id is joined at run time, so the match has to rest on the characters and both
    // calls must still give the same entry.
    EXPECT_EQ (builtInWidgetTypes().find ("keyboard"), builtInWidgetTypes().find (juce::String ("key") + "board"));
    EXPECT_EQ (builtInWidgetTypes().find ("keyboard"), &builtInWidgetTypes().all().front());
}

namespace
{
/** What a widget is given in a window with no sustain, MIDI or sound. */
WidgetContext quietContext (juce::MidiKeyboardState& keys)
{
    // A MidiKeyboardState cannot be copied, so the context refers to the caller's one, which must
    // outlive it. The callbacks report sustain off, drop any change to it and answer 0 for every
    // number asked.
    return { keys, []
             { return false; },
             [] (bool) {},
             [] (int)
             { return 0; },
             noMidiHub(),
             silentTap() };
}
} // namespace

// An id outside the catalogue comes back unchanged, so a caller gets some text to show and needs
// no null check.
TEST (BuiltInWidgetTypes, TitleFallsBackOnTheTypeId)
{
    EXPECT_EQ (builtInWidgetTypes().titleOf ("notePills"), "Now Playing");
    EXPECT_EQ (builtInWidgetTypes().titleOf ("myOwnGadget"), "myOwnGadget");
}

TEST (BuiltInWidgetTypes, MakeBuildsTheWidgetOfEachIdExactly)
{
    juce::MidiKeyboardState keys;
    const auto context = quietContext (keys);

    struct Case
    {
        const char* id;
        std::function<bool (VizWidget*)> isExpected; // null: no widget
    };
    // The null pointer passed in only carries a type and is not dereferenced. For
    // (KeyboardWidget*) nullptr, decltype (typed) is KeyboardWidget*, and the returned check casts
    // the made widget to that.
    const auto is = [] (auto* typed)
    { return [] (VizWidget* w)
      { return dynamic_cast<decltype (typed)> (w) != nullptr; }; };
    // After the nineteen real ids come seven near misses: wrong case, stray spaces, a shortened
    // id, an empty one and one with a letter too many. Each must make nothing.
    const Case cases[] {
        { "keyboard", is ((KeyboardWidget*) nullptr) },
        { "chordName", is ((ChordNameWidget*) nullptr) },
        { "circleOfFifths", is ((CircleOfFifthsWidget*) nullptr) },
        { "notePills", is ((NotePillsWidget*) nullptr) },
        { "chromaticStrip", is ((ChromaticStripWidget*) nullptr) },
        { "keyBadge", is ((KeyBadgeWidget*) nullptr) },
        { "pianoRoll", is ((PianoRollWidget*) nullptr) },
        { "musicStaff", is ((MusicStaffWidget*) nullptr) },
        { "padGrid", is ((PadGridWidget*) nullptr) },
        { "metronome", is ((MetronomeStripWidget*) nullptr) },
        { "beatBar", is ((BeatBarWidget*) nullptr) },
        { "oscilloscope", is ((OscilloscopeWidget*) nullptr) },
        { "spectrum", is ((SpectrumWidget*) nullptr) },
        { "spectrogram", is ((SpectrogramWidget*) nullptr) },
        { "waveform", is ((WaveformWidget*) nullptr) },
        { "vuMeter", is ((VuMeterWidget*) nullptr) },
        { "loudness", is ((LoudnessWidget*) nullptr) },
        { "stereometer", is ((StereometerWidget*) nullptr) },
        { "camera", is ((CameraWidget*) nullptr) },
        { "Keyboard", nullptr },
        { "keyboard ", nullptr },
        { " chordName", nullptr },
        { "chordname", nullptr },
        { "chord", nullptr },
        { "", nullptr },
        { "spectrumX", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto first = builtInWidgetTypes().make (c.id, context);
        // A Case written with nullptr holds an empty std::function. Calling that would throw, so
        // these cases end here.
        if (c.isExpected == nullptr)
        {
            EXPECT_EQ (first, nullptr);
            continue;
        }
        ASSERT_NE (first, nullptr);
        EXPECT_TRUE (c.isExpected (first.get()));
        // The first widget is still alive, so a different address proves a new object. Had it been
        // freed, the second could have landed on the same address.
        auto second = builtInWidgetTypes().make (c.id, context);
        EXPECT_NE (first.get(), second.get());
    }
}

TEST (BuiltInWidgetTypes, AKeyboardTakesTheContextsKeysAndSustainSwitch)
{
    juce::MidiKeyboardState keys;
    bool sustain = false;
    // Both sustain callbacks capture the local by reference, which makes it the one switch that
    // the test and the keyboard share.
    const WidgetContext context { keys, [&]
                                  { return sustain; },
                                  [&] (bool on)
                                  { sustain = on; },
                                  [] (int)
                                  { return 0; },
                                  noMidiHub(),
                                  silentTap() };

    auto made = builtInWidgetTypes().make ("keyboard", context);
    auto* keyboard = dynamic_cast<KeyboardWidget*> (made.get());
    ASSERT_NE (keyboard, nullptr);

    // Changed after the keyboard was made: getSustain must ask the context now, and a value copied
    // at construction would still read false.
    sustain = true;
    EXPECT_TRUE (keyboard->getSustain());
    keyboard->setSustain (false);
    EXPECT_FALSE (sustain);
}

TEST (BuiltInWidgetTypes, NoWidgetStoresWhatItsSizeResolved)
{
    // A window made full screen and back, or only resized, must save its layout unchanged: a
    // setting left to the widget ("Auto") is stored as that choice, never as what the size made
    // of it. Each widget is read from its own stored settings, as a layout opens it, then ticked
    // at a narrow and a wide size.
    juce::MidiKeyboardState keys;
    const auto context = quietContext (keys);
    // The order matters: the size is set first, then a tick lets the widget settle at that size,
    // and only then are its settings written. The XML text is compared as a whole.
    const auto storedAt = [] (VizWidget& widget, juce::Rectangle<int> size)
    {
        widget.setSize (size.getWidth(), size.getHeight());
        widget.audioTick();
        juce::XmlElement element ("Widget");
        widget.writeSettings (element);
        return element.toString();
    };

    for (const auto& type : builtInWidgetTypes().all())
    {
        SCOPED_TRACE (type.id);
        auto widget = builtInWidgetTypes().make (type.id, context);
        ASSERT_NE (widget, nullptr);
        juce::XmlElement opened ("Widget");
        widget->writeSettings (opened);
        widget->readSettings (opened);

        // The narrow result is the reference. The same widget then goes wide and narrow again, so
        // anything the wide size left behind in its settings shows up in the last comparison.
        const auto narrow = storedAt (*widget, { 240, 120 });
        EXPECT_EQ (storedAt (*widget, { 1600, 900 }), narrow);
        EXPECT_EQ (storedAt (*widget, { 240, 120 }), narrow);
    }
}

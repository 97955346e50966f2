/*
 * Tests the table of widget types: which ones it accepts, how it builds widgets by id, and how the
 * palette groups and sorts them. Tests register small made-up types through add, then ask the
 * registry or a palette built from it. Widgets carry their type's id as a label, which shows which
 * factory made them.
 */
#include "canvas/WidgetTypeRegistry.h"

#include "CanvasTestSupport.h"

#include "canvas/WidgetPalette.h"
#include "support/SilentTap.h"

namespace
{
/** A type making TestWidgets labelled with its id. */
WidgetType testType (const juce::String& id, WidgetCategory category = WidgetCategory::notesAndTheory, int paletteOrder = 0)
{
    // The sizes are a default of 3 x 2 and a minimum of 2 x 1, so the type is valid until a test
    // changes it. The lambda keeps its own copy of the id, because it is called long after the
    // argument is gone.
    return { id, "Title of " + id, "Tile of " + id, category, paletteOrder, 3, 2, 2, 1, [id] (const WidgetContext&) -> std::unique_ptr<VizWidget>
             {
                 auto widget = std::make_unique<TestWidget>();
                 widget->label = id;
                 return widget;
             } };
}

class WidgetTypeRegistryTest : public ::testing::Test
{
protected:
    // Declared before context, which is built from it: members are initialised in the order of
    // declaration.
    juce::MidiKeyboardState keys;
    WidgetContext context { keys, {}, {}, {}, noMidiHub(), silentTap() };
    WidgetTypeRegistry types;
};
} // namespace

TEST_F (WidgetTypeRegistryTest, AddRefusesTypesNoLayoutCouldUse)
{
    // One type has to be there already, both for the taken id to clash with and to show that a
    // refusal leaves it alone.
    ASSERT_TRUE (types.add (testType ("dial")));

    struct Case
    {
        const char* why;
        // Breaks a single rule of an otherwise valid type, so a refusal can have only that cause.
        std::function<void (WidgetType&)> spoil;
    };
    const Case cases[] {
        { "empty id", [] (WidgetType& t)
          { t.id = {}; } },
        { "id taken", [] (WidgetType& t)
          { t.id = "dial"; } },
        { "no factory", [] (WidgetType& t)
          { t.make = nullptr; } },
        { "no width", [] (WidgetType& t)
          { t.minW = 0; } },
        { "no height", [] (WidgetType& t)
          { t.minH = 0; } },
        { "minimum wider than the default", [] (WidgetType& t)
          { t.minW = t.defaultW + 1; } },
        { "minimum taller than the default", [] (WidgetType& t)
          { t.minH = t.defaultH + 1; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto type = testType ("meter");
        c.spoil (type);
        EXPECT_FALSE (types.add (type));
        // Fatal, because front() on an empty list would be undefined. In the taken-id case the
        // refused type is still titled "Title of meter", so the title check below would notice if
        // it had replaced the first one.
        ASSERT_EQ (types.all().size(), 1u);
        EXPECT_EQ (types.all().front().title, "Title of dial") << "what was there stays";
    }

    auto square = testType ("square");
    // Raises the minimum from 2 x 1 to the default 3 x 2, the largest that is accepted.
    square.minW = square.defaultW;
    square.minH = square.defaultH;
    EXPECT_TRUE (types.add (square)) << "a minimum equal to the default is fine";
}

TEST_F (WidgetTypeRegistryTest, MakeBuildsANewWidgetOfTheTypeAndNothingForOtherIds)
{
    ASSERT_TRUE (types.add (testType ("dial")));
    ASSERT_TRUE (types.add (testType ("meter")));

    auto dial = types.make ("dial", context);
    auto again = types.make ("dial", context);
    auto meter = types.make ("meter", context);
    ASSERT_NE (dial, nullptr);
    ASSERT_NE (again, nullptr);
    ASSERT_NE (meter, nullptr);
    // Two calls with the same id must give two separate widgets, not a shared one.
    EXPECT_NE (dial.get(), again.get());
    EXPECT_EQ (dynamic_cast<TestWidget&> (*dial).label, "dial");
    EXPECT_EQ (dynamic_cast<TestWidget&> (*meter).label, "meter");

    // Ids match exactly: another case, a trailing space or an empty id finds no type and gives a
    // null pointer.
    for (const char* other : { "Dial", "dial ", "", "gauge" })
        EXPECT_EQ (types.make (other, context), nullptr) << other;

    EXPECT_EQ (types.titleOf ("meter"), "Title of meter");
    // An unknown id comes back as its own title.
    EXPECT_EQ (types.titleOf ("gauge"), "gauge");
}

TEST_F (WidgetTypeRegistryTest, ThePaletteHasASectionPerUsedCategoryWithTilesInPaletteOrder)
{
    // The types are added out of order on purpose: scope comes first, yet the notes section is
    // expected to lead, so sections do not follow the order of registration.
    ASSERT_TRUE (types.add (testType ("scope", WidgetCategory::audioAndMetering, 2)));
    ASSERT_TRUE (types.add (testType ("keys", WidgetCategory::notesAndTheory, 0)));
    ASSERT_TRUE (types.add (testType ("vu", WidgetCategory::audioAndMetering, 1)));
    ASSERT_TRUE (types.add (testType ("level", WidgetCategory::audioAndMetering, 2)));
    ASSERT_TRUE (types.add (testType ("meter", WidgetCategory::audioAndMetering, -1)));

    const WidgetPalette palette (types);
    const auto& sections = palette.getSections();
    ASSERT_EQ (sections.size(), 2u) << "no section for rhythm: nothing registered there";
    EXPECT_EQ (sections[0].title, "Notes & theory");
    EXPECT_EQ (sections[1].title, "Audio & metering");

    ASSERT_EQ (sections[0].entries.size(), 1u);
    EXPECT_EQ (sections[0].entries[0].typeId, "keys");
    EXPECT_EQ (sections[0].entries[0].title, "Tile of keys") << "the tile shows the caption";

    std::vector<juce::String> audio;
    for (const auto& entry : sections[1].entries)
        audio.push_back (entry.typeId);
    // Sorted by palette order: meter -1, vu 1, then scope and level, both 2, with scope first
    // because it was added first.
    EXPECT_EQ (audio, (std::vector<juce::String> { "meter", "vu", "scope", "level" })) << "ties keep the order added";
}

/*
 * Checks the text map of a window's controls, one row each with name, screen x, y, width, height
 * and text, separated by tabs. The fixture puts a few controls on a window at a known origin. Each
 * test then calls UiMapFile::describe, or lets a UiMapFile write the map by itself, and parseMap
 * and find turn the text back into records to compare. Menus and file writes happen while the
 * message loop runs, so those tests pump it until the expected state shows.
 */
#include "window/frame/UiMapFile.h"

#include "WindowTestSupport.h"
#include "look/SegmentedControl.h"

namespace
{
struct Line
{
    juce::String name;
    juce::Rectangle<int> bounds;
    juce::String text;
};

// A row without exactly six fields fails the test and is dropped, so the field indexes below stay
// in range and the remaining rows are still compared.
std::vector<Line> parseMap (const juce::String& map)
{
    std::vector<Line> lines;
    for (const auto& row : juce::StringArray::fromLines (map.trimEnd()))
    {
        const auto f = juce::StringArray::fromTokens (row, "\t", {});
        EXPECT_EQ (f.size(), 6) << row;
        if (f.size() == 6)
            lines.push_back ({ f[0], { f[1].getIntValue(), f[2].getIntValue(), f[3].getIntValue(), f[4].getIntValue() }, f[5] });
    }
    return lines;
}

// An empty text matches any text, so the first row of that name wins. The result points into the
// given vector: a caller passing a temporary may compare it with nullptr but not read through it.
const Line* find (const std::vector<Line>& lines, const juce::String& name, const juce::String& text = {})
{
    for (const auto& line : lines)
        if (line.name == name && (text.isEmpty() || line.text == text))
            return &line;
    return nullptr;
}

class UiMapFileTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The origin (120, 90) is what the expected screen positions add: the button at (400, 10)
        // must be reported at (520, 100).
        window = makeWindow ({ 120, 90, 600, 300 });
        button.setBounds (400, 10, 80, 28);
        hidden.setBounds (10, 10, 50, 20);
        hidden.setVisible (false);
        selector.segments = { "MIDI IN", "AUDIO", "FILE" };
        // The width of 301 does not divide by three, so the segments cannot all be equally wide
        // and rounding at the borders gets tested.
        selector.setBounds (100, 50, 301, 28);
        for (auto* c : std::initializer_list<juce::Component*> { &button, &selector })
            window->addAndMakeVisible (c);
        // Added without making it visible, which keeps the control hidden although entries() lists
        // it.
        window->addChildComponent (hidden);
        pump (50);
    }

    void TearDown() override
    {
        // Open menus belong to the whole application, not to this window, so one left open would
        // carry over into the next test.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
    }

    /** Runs the message loop until the condition holds, for at most 5 s (a loaded machine is slow). */
    static bool pumpUntil (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 100 && ! condition(); ++i)
            pump (50);
        // Asked once more after the loop, so a change during the last pump still counts.
        return condition();
    }

    UiMapFile::Entries entries() { return { { "layoutButton", &button }, { "hiddenButton", &hidden }, { "sourceSelector", &selector } }; }

    // Declared before the controls, so it is destroyed after them; the window does not own its
    // children.
    std::unique_ptr<juce::Component> window;
    juce::TextButton button { "WIDE\tLAYOUT" }, hidden { "Nope" };
    SegmentedControl selector;
};
} // namespace

TEST_F (UiMapFileTest, PlacesVisibleControlsOnTheScreenAndSplitsSegments)
{
    const auto lines = parseMap (UiMapFile::describe (entries(), { { "chord", "C" } }));

    // Screen positions: the window's origin plus the control's own.
    const auto* layout = find (lines, "layoutButton");
    ASSERT_NE (layout, nullptr);
    EXPECT_EQ (layout->bounds, juce::Rectangle<int> (520, 100, 80, 28));
    EXPECT_EQ (layout->text, "WIDE LAYOUT"); // a tab would split the line
    EXPECT_EQ (find (lines, "hiddenButton"), nullptr);

    struct Case
    {
        const char* name;
        int x, width;
        const char* text;
    };
    // Worked out from the window's x of 120 plus the selector's 100: 301 pixels split into 101,
    // 100 and 100, starting at 220, 321 and 421.
    const Case cases[] = { { "sourceSelector.0", 220, 101, "MIDI IN" }, { "sourceSelector.1", 321, 100, "AUDIO" }, { "sourceSelector.2", 421, 100, "FILE" } };
    for (const auto& c : cases)
    {
        const auto* segment = find (lines, c.name);
        ASSERT_NE (segment, nullptr) << c.name;
        EXPECT_EQ (segment->text, c.text) << c.name;
        // segmentAt decides the borders; each segment is one of the three equal thirds.
        EXPECT_NEAR (segment->bounds.getX(), c.x, 1) << c.name;
        EXPECT_NEAR (segment->bounds.getWidth(), c.width, 1) << c.name;
        EXPECT_EQ (segment->bounds.getY(), 140) << c.name;
        // segmentAt takes an x local to the selector, hence the 220 taken off. The number at the
        // end of the name is the expected index, so "sourceSelector.1" must be hit as segment 1.
        EXPECT_EQ (selector.segmentAt ((float) (segment->bounds.getCentreX() - 220)), juce::String (c.name).getTrailingIntValue()) << c.name;
    }
    EXPECT_EQ (find (lines, "sourceSelector.3"), nullptr);

    const auto* chord = find (lines, "chord");
    ASSERT_NE (chord, nullptr);
    EXPECT_EQ (chord->text, "C");
    // A fact has no place on the screen, so its row carries an empty rectangle.
    EXPECT_TRUE (chord->bounds.isEmpty());
}

TEST_F (UiMapFileTest, LeavesOutAControlInsideAHiddenPanel)
{
    juce::Component panel;
    juce::TextButton inside { "Inside" };
    panel.setBounds (0, 100, 200, 100);
    inside.setBounds (10, 10, 80, 28);
    panel.addAndMakeVisible (inside);
    window->addAndMakeVisible (panel);
    const UiMapFile::Entries listed { { "inside", &inside } };

    EXPECT_NE (find (parseMap (UiMapFile::describe (listed, {})), "inside"), nullptr);
    // The button's own visible flag stays set; the row must go because a parent is hidden.
    panel.setVisible (false);
    EXPECT_EQ (find (parseMap (UiMapFile::describe (listed, {})), "inside"), nullptr);
    window->removeChildComponent (&panel);
}

TEST_F (UiMapFileTest, ListsTheItemsOfAnOpenMenuWhereTheyShow)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("LAYOUTS");
    menu.addItem (1, "Meter Layout");
    menu.addItem (2, "Teaching Layout");
    menu.addItem (3, "Greyed out", false);
    // A menu stays open only while the application is in front.
    window->toFront (true);
    pump (100);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button));
    // The menu opens asynchronously, so this polls the map. The result is not checked here because
    // the assertions below report a menu that never came.
    pumpUntil ([this]
               { return find (parseMap (UiMapFile::describe (entries(), {})), "menuItem", "Teaching Layout") != nullptr; });

    const auto lines = parseMap (UiMapFile::describe (entries(), {}));
    const auto* meter = find (lines, "menuItem", "Meter Layout");
    const auto* teaching = find (lines, "menuItem", "Teaching Layout");
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (teaching, nullptr);
    EXPECT_EQ (find (lines, "menuItem", "Greyed out"), nullptr); // nothing to click
    EXPECT_GT (teaching->bounds.getY(), meter->bounds.getY());
    EXPECT_EQ (teaching->bounds.getX(), meter->bounds.getX());

    // The item really is where the map says: the menu under the centre is that item's.
    const auto centre = teaching->bounds.getCentre();
    auto* under = juce::Desktop::getInstance().findComponentAt (centre);
    ASSERT_NE (under, nullptr);
    // The topmost component at that point may be the item itself or a child within it, so either
    // it or its parent has to match the mapped rectangle.
    EXPECT_TRUE (under->getScreenBounds() == teaching->bounds || under->getParentComponent()->getScreenBounds() == teaching->bounds);

    juce::PopupMenu::dismissAllActiveMenus();
    // Without a text, find matches any menu item, so null means that none is left.
    EXPECT_TRUE (pumpUntil ([this]
                            { return find (parseMap (UiMapFile::describe (entries(), {})), "menuItem") == nullptr; }));
}

TEST_F (UiMapFileTest, WritesTheFileOnlyWhenTheMapChanges)
{
    // createTempFile just picks an unused name; the folder is made in the next step.
    const auto folder = juce::File::createTempFile ("uimap");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("map.txt");
    {
        UiMapFile map (
            file, [this]
            { return entries(); },
            []
            { return UiMapFile::Facts {}; });
        // Lines end in LF alone.
        ASSERT_TRUE (pumpUntil ([&]
                                { return file.loadFileAsString().startsWith ("layoutButton\t520\t100\t80\t28\tWIDE LAYOUT\n"); }))
            << file.loadFileAsString();

        // Unchanged: the file is left alone, so the time set back stays in the past.
        const auto setBack = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (60);
        // A rewrite during the following half second would move the time from a minute ago to now,
        // and so past the 30 second limit below.
        ASSERT_TRUE (file.setLastModificationTime (setBack));
        pump (500);
        EXPECT_LT (file.getLastModificationTime(), juce::Time::getCurrentTime() - juce::RelativeTime::seconds (30));

        // Hiding a listed control changes the map, which has to bring on a new write.
        button.setVisible (false);
        EXPECT_TRUE (pumpUntil ([&]
                                { return ! file.loadFileAsString().contains ("layoutButton"); }));
        EXPECT_FALSE (folder.getChildFile ("map.txt.new").exists());
    }
    folder.deleteRecursively();
}

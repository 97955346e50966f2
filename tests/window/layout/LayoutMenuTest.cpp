/*
 * Checks the layouts menu in three steps: the names found in a folder, the list of items built
 * from those names and the current state, and the popup menu made from that list. Items are turned
 * into lines of text, so order, ids, wording, enabling and ticks are compared in one go. Building
 * the list needs no window, which lets the table cover many states cheaply.
 */
#include "window/layout/LayoutMenu.h"
#include "WindowTestSupport.h"
#include "support/TestPaths.h"

namespace
{
using Kind = LayoutMenu::Item::Kind;

/** One line per item: "id text [enabled] [ticked]", "--" for a separator, "# text" for a header. */
juce::StringArray describe (const std::vector<LayoutMenu::Item>& items)
{
    // Only the exceptions are marked: a plain line is an enabled, unticked item. When both marks
    // apply, "[off]" comes before "[x]".
    juce::StringArray lines;
    for (const auto& item : items)
    {
        if (item.kind == Kind::separator)
            lines.add ("--");
        else if (item.kind == Kind::header)
            lines.add ("# " + item.text);
        else
            lines.add (juce::String (item.id) + " " + item.text + (item.enabled ? "" : " [off]") + (item.ticked ? " [x]" : ""));
    }
    return lines;
}
} // namespace

TEST (LayoutMenu, NamesAreTheXmlFilesOfTheFolderSortedWithoutCase)
{
    const auto folder = TestPaths::freshFolder ("menu-names");
    for (const auto* name : { "gamma.xml", "Alpha.xml", "beta.xml", "notes.txt" })
        folder.getChildFile (name).replaceWithText ("<TonariumLayout/>");
    // A folder whose name ends in .xml must not be listed as a layout.
    folder.getChildFile ("sub.xml").createDirectory();
    folder.getChildFile ("deeper").createDirectory();
    // The search stays in the top folder, so a layout file one level down is left out.
    folder.getChildFile ("deeper/zeta.xml").replaceWithText ("<TonariumLayout/>");

    EXPECT_EQ (LayoutMenu::namesIn (folder), juce::StringArray ({ "Alpha", "beta", "gamma" }));
}

TEST (LayoutMenu, ItemsOrderIdsAndStatesFollowTheActiveLayout)
{
    struct Case
    {
        const char* what;
        // In order: the layout names, the default layout, the active layout, whether there are
        // unsaved changes, and whether there is something to bring back.
        LayoutMenu::State state;
        juce::StringArray expected;
    };

    const juce::StringArray names { "Alpha", "beta", "gamma" };

    // A layout's id is 1000 plus its place in the names, so gamma at index 2 is 1002, clear of the
    // command ids 1 to 8. Saving changes needs both an active layout and a change; renaming,
    // duplicating, deleting and setting the default need only an active one. The default command
    // turns into "Unset" when the active layout is the default.
    const Case cases[] {
        { "nothing active, no default", { names, {}, {}, false, false }, { "# Your layouts", "1000 Alpha", "1001 beta", "1002 gamma", "--", "7 New layout", "1 Save changes [off]", "2 Save as new...", "3 Rename... [off]", "4 Duplicate [off]", "5 Set as default [off]", "--", "6 Delete layout [off]", "--", "8 Bring all back [off]" } },
        { "changed without an active layout: still nothing to save into", { names, "beta", {}, true, true }, { "# Your layouts", "1000 Alpha", "1001 beta   (default)", "1002 gamma", "--", "7 New layout", "1 Save changes [off]", "2 Save as new...", "3 Rename... [off]", "4 Duplicate [off]", "5 Set as default [off]", "--", "6 Delete layout [off]", "--", "8 Bring all back" } },
        { "active and unchanged", { names, "beta", "Alpha", false, false }, { "# Your layouts", "1000 Alpha [x]", "1001 beta   (default)", "1002 gamma", "--", "7 New layout", "1 Save changes [off]", "2 Save as new...", "3 Rename...", "4 Duplicate", "5 Set as default", "--", "6 Delete layout", "--", "8 Bring all back [off]" } },
        { "the active default, changed", { names, "Alpha", "Alpha", true, false }, { "# Your layouts", "1000 Alpha   (default) [x]", "1001 beta", "1002 gamma", "--", "7 New layout", "1 Save changes", "2 Save as new...", "3 Rename...", "4 Duplicate", "5 Unset as default", "--", "6 Delete layout", "--", "8 Bring all back [off]" } },
        { "no layouts at all", { {}, {}, {}, false, false }, { "# Your layouts", "--", "7 New layout", "1 Save changes [off]", "2 Save as new...", "3 Rename... [off]", "4 Duplicate [off]", "5 Set as default [off]", "--", "6 Delete layout [off]", "--", "8 Bring all back [off]" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Joined into one text, so a failure prints the two whole menus.
        EXPECT_EQ (describe (LayoutMenu::build (c.state)).joinIntoString ("\n"), c.expected.joinIntoString ("\n"));
    }
}

TEST (LayoutMenu, ThePopupMenuHasTheModelsItems)
{
    // This state yields a ticked item, one with the default suffix and one that is off, so each
    // mark has to survive the conversion.
    const auto items = LayoutMenu::build ({ { "A", "B" }, "B", "A", true, false });
    const auto menu = LayoutMenu::toPopupMenu (items);

    juce::StringArray seen;
    // The iterator stands before the first item, so next has to be called before an item is
    // fetched.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            seen.add ("--");
        else if (item.isSectionHeader)
            seen.add ("# " + item.text);
        else
            seen.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " [off]") + (item.isTicked ? " [x]" : ""));
    }

    // The loop above repeats the line format of describe for the popup's own items. The two have
    // to be changed together.
    EXPECT_EQ (seen, describe (items));
}

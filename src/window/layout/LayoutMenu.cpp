/*
 * Turns a folder of layout files and the window's state into a list of plain items, and that list
 * into a JUCE pop-up menu. The ids are what ties a choice back to its meaning: commands carry
 * their enum value, layouts carry firstLayout plus their index in the state's name list. That
 * index only makes sense against the same list, in the same order, that the menu was built from.
 */
#include "window/layout/LayoutMenu.h"

juce::StringArray LayoutMenu::namesIn (const juce::File& presetsFolder)
{
    juce::StringArray names;
    for (const auto& file : presetsFolder.findChildFiles (juce::File::findFiles, false, "*.xml"))
        names.add (file.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

std::vector<LayoutMenu::Item> LayoutMenu::build (const State& state)
{
    using Kind = Item::Kind;
    // Without an active layout the commands that act on one are greyed out, not left out, so the
    // menu keeps its shape.
    const bool active = state.activeName.isNotEmpty();
    std::vector<Item> items;
    Item separator;
    separator.kind = Kind::separator;

    items.push_back ({ Kind::header, 0, "Your layouts", true, false });

    for (int i = 0; i < state.names.size(); ++i)
    {
        const auto& name = state.names[i];
        // The third name gets id 1002. Default and active are matched case-sensitively, although
        // the sorting ignores case.
        items.push_back ({ Kind::item, firstLayout + i, name + (name == state.defaultName ? "   (default)" : ""), true, name == state.activeName });
    }

    items.push_back (separator);
    items.push_back ({ Kind::item, newLayout, "New layout" });
    items.push_back ({ Kind::item, saveChanges, "Save changes", state.dirty && active });
    items.push_back ({ Kind::item, saveAsNew, "Save as new..." });
    items.push_back ({ Kind::item, rename, "Rename...", active });
    items.push_back ({ Kind::item, duplicate, "Duplicate", active });
    items.push_back ({ Kind::item, toggleDefault, active && state.activeName == state.defaultName ? "Unset as default" : "Set as default", active });
    items.push_back (separator);
    items.push_back ({ Kind::item, deleteLayout, "Delete layout", active });
    items.push_back (separator);
    items.push_back ({ Kind::item, bringAllBack, "Bring all back", state.anyPoppedOut });
    return items;
}

juce::PopupMenu LayoutMenu::toPopupMenu (const std::vector<Item>& items)
{
    juce::PopupMenu menu;

    for (const auto& item : items)
    {
        // Headers and separators keep id 0, which JUCE reserves for a dismissed menu, so they
        // never go through addItem.
        switch (item.kind)
        {
            case Item::Kind::header:
                menu.addSectionHeader (item.text);
                break;
            case Item::Kind::separator:
                menu.addSeparator();
                break;
            case Item::Kind::item:
                menu.addItem (item.id, item.text, item.enabled, item.ticked);
                break;
        }
    }

    return menu;
}

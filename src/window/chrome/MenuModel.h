#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A pop-up menu as data: built afresh at every click by the top bar's menu builders, read by
    tests, and turned into a `juce::PopupMenu` only to be shown. */
struct MenuModel
{
    struct Item
    {
        int id = 0; // 0 for separators and submenus
        juce::String text;
        bool enabled = true;
        bool ticked = false;
        bool separator = false;
        std::vector<Item> submenu; // not empty: the item opens this submenu
    };

    std::vector<Item> items;

    void add (int id, const juce::String& text, bool enabled = true, bool ticked = false);
    void addSeparator();
    void addSubMenu (const juce::String& text, MenuModel sub, bool enabled = true);

    /** The first item with this id, searching submenus too; null when there is none. */
    const Item* find (int id) const;

    /** The item texts in order, "-" for a separator and "> text" for a submenu. */
    juce::StringArray texts() const;

    juce::PopupMenu toPopupMenu() const;

    /** Shows the menu under target; chosen gets the picked item's id later, and nothing when
        the menu is dismissed. The caller guards whatever chosen captures. */
    void showUnder (juce::Component& target, std::function<void (int id)> chosen) const;
};

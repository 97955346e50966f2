#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The layout button's menu as data: what it lists, in order, with ids and enabled and ticked
    states; and the thin step that turns it into a pop-up menu. Built afresh on every click from
    the presets folder and the window's state. [[ message_thread ]]
*/
namespace LayoutMenu
{
enum Id
{
    saveChanges = 1,
    saveAsNew = 2,
    rename = 3,
    duplicate = 4,
    toggleDefault = 5,
    deleteLayout = 6,
    newLayout = 7,
    bringAllBack = 8,
    firstLayout = 1000 // + the position in the sorted name list
};

struct Item
{
    enum class Kind
    {
        header,
        separator,
        item
    };

    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
};

/** What the menu is built from. */
struct State
{
    juce::StringArray names; // the named layouts, sorted without regard to case
    juce::String defaultName;
    juce::String activeName;
    bool dirty = false;
    bool anyPoppedOut = false;
};

/** The named layouts in a folder: every "*.xml" file directly in it, by name without extension,
    sorted without regard to case. */
juce::StringArray namesIn (const juce::File& presetsFolder);

/** The menu's items, in order. */
std::vector<Item> build (const State& state);

/** The items as a pop-up menu. */
juce::PopupMenu toPopupMenu (const std::vector<Item>& items);
} // namespace LayoutMenu

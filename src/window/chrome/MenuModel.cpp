/*
 * Holds a menu as a tree of plain values and turns it into a JUCE menu only when one is needed.
 * The add calls append in display order, so a submenu has to be filled before it is handed over.
 * Lookup and conversion both walk the tree recursively, and the picked id comes back later through
 * a callback.
 */
#include "window/chrome/MenuModel.h"

void MenuModel::add (int id, const juce::String& text, bool enabled, bool ticked)
{
    Item item;
    item.id = id;
    item.text = text;
    item.enabled = enabled;
    item.ticked = ticked;
    items.push_back (std::move (item));
}

void MenuModel::addSeparator()
{
    Item item;
    item.separator = true;
    items.push_back (std::move (item));
}

void MenuModel::addSubMenu (const juce::String& text, MenuModel sub, bool enabled)
{
    Item item;
    item.text = text;
    item.enabled = enabled;
    // The item counts as a submenu only while this vector is non-empty; find, texts and build all
    // test exactly that.
    item.submenu = std::move (sub.items);
    items.push_back (std::move (item));
}

namespace
{
const MenuModel::Item* findIn (const std::vector<MenuModel::Item>& items, int id)
{
    for (const auto& item : items)
    {
        // Separators and submenu headings keep the default id 0, so they are passed over and
        // cannot be returned for it.
        if (! item.separator && item.submenu.empty() && item.id == id)
            return &item;
        // Depth first, so with duplicate ids the one displayed first wins.
        if (const auto* inner = findIn (item.submenu, id))
            return inner;
    }
    return nullptr;
}

juce::PopupMenu build (const std::vector<MenuModel::Item>& items)
{
    juce::PopupMenu menu;
    for (const auto& item : items)
    {
        if (item.separator)
            menu.addSeparator();
        else if (! item.submenu.empty())
            menu.addSubMenu (item.text, build (item.submenu), item.enabled);
        else
            menu.addItem (item.id, item.text, item.enabled, item.ticked);
    }
    return menu;
}
} // namespace

const MenuModel::Item* MenuModel::find (int id) const
{
    return findIn (items, id);
}

juce::StringArray MenuModel::texts() const
{
    juce::StringArray out;
    for (const auto& item : items)
        out.add (item.separator ? juce::String ("-") : item.submenu.empty() ? item.text
                                                                            : "> " + item.text);
    return out;
}

juce::PopupMenu MenuModel::toPopupMenu() const
{
    return build (items);
}

void MenuModel::showUnder (juce::Component& target, std::function<void (int id)> chosen) const
{
    toPopupMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                                 [chosen = std::move (chosen)] (int id)
                                 {
                                     // Ids must be positive to reach the callback.
                                     if (id > 0)
                                         chosen (id);
                                 });
}
